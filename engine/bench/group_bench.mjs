// Cost of the group operations of tavorin-crypto as its caller sees them,
// driven through the JSON-lines protocol, for groups of growing size.
//
//   node engine/bench/group_bench.mjs <path/to/tavorin-crypto> [options]
//     --sizes 2,100,1000,10000   group sizes to measure
//     --reps 15                  repetitions per operation and size
//     --reps-large 5             repetitions from 5,000 members on
//     --workers 6                extra engine processes that make devices
//     --json out.json            also write every sample
//     --capture DIR              write each measured request line to
//                                DIR/<op>-<size>.jsonl, to replay under perf
//     --baseline <tavorin-crypto>
//                                another build of the engine, sent every
//                                measured request line too, in turn with the
//                                first (alternating which goes first), so the
//                                two are compared on the same machine load
//     --ts-mls 2,100,1000        also time ts-mls (the interop suite's npm
//                                package, run in this process with its group
//                                state in memory) encrypting and processing
//                                application messages in groups of these sizes
//
// Every message request line is also sent through `cat`, which hands it back
// unchanged: the time of that echo is the pipe's own share, which no engine
// behind this caller can go below.
// Per request two times are taken: "engine" from the write of the request to
// the arrival of the reply's last byte (parsing and writing the state count,
// the caller's own JSON work does not), and "round trip" which adds the
// caller's JSON.stringify of the request and JSON.parse of the reply. CPU
// times hold up on a busy machine where wall times do not: the request
// thread's from /proc/<pid>/schedstat (nanoseconds), all threads' from
// /proc/<pid>/stat (clock ticks, so only their mean over repetitions means
// anything).
// Repeated operations start from the same saved state each time, except
// message.encrypt and message.process, which carry their state forward as a
// sender and a reader would. The rows "device.key_package", "group.add_many
// to 1" and "group.join of those 99" are measured once, before the group
// grows, and shown under the first size.
import { spawn } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { performance } from "node:perf_hooks";

const args = process.argv.slice(2);
const binary = args.find((a, i) => !a.startsWith("--") && (i === 0 || !args[i - 1].startsWith("--")));
function option(name, fallback) {
  const at = args.indexOf(`--${name}`);
  return at >= 0 && at + 1 < args.length ? args[at + 1] : fallback;
}
if (!binary) {
  console.error("usage: node group_bench.mjs <tavorin-crypto> [--sizes 2,100,1000,10000] [--reps N] [--reps-large N]");
  process.exit(2);
}
const sizes = option("sizes", "2,100,1000,10000").split(",").map(Number);
const reps = Number(option("reps", "15"));
const repsLarge = Number(option("reps-large", "5"));
const workerCount = Number(option("workers", "6"));
const jsonOut = option("json", null);
const captureDir = option("capture", null);
const baselinePath = option("baseline", null);
const tsSizes = option("ts-mls", null)?.split(",").map(Number) ?? [];
if (captureDir) mkdirSync(captureDir, { recursive: true });
const kBatch = 99;
const kTicksPerSecond = 100; // USER_HZ on Linux

// One engine process: requests are answered in order, one line each.
class Engine {
  constructor(path) {
    this.child = spawn(path, [], { stdio: ["pipe", "pipe", "inherit"] });
    this.pending = [];
    this.chunks = [];
    this.child.stdout.on("data", (chunk) => this.#receive(chunk));
    this.child.on("exit", (code) => {
      for (const p of this.pending) p.reject(new Error(`engine exited (${code})`));
    });
  }

  #receive(chunk) {
    let start = 0;
    for (;;) {
      const lf = chunk.indexOf(10, start);
      if (lf < 0) break;
      this.chunks.push(chunk.subarray(start, lf));
      const arrived = performance.now();
      const line = this.chunks.length === 1 ? this.chunks[0] : Buffer.concat(this.chunks);
      this.chunks = [];
      this.pending.shift().resolve({ line, arrived });
      start = lf + 1;
    }
    if (start < chunk.length) this.chunks.push(chunk.subarray(start));
  }

  // `stateText` is a state already in JSON text, spliced in without parsing.
  async call(request, stateText) {
    const begin = performance.now();
    let line = JSON.stringify(request);
    if (stateText !== undefined) line = `${line.slice(0, -1)},"state":${stateText}}`;
    const reply = new Promise((resolve, reject) => this.pending.push({ resolve, reject }));
    this.lastLine = line;
    const cpuBefore = this.#cpuNs();
    const ticksBefore = this.#ticks();
    const written = performance.now();
    this.child.stdin.write(line + "\n");
    const { line: raw, arrived } = await reply;
    const cpuMs = (this.#cpuNs() - cpuBefore) / 1e6;
    const allCpuMs = ((this.#ticks() - ticksBefore) * 1000) / kTicksPerSecond;
    const parsed = JSON.parse(raw.toString("utf8"));
    const done = performance.now();
    if (parsed.error) throw new Error(`${request.op}: ${parsed.error}`);
    return {
      result: parsed.result,
      state: parsed.state === undefined ? undefined : JSON.stringify(parsed.state),
      engineMs: arrived - written,
      cpuMs,
      allCpuMs,
      roundTripMs: done - begin,
    };
  }

  // Time the engine's thread has spent on a CPU, in nanoseconds.
  #cpuNs() {
    try {
      return Number(readFileSync(`/proc/${this.child.pid}/schedstat`, "utf8").split(" ")[0]);
    } catch {
      return NaN;
    }
  }

  // utime + stime of the whole process, threads that have ended included.
  #ticks() {
    try {
      const text = readFileSync(`/proc/${this.child.pid}/stat`, "utf8");
      const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
      return Number(fields[11]) + Number(fields[12]);
    } catch {
      return NaN;
    }
  }

  close() {
    this.child.stdin.end();
  }
}

const main = new Engine(binary);
const baseline = baselinePath ? new Engine(baselinePath) : null;
const workers = Array.from({ length: workerCount }, () => new Engine(binary));
// The pipe alone: `cat` sent each message request line, which it hands back
// unchanged, so its reply is about as long as the engine's. What it costs is
// the floor of any engine this caller talks to through a pipe.
const echo = new Engine("cat");
let deviceCounter = 0;

// Devices made in parallel on the worker processes. `keep` devices also keep
// their state, to join later.
async function makeDevices(count) {
  const jobs = [];
  for (let i = 0; i < count; ++i) {
    const name = `device-${++deviceCounter}`;
    const engine = workers[i % workers.length];
    jobs.push(
      (async () => {
        const made = await engine.call({ op: "device.new", identity: name });
        const kp = await engine.call({ op: "device.key_package" }, made.state);
        return { name, signatureKey: made.result.signature_key, keyPackage: kp.result.key_package, state: kp.state };
      })(),
    );
  }
  return Promise.all(jobs);
}

const entry = (d) => ({ key_package: d.keyPackage, identity: d.name, signature_key: d.signatureKey });
const b64 = (text) => Buffer.from(text, "utf8").toString("base64");

const samples = {}; // key "op|size" (and "op|size|baseline") -> [{engineMs, roundTripMs}]
function record(op, size, reply, which = "") {
  const key = `${op}|${size}${which}`;
  (samples[key] ??= []).push({
    engineMs: reply.engineMs,
    roundTripMs: reply.roundTripMs,
    cpuMs: reply.cpuMs,
    allCpuMs: reply.allCpuMs,
  });
  if (captureDir && !which && samples[key].length === 1) {
    writeFileSync(`${captureDir}/${op.replace(/[^a-z.]+/g, "_")}-${size}.jsonl`, main.lastLine + "\n");
  }
  return reply;
}

// One measured request, to the engine under test and, when given, to the
// baseline with the same line; which of the two goes first alternates.
async function measure(op, size, request, stateText) {
  const turn = samples[`${op}|${size}`]?.length ?? 0;
  const onBaseline = async () => record(op, size, await baseline.call(request, stateText), "|baseline");
  if (baseline && turn % 2 === 1) await onBaseline();
  const reply = record(op, size, await main.call(request, stateText));
  if (baseline && turn % 2 === 0) await onBaseline();
  return reply;
}

// The same line through `cat`, after the measured request.
async function measureEcho(op, size) {
  const line = main.lastLine;
  const key = `${op}|${size}|pipe`;
  const begin = performance.now();
  const echoed = new Promise((resolve, reject) => echo.pending.push({ resolve, reject }));
  echo.child.stdin.write(line + "\n");
  const { arrived } = await echoed;
  (samples[key] ??= []).push({ engineMs: arrived - begin });
}

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1));
  return sorted[at];
}

function log(text) {
  process.stderr.write(`[${(performance.now() / 1000).toFixed(1)}s] ${text}\n`);
}

// The admin's group, grown by add_many in batches of up to 99.
const group = "bench";
let admin = await main.call({ op: "device.new", identity: "admin" });
let adminState = admin.state;
adminState = (await main.call({ op: "group.create", group }, adminState)).state;
let members = 1;
const growth = []; // add_many engine times while growing: [size before, ms]
const stateSizes = [];

// Before the group grows, listed under the first size: a KeyPackage of the
// admin's, 99 devices added to the group of one (each time from the same
// state), and a join from that Welcome.
{
  const first = sizes[0];
  const r = first >= 5000 ? repsLarge : reps;
  for (let i = 0; i < r; ++i) {
    record("device.key_package", first, await main.call({ op: "device.key_package" }, adminState));
  }
  const batch = await makeDevices(kBatch);
  let firstAdd;
  for (let i = 0; i < r; ++i) {
    firstAdd = record("group.add_many to 1", first, await main.call(
      { op: "group.add_many", group, devices: batch.map(entry) }, adminState));
  }
  for (let i = 0; i < r; ++i) {
    record("group.join of those 99", first, await main.call(
      { op: "group.join", group, welcome: firstAdd.result.welcome, approved_members: firstAdd.result.members },
      batch[i % batch.length].state));
  }
}

for (const size of sizes) {
  log(`growing to ${size}`);
  let lastBatch = null;
  let lastAdd = null;
  while (members < size) {
    const count = Math.min(kBatch, size - members);
    const devices = await makeDevices(count);
    const added = await main.call({ op: "group.add_many", group, devices: devices.map(entry) }, adminState);
    growth.push([members, added.engineMs]);
    adminState = added.state;
    members += count;
    lastBatch = devices;
    lastAdd = added;
  }
  if (!lastBatch) throw new Error(`sizes must grow: ${size}`);
  const r = size >= 5000 ? repsLarge : reps;
  log(`measuring at ${size} members (${r} repetitions)`);
  const roster = lastAdd.result.members;
  const welcome = lastAdd.result.welcome;

  // group.join: the same device joins from its saved state each time.
  const reader = lastBatch[0];
  let readerState;
  for (let i = 0; i < r; ++i) {
    const joiner = lastBatch[i % lastBatch.length];
    const joined = await measure("group.join", size,
      { op: "group.join", group, welcome, approved_members: roster }, joiner.state);
    if (joiner === reader) readerState = joined.state;
  }

  // message.encrypt by the admin, message.process by a joined member, in order.
  let sender = adminState;
  const ciphertexts = [];
  for (let i = 0; i < r; ++i) {
    const sent = await measure("message.encrypt", size,
      { op: "message.encrypt", group, plaintext: `message ${i}`, context: "room" }, sender);
    await measureEcho("message.encrypt", size);
    sender = sent.state;
    ciphertexts.push(sent.result.ciphertext);
  }
  let readerNow = readerState;
  for (const ciphertext of ciphertexts) {
    const read = await measure("message.process", size,
      { op: "message.process", group, ciphertext, context: "room" }, readerNow);
    await measureEcho("message.process", size);
    readerNow = read.state;
  }

  // group.remove of members spread over the tree, each from the same state.
  const removable = lastBatch.slice(1);
  const removals = [];
  for (let i = 0; i < r; ++i) {
    const target = removable.length > 0 ? removable[Math.floor((i * removable.length) / r)] : null;
    if (!target) break;
    removals.push(await measure("group.remove", size,
      { op: "group.remove", group, identity: b64(target.name) }, adminState));
  }
  // With one member besides the admin, that member is the only one to remove.
  if (removals.length === 0) {
    for (let i = 0; i < r; ++i) {
      removals.push(await measure("group.remove", size,
        { op: "group.remove", group, identity: b64(reader.name) }, adminState));
    }
  }

  // commit.process of a removal (with a path) by the joined member; in a
  // group of two that is its own removal.
  const removal =
    removals.find((x) => x.result.members.some((m) => m.identity === b64(reader.name))) ?? removals[0];
  if (removal) {
    for (let i = 0; i < r; ++i) {
      await measure("commit.process", size,
        { op: "commit.process", group, ciphertext: removal.result.commit, approved_members: removal.result.members },
        readerState);
    }
  }

  // group.add_many of 99 devices that are not members, from the same state;
  // the joined member then processes that commit.
  const extra = await makeDevices(kBatch);
  let addition;
  for (let i = 0; i < r; ++i) {
    addition = await measure("group.add_many", size,
      { op: "group.add_many", group, devices: extra.map(entry) }, adminState);
  }
  for (let i = 0; i < r; ++i) {
    await measure("commit.process (add 99)", size,
      { op: "commit.process", group, ciphertext: addition.result.commit, approved_members: addition.result.members },
      readerState);
  }

  // The joined member follows its own removal: what its state keeps of a
  // group it can no longer use.
  const ownRemoval = await main.call({ op: "group.remove", group, identity: b64(reader.name) }, adminState);
  const removedState = (await main.call(
    { op: "commit.process", group, ciphertext: ownRemoval.result.commit, approved_members: ownRemoval.result.members },
    readerState)).state;

  stateSizes.push({ size, admin: adminState.length, member: readerState.length, removed: removedState.length });
}

main.close();
echo.close();
baseline?.close();
for (const w of workers) w.close();

// ts-mls in this process: a group grown by its creator in commits of up to
// 99 additions, one member joined from the last Welcome, then application
// messages sent by the creator and read by that member, each timed alone.
if (tsSizes.length > 0) {
  const { TsMember } = await import("../interop/lib/tsmember.mjs");
  const tsGroup = "bench-ts";
  const creator = await TsMember.create("ts-admin");
  await creator.createGroup(tsGroup);
  let tsMembers = 1;
  let tsCounter = 0;
  for (const size of tsSizes) {
    log(`ts-mls: growing to ${size}`);
    let reader = null;
    while (tsMembers < size) {
      const count = Math.min(kBatch, size - tsMembers);
      const joiners = await Promise.all(Array.from({ length: count }, () => TsMember.create(`ts-${++tsCounter}`)));
      const packages = await Promise.all(joiners.map((m) => m.keyPackage()));
      const added = await creator.add(tsGroup, packages);
      tsMembers += count;
      if (tsMembers === size) {
        reader = joiners[0];
        await reader.join(tsGroup, added.welcome);
      }
    }
    if (!reader) throw new Error(`ts-mls sizes must grow: ${size}`);
    const r = size >= 5000 ? repsLarge : reps;
    log(`ts-mls: measuring at ${size} members (${r} repetitions)`);
    const messages = [];
    for (let i = 0; i < r; ++i) {
      const begin = performance.now();
      messages.push(await creator.encrypt(tsGroup, `message ${i}`, "room"));
      (samples[`message.encrypt|${size}|ts-mls`] ??= []).push({ engineMs: performance.now() - begin });
    }
    for (const bytes of messages) {
      const begin = performance.now();
      await reader.processMessage(tsGroup, bytes, "room");
      (samples[`message.process|${size}|ts-mls`] ??= []).push({ engineMs: performance.now() - begin });
    }
  }
}

// The table: one row per operation, one column pair per size.
const ops = ["device.key_package", "group.add_many to 1", "group.join of those 99", "message.encrypt",
  "message.process", "group.add_many", "group.join", "group.remove", "commit.process", "commit.process (add 99)"];
const fmt = (v) => (v >= 100 ? v.toFixed(0) : v >= 10 ? v.toFixed(1) : v.toFixed(2));
const ratio = (a, b, field) =>
  a && b ? `${(quantile(a.map((x) => x[field]), 0.5) / quantile(b.map((x) => x[field]), 0.5)).toFixed(2)}x` : "-";
// ts-mls's wall time in memory against the engine's request thread on a CPU.
const cpuRatio = (ts, engine) =>
  ts && engine ? `${(quantile(ts.map((x) => x.engineMs), 0.5) / quantile(engine.map((x) => x.cpuMs), 0.5)).toFixed(2)}x` : "-";
const cell = (values) => (values ? `${fmt(quantile(values, 0.5))} / ${fmt(quantile(values, 0.9))}` : "-");
const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
const pad = (text, width) => text.padEnd(width);
const header = ["operation (ms, median / p90)", ...sizes.map((s) => `${s} members`)];
const widths = [30, ...sizes.map(() => 20)];
const line = (cols) => console.log(cols.map((c, i) => pad(c, widths[i])).join(" | "));

for (const [title, field] of [
  ["engine wall time: write to reply", "engineMs"],
  ["engine CPU time of the request thread", "cpuMs"],
  ["round trip incl. the caller's JSON work", "roundTripMs"],
]) {
  console.log(`\n${title}`);
  line(header);
  line(widths.map((w) => "-".repeat(w)));
  for (const op of ops) {
    line([op, ...sizes.map((s) => cell(samples[`${op}|${s}`]?.map((x) => x[field])))]);
    if (baseline) {
      line([`  baseline`, ...sizes.map((s) => cell(samples[`${op}|${s}|baseline`]?.map((x) => x[field])))]);
      line([`  baseline / this (medians)`, ...sizes.map((s) => ratio(samples[`${op}|${s}|baseline`], samples[`${op}|${s}`], field))]);
    }
  }
}
if (tsSizes.length > 0) {
  const all = [...new Set([...sizes, ...tsSizes])].sort((a, b) => a - b);
  console.log("\nside by side with ts-mls (ms, median / p90): this engine through the pipe, state included; the same line echoed by cat (the pipe alone); ts-mls in memory");
  line(["operation", ...all.map((s) => `${s} members`)]);
  line(widths.map((w) => "-".repeat(w)));
  for (const op of ["message.encrypt", "message.process"]) {
    line([op, ...all.map((s) => cell(samples[`${op}|${s}`]?.map((x) => x.engineMs)))]);
    line([`  the line through cat`, ...all.map((s) => cell(samples[`${op}|${s}|pipe`]?.map((x) => x.engineMs)))]);
    line([`  request thread CPU`, ...all.map((s) => cell(samples[`${op}|${s}`]?.map((x) => x.cpuMs)))]);
    line([`  ts-mls`, ...all.map((s) => cell(samples[`${op}|${s}|ts-mls`]?.map((x) => x.engineMs)))]);
    line([`  ts-mls / this (medians)`, ...all.map((s) => ratio(samples[`${op}|${s}|ts-mls`], samples[`${op}|${s}`], "engineMs"))]);
    line([`  ts-mls / thread CPU`, ...all.map((s) => cpuRatio(samples[`${op}|${s}|ts-mls`], samples[`${op}|${s}`]))]);
  }
}
console.log("\nengine CPU time of all threads, mean ms per request (10 ms ticks)");
line(["operation", ...sizes.map((s) => `${s} members`)]);
line(widths.map((w) => "-".repeat(w)));
for (const op of ops) {
  line([op, ...sizes.map((s) => {
    const values = samples[`${op}|${s}`]?.map((x) => x.allCpuMs);
    return values ? fmt(mean(values)) : "-";
  })]);
}
console.log("\nstate size, bytes of JSON per member");
line(["state", ...sizes.map((s) => `${s} members`)]);
line(widths.map((w) => "-".repeat(w)));
line(["admin", ...stateSizes.map((x) => `${Math.round(x.admin / x.size)} (${(x.admin / 1024).toFixed(0)} KiB)`)]);
line(["joined member", ...stateSizes.map((x) => `${Math.round(x.member / x.size)} (${(x.member / 1024).toFixed(0)} KiB)`)]);
line(["removed member (inactive)", ...stateSizes.map((x) => `${Math.round(x.removed / x.size)} (${(x.removed / 1024).toFixed(1)} KiB)`)]);
const repsTaken = sizes.map((s) => samples[`group.join|${s}`]?.length ?? 0);
console.log(`\nrepetitions per size: ${repsTaken.join(", ")}; add_many while growing: ` +
  `${growth.length} requests, last at ${growth.at(-1)?.[0]} members took ${fmt(growth.at(-1)?.[1] ?? 0)} ms`);
if (jsonOut) writeFileSync(jsonOut, JSON.stringify({ sizes, samples, stateSizes, growth }, null, 1));
