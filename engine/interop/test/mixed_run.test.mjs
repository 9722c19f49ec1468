// A longer run: engine devices and ts-mls members add and remove each other
// over ten epochs, talk in every epoch, and end agreeing on the membership.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { Engine, EngineDevice } from "../lib/engine.mjs";
import { SharedGroup } from "../lib/group.mjs";
import { mixedRun } from "../lib/mixed.mjs";
import { TsMember } from "../lib/tsmember.mjs";

describe("mixed run", () => {
  let engine;
  before(() => {
    engine = new Engine();
  });
  after(() => engine.close());

  test("three engine devices and five ts-mls members over ten epochs", async () => {
    const devices = await Promise.all(["e1", "e2", "e3"].map((n) => EngineDevice.create(engine, `mixed-${n}`)));
    const members = await Promise.all(["t1", "t2", "t3", "t4", "t5"].map((n) => TsMember.create(`mixed-${n}`)));
    await mixedRun("mixed", devices, members);
  });

  // Add-only commits of ts-mls leave unmerged leaves and blanks all over a
  // larger tree; the engine's commits with a path must encrypt to them.
  async function unevenTree(id) {
    const [e1, e2] = await Promise.all(["e1", "e2"].map((n) => EngineDevice.create(engine, `${id}-${n}`)));
    const ts = await Promise.all(Array.from({ length: 12 }, (_, i) => TsMember.create(`${id}-t${i}`)));
    const g = new SharedGroup(id);
    await g.create(e1);
    await g.add(e1, ts.slice(0, 6));
    await g.add(ts[0], ts.slice(6, 10));
    await g.add(ts[7], [e2, ...ts.slice(10, 12)]);
    await g.remove(e1, ts[3]);
    await g.remove(e2, ts[8]);
    await g.chat();
    return { g, e1, e2, ts };
  }

  test("a larger tree with unmerged leaves and blanks", async () => {
    const { g, e1, e2, ts } = await unevenTree("tree");
    // Late newcomers are engine devices: see the next test for ts-mls ones.
    const late = await Promise.all(["e3", "e4", "e5"].map((n) => EngineDevice.create(engine, `tree-${n}`)));
    await g.add(e2, late.slice(0, 2));
    await g.remove(ts[11], ts[1]);
    await g.chat();
    await g.add(ts[9], [late[2]]);
    await g.remove(late[0], ts[5]);
    await g.remove(e1, ts[10]);
    await g.chat();
    await g.agree();
    assert.equal(g.members.length, 12);
  });

  // ts-mls fault (RFC 9420, 12.4.3.1): after the engine's commit the tree
  // lists leaf 4 as unmerged at node 7 with only blank nodes (9, 11) between
  // them, which the RFC allows ("every non-blank intermediate node"); ts-mls
  // 1.6.4 refuses such a Welcome with "non-blank intermediate node must list
  // leaf node in its unmerged_leaves". A ts-mls-only group fails the same way.
  test("ts-mls joins a tree with a leaf unmerged above blank nodes", { todo: "ts-mls 1.6.4 refuses this valid tree" }, async () => {
    const { g, e2 } = await unevenTree("blanks");
    const late = await Promise.all(["t12", "t13"].map((n) => TsMember.create(`blanks-${n}`)));
    await g.add(e2, late);
    await g.chat();
    await g.agree();
  });
});
