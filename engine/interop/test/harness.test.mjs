// The harness checked on its own: the ts-mls side against ts-mls itself, and
// the engine client against the operations every engine build has.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { concat, fromB64, fromUtf8, toB64, utf8 } from "../lib/bytes.mjs";
import { Engine, EngineDevice } from "../lib/engine.mjs";
import { SharedGroup } from "../lib/group.mjs";
import { mixedRun } from "../lib/mixed.mjs";
import { sortRoster } from "../lib/roster.mjs";
import { TsMember, decodeBareKeyPackage, decodeMessage } from "../lib/tsmember.mjs";

describe("ts-mls members among themselves", () => {
  test("a run of adds, removals, empty commits and messages keeps everyone in step", async () => {
    const [a, b, c, d, e] = await Promise.all(["ts-a", "ts-b", "ts-c", "ts-d", "ts-e"].map((n) => TsMember.create(n)));
    const g = new SharedGroup("harness-run");
    await g.create(a);
    await g.add(a, [b]);
    await g.chat();
    await g.add(b, [c, d]);
    await g.chat();
    await g.update(c);
    await g.chat();
    await g.remove(d, a);
    assert.ok(a.isRemoved(g.id));
    await assert.rejects(a.encrypt(g.id, "still here?", "c"));
    await g.chat();
    await g.add(c, [e]);
    await g.remove(e, b);
    await g.chat();
    const f = await TsMember.create("ts-f");
    await g.swap(c, [f], [d]);
    await g.chat();
    await g.agree();
    assert.equal(g.epoch, 7);
    assert.deepEqual(g.roster(), sortRoster([c.entry, e.entry, f.entry]));
  });

  test("the long mixed run, with ts-mls members in the engine's seats too", async () => {
    const seats = await Promise.all(["e1", "e2", "e3", "t1", "t2", "t3", "t4", "t5"].map((n) => TsMember.create(`seat-${n}`)));
    await mixedRun("harness-mixed", seats.slice(0, 3), seats.slice(3));
  });

  test("a routing context that differs from the authenticated data is refused, and the receiver can still read", async () => {
    const [a, b] = await Promise.all([TsMember.create("ctx-a"), TsMember.create("ctx-b")]);
    const g = new SharedGroup("harness-context");
    await g.create(a);
    await g.add(a, [b]);
    const ciphertext = await a.encrypt(g.id, "hi", "room/1");
    await assert.rejects(b.processMessage(g.id, ciphertext, "room/2"), /routing context mismatch/);
    const got = await b.processMessage(g.id, ciphertext, "room/1");
    assert.equal(fromUtf8(got.plaintext), "hi");
    assert.equal(fromUtf8(got.authenticatedData), "room/1");
  });

  test("decoding refuses trailing bytes and garbage that ts-mls itself lets through", async () => {
    const member = await TsMember.create("codec");
    const kp = await member.keyPackage();
    assert.equal(decodeBareKeyPackage(kp.bytes).leafNode.credential.credentialType, "basic");
    assert.throws(() => decodeBareKeyPackage(concat(kp.bytes, new Uint8Array([0]))), /extra bytes/);
    assert.throws(() => decodeMessage(new Uint8Array([0, 1, 0, 9, 1])), /not an MLSMessage/);
    // A bare KeyPackage starts with version mls10 and suite 0x0001, no MLSMessage header.
    assert.deepEqual([...kp.bytes.subarray(0, 4)], [0, 1, 0, 1]);
  });
});

describe("engine client", () => {
  let engine;
  before(() => {
    engine = new Engine();
  });
  after(() => engine.close());

  test("device.new gives a state and a signature key that form the device's roster entry", async () => {
    const device = await EngineDevice.create(engine, "älice");
    assert.equal(fromB64(device.signatureKey).length, 32);
    assert.equal(device.state.version, 1);
    assert.deepEqual(device.state.storage, []);
    assert.deepEqual(device.entry, { identity: toB64(utf8("älice")), signature_key: device.signatureKey });
  });

  test("error replies carry only the error text and leave the state as it was", async () => {
    const device = await EngineDevice.create(engine, "bob");
    assert.equal(await device.refusal("no.such.op"), "Unknown crypto operation");
    assert.deepEqual(await engine.request({ op: "group.create" }), { error: "Missing private state" });
    assert.deepEqual(await engine.request({ op: "device.new" }), { error: "Missing identity" });
    assert.deepEqual(JSON.parse(await engine.sendLine("not json")), { error: "Invalid request" });
  });
});
