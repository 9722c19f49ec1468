// A ts-mls member creates the group and adds the engine's KeyPackage; the
// engine joins from the ts-mls Welcome and both exchange application messages.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { concat, fromUtf8, toB64 } from "../lib/bytes.mjs";
import { Engine, EngineDevice } from "../lib/engine.mjs";
import { SharedGroup } from "../lib/group.mjs";
import { sortRoster } from "../lib/roster.mjs";
import { TsMember } from "../lib/tsmember.mjs";

const DIFFERS = "Membership differs from locally approved devices";

describe("ts-mls creates, the engine joins", () => {
  let engine;
  before(() => {
    engine = new Engine();
  });
  after(() => engine.close());

  // onWelcome sees the ts-mls commit and Welcome before the engine joins.
  async function groupOfTwo(id, onWelcome) {
    const owner = await TsMember.create(`${id}-ts`);
    const device = await EngineDevice.create(engine, `${id}-engine`);
    const g = new SharedGroup(id);
    await g.create(owner);
    await g.add(owner, [device], {}, (result) => onWelcome?.(result, { owner, device }));
    return { g, owner, device };
  }

  test("the engine joins under the exact approved roster and is refused under any other", async () => {
    const stranger = await TsMember.create("stranger");
    const tried = [];
    const { g, device } = await groupOfTwo("join", async ({ welcome, commit }, { owner, device }) => {
      const roster = sortRoster([owner.entry, device.entry]);
      const refusals = [
        ["a roster without the device itself", { approved_members: [owner.entry] }, DIFFERS],
        ["a roster with a stranger more", { approved_members: [...roster, stranger.entry] }, DIFFERS],
        ["a roster with one entry twice", { approved_members: [...roster, owner.entry] }, DIFFERS],
        ["an empty roster", { approved_members: [] }, DIFFERS],
        ["the owner under another key", { approved_members: [{ ...owner.entry, signature_key: stranger.entry.signature_key }, device.entry] }, DIFFERS],
        ["an identity in plain text", { approved_members: [{ ...owner.entry, identity: owner.name }, device.entry] }, DIFFERS],
        ["an entry with a key more", { approved_members: [{ ...owner.entry, leaf: 0 }, device.entry] }, DIFFERS],
        ["no roster", { approved_members: undefined }, "Approved roster required"],
        ["a roster as an object", { approved_members: { members: roster } }, "Approved roster required"],
        ["another group id", { group: "JOIN" }, "Unexpected group"],
        ["another group id and a wrong roster", { group: "other", approved_members: [] }, "Unexpected group"],
        ["no group id", { group: undefined }, "Missing group"],
        ["a trailing byte after the Welcome", { welcome: toB64(concat(welcome, new Uint8Array([0]))) }, "MLS operation rejected"],
        ["the commit instead of the Welcome", { welcome: toB64(commit) }, "Expected MLS Welcome"],
      ];
      for (const [what, fields, text] of refusals) {
        const request = { group: "join", welcome: toB64(welcome), approved_members: roster, ...fields };
        assert.equal(await device.refusal("group.join", request), text, `join with ${what}`);
        tried.push(what);
      }
      // The roster in another order is the same roster. The state is then put
      // back, so that the harness's own join below starts from scratch.
      const unjoined = device.state;
      const request = { group: "join", welcome: toB64(welcome), approved_members: [...roster].reverse() };
      assert.deepEqual(await device.call("group.join", request), { epoch: 1, members: roster });
      assert.equal(await device.refusal("group.join", request), "MLS operation rejected", "the same Welcome twice");
      device.state = unjoined;
    });
    assert.equal(tried.length, 14);
    assert.deepEqual(device.view("join"), { epoch: 1, members: g.roster() });
  });

  test("a last-resort KeyPackage of the engine serves two ts-mls groups", async () => {
    const device = await EngineDevice.create(engine, "resort-engine");
    const kp = await device.keyPackage({ lastResort: true });
    for (const id of ["resort-1", "resort-2"]) {
      const owner = await TsMember.create(`${id}-ts`);
      await owner.createGroup(id);
      const { welcome, members } = await owner.add(id, [kp]);
      assert.deepEqual(await device.join(id, welcome, members), { epoch: 1, members });
      const read = await device.processMessage(id, await owner.encrypt(id, `hello from ${id}`, id), id);
      assert.equal(fromUtf8(read.plaintext), `hello from ${id}`);
    }
  });

  test("a Welcome without the ratchet tree cannot be joined", async () => {
    const owner = await TsMember.create("treeless-ts");
    const device = await EngineDevice.create(engine, "treeless-engine");
    await owner.createGroup("treeless");
    const { welcome, members } = await owner.add("treeless", [await device.keyPackage()], { ratchetTree: false });
    const request = { group: "treeless", welcome: toB64(welcome), approved_members: members };
    assert.equal(await device.refusal("group.join", request), "MLS operation rejected");
  });

  test("application messages both ways carry the routing context and name their sender", async () => {
    const { g, owner, device } = await groupOfTwo("talk");
    const cases = [
      ["a short text", "hello", "chat/42"],
      ["an empty context", "no routing", ""],
      ["non-ASCII text and context", "grüße 🌍 — ok", "räume/ü/🔑"],
      ["an empty text", "", "chat/42"],
      ["a text longer than the padding block", "x".repeat(70_000), "bulk"],
    ];
    for (const [what, text, context] of cases) {
      const fromTs = await owner.encrypt(g.id, text, context);
      const read = await device.processMessage(g.id, fromTs, context);
      assert.equal(fromUtf8(read.plaintext), text, `engine reads ${what}`);
      assert.equal(read.sender, owner.entry.identity, `engine names the sender of ${what}`);

      const fromEngine = await device.encrypt(g.id, text, context);
      const got = await owner.processMessage(g.id, fromEngine, context);
      assert.equal(fromUtf8(got.plaintext), text, `ts-mls reads ${what}`);
      assert.deepEqual(got.senderEntry, device.entry, `ts-mls names the sender of ${what}`);
      assert.equal(fromUtf8(got.authenticatedData), context, `ts-mls sees the context of ${what} as authenticated data`);
    }
    assert.deepEqual(device.view(g.id), { epoch: 1, members: g.roster() }, "encrypting leaves the epoch alone");
  });

  test("the engine refuses a ts-mls message under another routing context, then reads it under its own", async () => {
    const { g, owner, device } = await groupOfTwo("route");
    const ciphertext = await owner.encrypt(g.id, "for room 1", "room/1");
    for (const context of ["room/2", "ROOM/1", "room/1 ", ""]) {
      const request = { group: g.id, ciphertext: toB64(ciphertext), context };
      assert.equal(await device.refusal("message.process", request), "Message routing context mismatch", `context ${JSON.stringify(context)}`);
    }
    assert.equal(await device.refusal("message.process", { group: g.id, ciphertext: toB64(ciphertext) }), "Missing context");
    assert.equal(fromUtf8((await device.processMessage(g.id, ciphertext, "room/1")).plaintext), "for room 1");
    // Its key is used up now.
    assert.equal(await device.refusal("message.process", { group: g.id, ciphertext: toB64(ciphertext), context: "room/1" }), "MLS operation rejected");
  });

  test("messages that arrive out of order are read, both ways", async () => {
    const { g, owner, device } = await groupOfTwo("order");
    for (const [sender, receiver] of [[owner, device], [device, owner]]) {
      const sent = [];
      for (let i = 0; i < 4; i++) sent.push(await sender.encrypt(g.id, `${sender.name} ${i}`, "c"));
      for (const i of [3, 0, 2, 1]) {
        const read = await receiver.processMessage(g.id, sent[i], "c");
        assert.equal(fromUtf8(read.plaintext), `${sender.name} ${i}`, `${receiver.name} reads message ${i}`);
      }
    }
  });

  test("the engine's messages reach several ts-mls members, each naming the engine as sender", async () => {
    const { g, owner } = await groupOfTwo("many");
    const others = [await TsMember.create("many-ts-2"), await TsMember.create("many-ts-3")];
    await g.add(owner, others);
    await g.chat("many/room");
    await g.agree();
  });
});
