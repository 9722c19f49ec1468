// Drives tavorin-crypto over its JSON-lines protocol, as its caller does:
// one request line in, one reply line out, the device state kept here.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { createInterface } from "node:readline";
import { fromB64, toB64 } from "./bytes.mjs";
import { entryOf } from "./roster.mjs";

export function enginePath() {
  const at = process.argv.indexOf("--engine");
  const path = process.env.TAVORIN_CRYPTO || (at >= 0 ? process.argv[at + 1] : undefined);
  if (!path) throw new Error("set TAVORIN_CRYPTO (or pass --engine PATH) to the tavorin-crypto binary");
  if (!existsSync(path)) throw new Error(`no engine binary at ${path}`);
  return path;
}

export class EngineError extends Error {
  constructor(op, text) {
    super(`${op} answered ${JSON.stringify(text)}`);
    this.op = op;
    this.text = text;
  }
}

const keysOf = (o) => Object.keys(o).sort().join(",");

// Every reply is exactly {"result","state"} or exactly {"error"}.
function checkEnvelope(reply, line) {
  const keys = reply && typeof reply === "object" && !Array.isArray(reply) ? keysOf(reply) : "";
  const ok =
    (keys === "result,state" && typeof reply.result === "object" && typeof reply.state === "object") ||
    (keys === "error" && typeof reply.error === "string");
  if (!ok) throw new Error(`malformed engine reply: ${line.slice(0, 300)}`);
}

export class Engine {
  #child;
  #waiting = [];
  #stderr = "";
  #exit;

  constructor(path = enginePath()) {
    this.#child = spawn(path, [], { stdio: ["pipe", "pipe", "pipe"] });
    this.#exit = new Promise((resolve) => this.#child.on("close", (code, signal) => resolve({ code, signal })));
    this.#child.on("error", (e) => this.#failAll(e));
    this.#child.stdin.on("error", (e) => this.#failAll(e));
    this.#child.stderr.on("data", (d) => (this.#stderr += d));
    const lines = createInterface({ input: this.#child.stdout, crlfDelay: Infinity });
    lines.on("line", (line) => {
      const waiter = this.#waiting.shift();
      if (waiter) waiter.resolve(line);
      else this.#failAll(new Error(`reply without request: ${line.slice(0, 200)}`));
    });
    lines.on("close", () => this.#failAll(new Error("engine closed its output")));
  }

  #failAll(error) {
    for (const w of this.#waiting.splice(0)) w.reject(error);
  }

  sendLine(line) {
    return new Promise((resolve, reject) => {
      this.#waiting.push({ resolve, reject });
      this.#child.stdin.write(`${line}\n`);
    });
  }

  async request(value) {
    const line = await this.sendLine(JSON.stringify(value));
    const reply = JSON.parse(line);
    checkEnvelope(reply, line);
    return reply;
  }

  // Ends the input; the engine must then exit with status 0 and never have
  // written to standard error.
  async close() {
    this.#child.stdin.end();
    const { code, signal } = await this.#exit;
    if (code !== 0) throw new Error(`engine exited with ${code ?? signal}`);
    if (this.#stderr !== "") throw new Error(`engine wrote to standard error: ${this.#stderr.slice(0, 300)}`);
  }
}

export class EngineDevice {
  kind = "engine";
  views = new Map();

  constructor(engine, name, state, signatureKey) {
    this.engine = engine;
    this.name = name;
    this.state = state;
    this.signatureKey = signatureKey;
    this.entry = entryOf(name, signatureKey);
  }

  static async create(engine, name) {
    const reply = await engine.request({ op: "device.new", identity: name });
    if (reply.error !== undefined) throw new EngineError("device.new", reply.error);
    return new EngineDevice(engine, name, reply.state, reply.result.signature_key);
  }

  // The raw reply; the state moves on only when the request succeeded.
  async request(op, fields = {}) {
    const reply = await this.engine.request({ op, ...fields, state: this.state });
    if (reply.error === undefined) this.state = reply.state;
    return reply;
  }

  async call(op, fields = {}) {
    const reply = await this.request(op, fields);
    if (reply.error !== undefined) throw new EngineError(op, reply.error);
    return reply.result;
  }

  // Error text of a request expected to fail; the state must stay as it was.
  async refusal(op, fields = {}) {
    const before = this.state;
    const reply = await this.request(op, fields);
    if (reply.error === undefined) throw new Error(`${op} succeeded, a refusal was expected`);
    if (this.state !== before) throw new Error("state changed on a refusal");
    return reply.error;
  }

  #remember(group, result) {
    const view = { epoch: result.epoch, members: result.members };
    this.views.set(group, view);
    return view;
  }

  view(group) {
    const view = this.views.get(group);
    if (!view) throw new Error(`${this.name} holds no group ${group}`);
    return view;
  }

  async keyPackage({ lastResort = false } = {}) {
    const result = await this.call("device.key_package", lastResort ? { last_resort: true } : {});
    return { bytes: fromB64(result.key_package), identity: this.name, signatureKey: this.signatureKey };
  }

  async createGroup(group) {
    return this.#remember(group, await this.call("group.create", { group }));
  }

  // One key package goes through "group.add", several (or many: true) through "group.add_many".
  async add(group, keyPackages, { many = keyPackages.length > 1 } = {}) {
    const result = many
      ? await this.call("group.add_many", {
          group,
          devices: keyPackages.map((kp) => ({ key_package: toB64(kp.bytes), identity: kp.identity, signature_key: kp.signatureKey })),
        })
      : await this.call("group.add", {
          group,
          key_package: toB64(keyPackages[0].bytes),
          approved_identity: keyPackages[0].identity,
          approved_signature_key: keyPackages[0].signatureKey,
        });
    return { commit: fromB64(result.commit), welcome: fromB64(result.welcome), ...this.#remember(group, result) };
  }

  async remove(group, who) {
    const result = await this.call("group.remove", { group, identity: who.identity });
    return { commit: fromB64(result.commit), ...this.#remember(group, result) };
  }

  async join(group, welcome, approved) {
    return this.#remember(group, await this.call("group.join", { group, welcome: toB64(welcome), approved_members: approved }));
  }

  async processCommit(group, commit, approved) {
    const result = await this.call("commit.process", { group, ciphertext: toB64(commit), approved_members: approved });
    if (result.kind !== "commit") throw new Error(`commit.process answered kind ${result.kind}`);
    const view = this.#remember(group, result);
    return { ...view, removed: !view.members.some((m) => m.identity === this.entry.identity && m.signature_key === this.entry.signature_key) };
  }

  async encrypt(group, text, context) {
    const result = await this.call("message.encrypt", { group, plaintext: text, context });
    this.#remember(group, result);
    return fromB64(result.ciphertext);
  }

  async processMessage(group, ciphertext, context) {
    const result = await this.call("message.process", { group, ciphertext: toB64(ciphertext), context });
    if (keysOf(result) !== "kind,plaintext,sender_identity" || result.kind !== "application") {
      throw new Error(`unexpected message.process result ${JSON.stringify(result)}`);
    }
    return { plaintext: fromB64(result.plaintext), sender: result.sender_identity };
  }
}
