// Drives tavorin-crypto as its caller does: one JSON request per line, one
// reply per line, the returned state kept and handed back. Prints each step.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

const binary = process.argv[2];
const engine = spawn(binary, [], { stdio: ["pipe", "pipe", "inherit"] });
const replies = createInterface({ input: engine.stdout });
const waiting = [];
replies.on("line", (line) => waiting.shift()(line));

function send(line) {
  return new Promise((resolve) => {
    waiting.push(resolve);
    engine.stdin.write(line + "\n");
  });
}

// States and long byte strings are shortened for reading.
function show(value) {
  return JSON.stringify(value, (key, v) => {
    if (key === "state" && v && typeof v === "object") {
      const records = Array.isArray(v.storage) ? v.storage.length : "?";
      return `<private state: ${records} stored records, ${JSON.stringify(v).length} bytes>`;
    }
    if (typeof v === "string" && v.length > 60) return v.slice(0, 40) + `…(${v.length} chars)`;
    return v;
  });
}

async function step(title, request) {
  const line = typeof request === "string" ? request : JSON.stringify(request);
  console.log(`\n# ${title}`);
  console.log(`→ ${typeof request === "string" ? JSON.stringify(line) : show(request)}`);
  const reply = JSON.parse(await send(line));
  console.log(`← ${show(reply)}`);
  return reply;
}

const alice = await step("Create a device identity for alice", { op: "device.new", identity: "alice" });
const bob = await step("Create a device identity for bob", { op: "device.new", identity: "bob" });
await step("A line that is not JSON is refused", "this is not json");
await step("Every operation but device.new needs the private state", { op: "group.create", group: "chat" });
await step("An unknown operation with a valid state", { op: "device.reboot", state: alice.state });
console.log(`\nalice signs with ${alice.result.signature_key}, bob with ${bob.result.signature_key}.`);

engine.stdin.end();
