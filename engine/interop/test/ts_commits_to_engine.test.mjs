// Commits and proposals made by ts-mls, applied by the engine with
// "commit.process" under its approved roster.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { toB64 } from "../lib/bytes.mjs";
import { Engine, EngineDevice } from "../lib/engine.mjs";
import { SharedGroup } from "../lib/group.mjs";
import { sortRoster } from "../lib/roster.mjs";
import { TsMember, decodeBareKeyPackage, decodeMessage } from "../lib/tsmember.mjs";

const DIFFERS = "Membership differs from locally approved devices";

describe("ts-mls commits, the engine applies them", () => {
  let engine;
  before(() => {
    engine = new Engine();
  });
  after(() => engine.close());

  // A ts-mls owner with the engine device and one more ts-mls member.
  async function groupOfThree(id) {
    const a = await TsMember.create(`${id}-ts-a`);
    const b = await TsMember.create(`${id}-ts-b`);
    const device = await EngineDevice.create(engine, `${id}-engine`);
    const g = new SharedGroup(id);
    await g.create(a);
    await g.add(a, [device]);
    return { g, a, b, device };
  }

  test("an add-only commit, an empty commit and a removal, each followed by messages", async () => {
    const { g, a, b, device } = await groupOfThree("paths");

    await g.add(a, [b], {}, async ({ commit, members }) => {
      const request = { group: g.id, ciphertext: toB64(commit) };
      // Refused under a roster that lacks the newcomer, or without one; kept nothing.
      assert.equal(await device.refusal("commit.process", { ...request, approved_members: [a.entry, device.entry] }), DIFFERS);
      assert.equal(await device.refusal("commit.process", request), "Approved roster required");
      // message.process never applies a commit; the commit's context is empty.
      assert.equal(await device.refusal("message.process", { ...request, context: "" }), "Membership changes require explicit approval");
      assert.equal(await device.refusal("message.process", { ...request, context: "x" }), "Message routing context mismatch");
      assert.deepEqual(members, sortRoster([a.entry, b.entry, device.entry]));
    });
    await g.chat();

    await g.update(b);
    await g.chat();

    await g.remove(b, a);
    await g.chat();

    await g.update(b);
    await g.agree();
    assert.equal(g.epoch, 5);
    assert.deepEqual(device.view(g.id).members, sortRoster([b.entry, device.entry]));
  });

  test("a commit that adds and removes at once, the newcomer taking the leaver's leaf", async () => {
    const { g, a, b, device } = await groupOfThree("swap");
    await g.add(a, [b]);
    const c = await TsMember.create("swap-ts-c");
    await g.swap(a, [c], [b]);
    await g.chat();
    await g.agree();
    assert.deepEqual(device.view(g.id), { epoch: 3, members: sortRoster([a.entry, c.entry, device.entry]) });
  });

  // The engine must see its removal from the commit's Remove proposals, not
  // from its leaf, which a newcomer takes in the same commit.
  test("a commit that removes the engine and gives its leaf to a newcomer", async () => {
    const { g, a, b, device } = await groupOfThree("reuse");
    await g.add(a, [b]);
    const c = await TsMember.create("reuse-ts-c");
    await g.swap(b, [c], [device]);
    assert.deepEqual(device.view(g.id), { epoch: 3, members: sortRoster([a.entry, b.entry, c.entry]) });
    await g.chat();
    await g.agree();
  });

  test("a ts-mls commit sent as a PublicMessage is refused", async () => {
    const { g, a, b, device } = await groupOfThree("public");
    const kp = await b.keyPackage();
    // In the clear they also show what the private ones hide: ts-mls commits
    // an add without an UpdatePath, an empty commit with one.
    const commits = [
      ["an empty commit", [], true],
      ["an add", [{ proposalType: "add", add: { keyPackage: decodeBareKeyPackage(kp.bytes) } }], false],
    ];
    for (const [what, proposals, withPath] of commits) {
      const { commit } = await a.commit(g.id, { proposals, publicMessage: true, keep: false });
      const message = decodeMessage(commit);
      assert.equal(message.wireformat, "mls_public_message");
      assert.equal(message.publicMessage.content.commit.path !== undefined, withPath, `${what}: UpdatePath`);
      const approved = proposals.length ? sortRoster([a.entry, b.entry, device.entry]) : g.roster();
      assert.equal(await device.refusal("commit.process", { group: g.id, ciphertext: toB64(commit), approved_members: approved }), "MLS operation rejected", what);
    }
    // Nothing moved: the group goes on as before.
    await g.chat();
    await g.update(a);
    await g.chat();
  });

  test("ts-mls proposals are not accepted, whatever their kind", async () => {
    const { g, a, b, device } = await groupOfThree("proposal");
    await g.add(a, [b]);
    const newcomer = await TsMember.create("proposal-ts-c");
    const proposals = [
      ["an add", { proposalType: "add", add: { keyPackage: decodeBareKeyPackage((await newcomer.keyPackage()).bytes) } }],
      ["a removal of another member", { proposalType: "remove", remove: { removed: a.leafIndexOf(g.id, b.entry) } }],
      ["a removal of the engine", { proposalType: "remove", remove: { removed: a.leafIndexOf(g.id, device.entry) } }],
    ];
    for (const [what, proposal] of proposals) {
      const request = { group: g.id, ciphertext: toB64(await a.propose(g.id, proposal)) };
      assert.equal(await device.refusal("commit.process", request), "Unsupported MLS message", `commit.process given ${what}`);
      assert.equal(await device.refusal("message.process", { ...request, context: "" }), "Unsupported MLS message", `message.process given ${what}`);
    }
    // An application message is no commit.
    const message = await a.encrypt(g.id, "just talk", "c");
    assert.equal(await device.refusal("commit.process", { group: g.id, ciphertext: toB64(message) }), "Expected group commit");
    await g.chat();
  });

  test("a commit that removes the engine leaves its group inactive", async () => {
    const { g, a, b, device } = await groupOfThree("evict");
    await g.add(a, [b]);
    await g.chat();
    await g.remove(a, device, async ({ commit }) => {
      // The engine approves only a roster without itself.
      const request = { group: g.id, ciphertext: toB64(commit) };
      assert.equal(await device.refusal("commit.process", { ...request, approved_members: sortRoster([a.entry, b.entry, device.entry]) }), DIFFERS);
    });
    assert.deepEqual(device.view(g.id), { epoch: 3, members: sortRoster([a.entry, b.entry]) });
    assert.equal(await device.refusal("message.encrypt", { group: g.id, plaintext: "still here?", context: "c" }), "MLS operation rejected");
    assert.equal(await device.refusal("group.create", { group: g.id }), "Group already exists");
    const later = await a.encrypt(g.id, "after the engine left", "c");
    assert.equal(await device.refusal("message.process", { group: g.id, ciphertext: toB64(later), context: "c" }), "MLS operation rejected");
    await g.chat();
    await g.agree();
  });

  test("the engine, removed by ts-mls, joins again when ts-mls adds it back", async () => {
    const { g, a, b, device } = await groupOfThree("rejoin");
    await g.add(a, [b]);
    await g.remove(a, device);
    await g.chat();
    await g.add(a, [device], {}, async ({ welcome, members }) => {
      // Refused under a wrong roster: the removed group stays, and refuses as before.
      const request = { group: g.id, welcome: toB64(welcome) };
      assert.equal(await device.refusal("group.join", { ...request, approved_members: sortRoster([a.entry, b.entry]) }), DIFFERS);
      assert.equal(await device.refusal("group.create", { group: g.id }), "Group already exists");
      assert.equal(await device.refusal("message.encrypt", { group: g.id, plaintext: "x", context: "c" }), "MLS operation rejected");
      assert.deepEqual(members, sortRoster([a.entry, b.entry, device.entry]));
    });
    await g.chat();
    await g.update(b);
    await g.chat();
    await g.agree();
    assert.equal(g.epoch, 5);
  });
});
