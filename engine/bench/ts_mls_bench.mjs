// The peer's side of group_bench.mjs: the same operations played by ts-mls
// (through the interop suite's TsMember, in this process, no pipe), so both
// can be run one after the other and compared row by row.
//
//   node engine/bench/ts_mls_bench.mjs [--size 1000] [--reps 5]
//
// Needs the interop suite's packages (npm ci in engine/interop).
// Rows: a KeyPackage; 99 devices added to a group of one (from the same
// state each time); a join from that Welcome; at --size members a removal
// committed and processed by a member (each from the same state).
import { performance } from "node:perf_hooks";
import { TsMember } from "../interop/lib/tsmember.mjs";

const args = process.argv.slice(2);
function option(name, fallback) {
  const at = args.indexOf(`--${name}`);
  return at >= 0 && at + 1 < args.length ? args[at + 1] : fallback;
}
const size = Number(option("size", "1000"));
const reps = Number(option("reps", "5"));
const kBatch = 99;

const samples = {};
async function timed(row, fn) {
  const begin = performance.now();
  const value = await fn();
  (samples[row] ??= []).push(performance.now() - begin);
  return value;
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

let counter = 0;
async function devices(count) {
  const out = [];
  for (let i = 0; i < count; ++i) {
    const member = await TsMember.create(`device-${++counter}`);
    out.push({ member, keyPackage: await member.keyPackage() });
  }
  return out;
}

const group = "bench";
const admin = await TsMember.create("admin");
for (let i = 0; i < reps; ++i) await timed("device.key_package", () => admin.keyPackage());
await admin.createGroup(group);

const first = await devices(kBatch);
const firstPackages = first.map((d) => d.keyPackage);
for (let i = 0; i < reps; ++i) {
  await timed("group.add_many to 1", () => admin.add(group, firstPackages, { keep: false }));
}
const added = await admin.add(group, firstPackages);
for (let i = 0; i < reps; ++i) {
  await timed("group.join of those 99", () => first[i].member.join(group, added.welcome));
}

let members = 1 + kBatch;
let last = first;
while (members < size) {
  const batch = await devices(Math.min(kBatch, size - members));
  const grown = await admin.add(group, batch.map((d) => d.keyPackage));
  // Only the newest joiners can follow later commits; the others stay behind.
  await batch[0].member.join(group, grown.welcome);
  members += batch.length;
  last = batch;
}
const reader = last === first ? first[0].member : last[0].member;
const readerState = reader.state(group);
const target = (last.length > 1 ? last[last.length - 1] : first[first.length - 1]).member.entry;
let removal;
for (let i = 0; i < reps; ++i) {
  removal = await timed(`group.remove at ${members}`, () => admin.remove(group, target, { keep: false }));
}
for (let i = 0; i < reps; ++i) {
  reader.groups.set(group, readerState);
  await timed(`commit.process of it at ${members}`, () => reader.processCommit(group, removal.commit));
}

console.log("ts-mls, ms (median of " + reps + ")");
for (const [row, values] of Object.entries(samples)) console.log(`${row.padEnd(34)} ${median(values).toFixed(2)}`);
