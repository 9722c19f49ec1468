// The engine creates the group and adds ts-mls KeyPackages; the ts-mls members
// join from the engine's Welcome, which must carry the ratchet tree.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { concat, toB64 } from "../lib/bytes.mjs";
import { Engine, EngineDevice } from "../lib/engine.mjs";
import { SharedGroup } from "../lib/group.mjs";
import { TsMember, decodeMessage } from "../lib/tsmember.mjs";

describe("the engine creates, ts-mls members join", () => {
  let engine;
  before(() => {
    engine = new Engine();
  });
  after(() => engine.close());

  test("group.add then group.add_many: each ts-mls member joins and talks with the engine", async () => {
    const owner = await EngineDevice.create(engine, "owner-engine");
    const [t1, t2, t3, t4, t5] = await Promise.all([1, 2, 3, 4, 5].map((i) => TsMember.create(`ts-${i}`)));
    const g = new SharedGroup("engine-made");
    await g.create(owner);

    const one = await g.add(owner, [t1]);
    // The engine's commits and Welcomes are MLSMessages of the right wire format.
    assert.equal(decodeMessage(one.commit).wireformat, "mls_private_message");
    assert.equal(decodeMessage(one.welcome).wireformat, "mls_welcome");
    await g.chat();

    const three = await g.add(owner, [t2, t3, t4]);
    assert.equal(decodeMessage(three.welcome).welcome.secrets.length, 3, "one Welcome serves all three");
    await g.chat();

    await g.add(owner, [t5], { many: true });
    await g.chat();
    await g.agree();
    assert.equal(g.epoch, 3);
  });

  test("ts-mls KeyPackages of several shapes go in together", async () => {
    const now = BigInt(Math.floor(Date.now() / 1000));
    const minimal = { versions: ["mls10"], ciphersuites: ["MLS_128_DHKEMX25519_AES128GCM_SHA256_Ed25519"], extensions: [], proposals: [], credentials: ["basic"] };
    const shapes = [
      // ts-mls defaults: GREASE values, every suite, lifetime 0 to 2^63-1.
      ["defaults", {}],
      ["minimal capabilities", { capabilities: minimal }],
      ["a lifetime of one day", { lifetime: { notBefore: now - 60n, notAfter: now + 86_400n } }],
      ["a long identity", {}, "x".repeat(2000)],
    ];
    const owner = await EngineDevice.create(engine, "shapes-engine");
    const members = await Promise.all(shapes.map(([what, options, name]) => TsMember.create(name ?? `ts ${what}`, options)));
    const g = new SharedGroup("shapes");
    await g.create(owner);
    await g.add(owner, members);
    await g.chat();
    await g.agree();
  });

  test("the engine refuses ts-mls KeyPackages that do not match the approval", async () => {
    const owner = await EngineDevice.create(engine, "gatekeeper");
    await owner.createGroup("gate");
    const ts = await TsMember.create("ts-gate");
    const other = await TsMember.create("ts-other");
    const kp = await ts.keyPackage();
    const add = (fields) =>
      owner.refusal("group.add", {
        group: "gate",
        key_package: toB64(kp.bytes),
        approved_identity: kp.identity,
        approved_signature_key: kp.signatureKey,
        ...fields,
      });
    const refusals = [
      ["another identity", { approved_identity: "ts-other" }, "Unapproved device"],
      ["the identity in base64", { approved_identity: ts.entry.identity }, "Unapproved device"],
      ["the identity in another case", { approved_identity: "TS-gate" }, "Unapproved device"],
      ["another signature key", { approved_signature_key: other.entry.signature_key }, "Unapproved device"],
      ["another identity and no key", { approved_identity: "x", approved_signature_key: undefined }, "Unapproved device"],
      ["no signature key", { approved_signature_key: undefined }, "Missing approved_signature_key"],
      ["a trailing byte after the KeyPackage", { key_package: toB64(concat(kp.bytes, new Uint8Array([0]))) }, "MLS operation rejected"],
      // ts-mls would send it this way on its own; the engine takes bare KeyPackages.
      ["the KeyPackage inside an MLSMessage", { key_package: toB64(concat(new Uint8Array([0, 1, 0, 5]), kp.bytes)) }, "MLS operation rejected"],
      ["a KeyPackage whose signature is broken", { key_package: toB64(flipLastByte(kp.bytes)) }, "MLS operation rejected"],
    ];
    for (const [what, fields, text] of refusals) assert.equal(await add(fields), text, what);

    const otherKp = await other.keyPackage();
    const entry = (k) => ({ key_package: toB64(k.bytes), identity: k.identity, signature_key: k.signatureKey });
    const many = [
      ["the second of two under a wrong identity", [entry(kp), { ...entry(otherKp), identity: "ts-gate" }], "Unapproved device"],
      ["the same KeyPackage twice", [entry(kp), entry(kp)], "MLS operation rejected"],
    ];
    for (const [what, devices, text] of many) {
      assert.equal(await owner.refusal("group.add_many", { group: "gate", devices }), text, what);
    }
    // Refusals left nothing behind: the same KeyPackages still go in.
    const added = await owner.add("gate", [kp, otherKp]);
    assert.equal(added.epoch, 1);
    assert.equal(added.members.length, 3);
  });
});

function flipLastByte(bytes) {
  const copy = bytes.slice();
  copy[copy.length - 1] ^= 0x01;
  return copy;
}
