// Commits made by the engine ("group.add", "group.add_many", "group.remove"),
// applied by ts-mls members, the removed one included.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { fromUtf8, toB64, utf8 } from "../lib/bytes.mjs";
import { Engine, EngineDevice } from "../lib/engine.mjs";
import { SharedGroup } from "../lib/group.mjs";
import { sortRoster } from "../lib/roster.mjs";
import { TsMember, decodeMessage } from "../lib/tsmember.mjs";


describe("the engine commits, ts-mls members apply", () => {
  let engine;
  before(() => {
    engine = new Engine();
  });
  after(() => engine.close());

  test("adds and removals by the engine reach every ts-mls member; the removed one sees itself removed", async () => {
    const owner = await EngineDevice.create(engine, "committer-engine");
    const [a, b, c] = await Promise.all(["ts-a", "ts-b", "ts-c"].map((n) => TsMember.create(n)));
    const g = new SharedGroup("engine-commits");
    await g.create(owner);
    await g.add(owner, [a, b]);
    await g.chat();
    await g.add(owner, [c]);
    await g.chat();

    const removal = await g.remove(owner, b);
    assert.equal(decodeMessage(removal.commit).wireformat, "mls_private_message");
    assert.ok(b.isRemoved(g.id));
    await assert.rejects(b.encrypt(g.id, "still here?", "c"), "a removed ts-mls member cannot send");
    await g.chat();

    await g.remove(owner, a);
    await g.chat();
    await g.agree();
    assert.deepEqual(g.roster(), sortRoster([owner.entry, c.entry]));
    assert.equal(g.epoch, 4);
  });

  test("the engine refuses removals it cannot make", async () => {
    const owner = await EngineDevice.create(engine, "remover-engine");
    // A name that is valid base64 too, so that given in plain text it decodes
    // to some other identity.
    const a = await TsMember.create("abcd");
    const g = new SharedGroup("refused-removals");
    await g.create(owner);
    await g.add(owner, [a]);
    const refusals = [
      ["a stranger", { identity: toB64(utf8("nobody")) }, "Unknown member"],
      ["a member named in plain text", { identity: "abcd" }, "Unknown member"],
      ["the engine itself", { identity: owner.entry.identity }, "MLS operation rejected"],
      ["no identity", {}, "Missing identity"],
      ["an identity that is not base64", { identity: "not base64!" }, "MLS operation rejected"],
      ["another group", { group: "elsewhere", identity: a.entry.identity }, "Group not available on this device"],
    ];
    for (const [what, fields, text] of refusals) {
      assert.equal(await owner.refusal("group.remove", { group: g.id, ...fields }), text, what);
    }
    await g.chat();
  });

  test("a ts-mls member reads an engine message of the epoch a commit of the engine starts", async () => {
    const owner = await EngineDevice.create(engine, "epoch-engine");
    const [a, b] = await Promise.all(["epoch-ts-a", "epoch-ts-b"].map((n) => TsMember.create(n)));
    await owner.createGroup("epochs");
    const first = await owner.add("epochs", [await a.keyPackage()]);
    await a.join("epochs", first.welcome);
    const second = await owner.add("epochs", [await b.keyPackage()]);
    // Sent in epoch 2, before a has seen the commit that leads there.
    const early = await owner.encrypt("epochs", "epoch two", "c");
    await assert.rejects(a.processMessage("epochs", early, "c"));
    await a.processCommit("epochs", second.commit);
    const got = await a.processMessage("epochs", early, "c");
    assert.equal(fromUtf8(got.plaintext), "epoch two");
    assert.equal(a.view("epochs").epoch, 2);
  });
});
