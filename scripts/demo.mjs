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

const b64 = (text) => Buffer.from(text, "utf8").toString("base64");
const text = (base64) => Buffer.from(base64, "base64").toString("utf8");
const states = {};
const keys = {};

// Sends a request with the device's state and keeps the state it gets back.
async function as(device, title, request) {
  const reply = await step(`${device}: ${title}`, { ...request, state: states[device] });
  if (reply.state) states[device] = reply.state;
  return reply;
}

for (const name of ["alice", "bob", "carol"]) {
  const reply = await step(`Create a device identity for ${name}`, { op: "device.new", identity: name });
  states[name] = reply.state;
  keys[name] = reply.result.signature_key;
}
await step("A line that is not JSON is refused", "this is not json");
await step("Every operation but device.new needs the private state", { op: "group.create", group: "family" });

await as("alice", "create the group \"family\"", { op: "group.create", group: "family" });
const bobKp = await as("bob", "publish a key package", { op: "device.key_package" });
const carolKp = await as("carol", "publish a last-resort key package", { op: "device.key_package", last_resort: true });

await as("alice", "try to add carol's key package approved as bob (refused)", {
  op: "group.add", group: "family", key_package: carolKp.result.key_package,
  approved_identity: "bob", approved_signature_key: keys.bob,
});
const added = await as("alice", "add bob and carol, each approved by identity and signature key", {
  op: "group.add_many", group: "family",
  devices: [
    { key_package: bobKp.result.key_package, identity: "bob", signature_key: keys.bob },
    { key_package: carolKp.result.key_package, identity: "carol", signature_key: keys.carol },
  ],
});
const everyone = added.result.members;
await as("bob", "join with a roster that leaves carol out (refused)", {
  op: "group.join", group: "family", welcome: added.result.welcome, approved_members: everyone.slice(0, 2),
});
await as("bob", "join with the full approved roster", {
  op: "group.join", group: "family", welcome: added.result.welcome, approved_members: everyone,
});
await as("carol", "join with the full approved roster", {
  op: "group.join", group: "family", welcome: added.result.welcome, approved_members: everyone,
});

const hello = await as("alice", "encrypt a message for the room \"kitchen\"", {
  op: "message.encrypt", group: "family", plaintext: "Dinner at eight?", context: "kitchen",
});
await as("bob", "read it expecting the room \"garden\" (refused)", {
  op: "message.process", group: "family", ciphertext: hello.result.ciphertext, context: "garden",
});
const read = await as("bob", "read it in the room \"kitchen\"", {
  op: "message.process", group: "family", ciphertext: hello.result.ciphertext, context: "kitchen",
});
console.log(`\n  bob reads "${text(read.result.plaintext)}" from ${text(read.result.sender_identity)}`);

const removed = await as("alice", "remove carol", { op: "group.remove", group: "family", identity: b64("carol") });
await as("bob", "apply the removal under his approved roster", {
  op: "commit.process", group: "family", ciphertext: removed.result.commit, approved_members: removed.result.members,
});
await as("carol", "apply her own removal", {
  op: "commit.process", group: "family", ciphertext: removed.result.commit, approved_members: removed.result.members,
});
await as("carol", "try to send in the group she left (refused: the group is inactive)", {
  op: "message.encrypt", group: "family", plaintext: "hello?", context: "kitchen",
});
const reply = await as("bob", "answer in the new epoch", {
  op: "message.encrypt", group: "family", plaintext: "Yes, at eight.", context: "kitchen",
});
const answer = await as("alice", "read bob's answer", {
  op: "message.process", group: "family", ciphertext: reply.result.ciphertext, context: "kitchen",
});
console.log(`\n  alice reads "${text(answer.result.plaintext)}" from ${text(answer.result.sender_identity)}`);

engine.stdin.end();
