// The long mixed run, written once: the harness's own test plays it with
// ts-mls members in every seat, the interop test with engine devices in the
// seats e1 to e3.
import assert from "node:assert/strict";
import { SharedGroup } from "./group.mjs";
import { sortRoster } from "./roster.mjs";

export async function mixedRun(id, [e1, e2, e3], [t1, t2, t3, t4, t5]) {
  const g = new SharedGroup(id);
  const steps = [
    ["e1 creates", () => g.create(e1)],
    ["e1 adds t1 and t2 at once", () => g.add(e1, [t1, t2])],
    ["t1 adds e2 and t3", () => g.add(t1, [e2, t3])],
    ["e2 adds t4", () => g.add(e2, [t4])],
    ["t2 commits with a path only", () => g.update(t2)],
    ["e1 removes t1", () => g.remove(e1, t1)],
    ["t3 removes e1", () => g.remove(t3, e1)],
    ["t4 adds e3 and t5 and removes t2", () => g.swap(t4, [e3, t5], [t2])],
    ["e3 removes t3", () => g.remove(e3, t3)],
    ["t5 adds t1 back", () => g.add(t5, [t1])],
    ["e2 removes t4", () => g.remove(e2, t4)],
  ];
  for (const [what, step] of steps) {
    await step();
    await g.chat(`${id}:${what}`);
  }
  await g.agree();
  assert.equal(g.epoch, 10);
  assert.deepEqual(g.roster(), sortRoster([e2.entry, e3.entry, t1.entry, t5.entry]));
  for (const gone of [t2, t3, t4]) assert.ok(gone.isRemoved(id), `${gone.name} sees itself removed`);
  return g;
}
