// A group member played by ts-mls, with the same calls as EngineDevice so
// that scenarios can mix both implementations freely.
import * as mls from "ts-mls";
import { decryptSenderData } from "ts-mls/privateMessage.js";
import { makeKeyPackageRef } from "ts-mls/keyPackage.js";
import { concat, equalBytes, fromUtf8, toB64, utf8 } from "./bytes.mjs";
import { entry, sortRoster, sameEntry } from "./roster.mjs";

const SUITE = "MLS_128_DHKEMX25519_AES128GCM_SHA256_Ed25519";
let implPromise;
export const suite = () => (implPromise ??= mls.getCiphersuiteImpl(mls.getCiphersuiteFromName(SUITE)));

// ts-mls decoders return undefined on garbage and ignore trailing bytes;
// both must count as failures here.
export function decodeMessage(bytes) {
  const decoded = mls.decodeMlsMessage(bytes, 0);
  if (decoded === undefined) throw new Error("not an MLSMessage");
  const [message, used] = decoded;
  if (used !== bytes.length) throw new Error(`MLSMessage followed by ${bytes.length - used} extra bytes`);
  return message;
}

const encodeMessage = (message) => mls.encodeMlsMessage({ version: "mls10", ...message });

// The engine exchanges bare KeyPackages; ts-mls codes them inside an MLSMessage
// whose header is version mls10 (0x0001) and wire format mls_key_package (0x0005).
const KEY_PACKAGE_HEADER = new Uint8Array([0x00, 0x01, 0x00, 0x05]);

export function encodeBareKeyPackage(keyPackage) {
  const whole = encodeMessage({ wireformat: "mls_key_package", keyPackage });
  if (!equalBytes(whole.subarray(0, 4), KEY_PACKAGE_HEADER)) throw new Error("unexpected MLSMessage header");
  return whole.slice(4);
}

export function decodeBareKeyPackage(bytes) {
  const message = decodeMessage(concat(KEY_PACKAGE_HEADER, bytes));
  if (message.wireformat !== "mls_key_package") throw new Error("not a KeyPackage");
  return message.keyPackage;
}

export function leafEntries(state) {
  const out = [];
  state.ratchetTree.forEach((node, nodeIndex) => {
    if (nodeIndex % 2 === 0 && node?.nodeType === "leaf") {
      const { credential, signaturePublicKey } = node.leaf;
      if (credential.credentialType !== "basic") throw new Error("member without a basic credential");
      out.push({ leafIndex: nodeIndex / 2, entry: entry(credential.identity, signaturePublicKey) });
    }
  });
  return out;
}

export class TsMember {
  kind = "ts";
  groups = new Map();
  #pending = [];

  constructor(name, impl, keys, options) {
    this.name = name;
    this.impl = impl;
    this.keys = keys;
    this.options = options;
    this.entry = entry(utf8(name), keys.publicKey);
  }

  // One signature key for the member's whole life, as the engine's devices have.
  static async create(name, options = {}) {
    const impl = await suite();
    return new TsMember(name, impl, await impl.signature.keygen(), {
      capabilities: options.capabilities ?? mls.defaultCapabilities(),
      lifetime: options.lifetime ?? mls.defaultLifetime,
    });
  }

  async #generate() {
    const credential = { credentialType: "basic", identity: utf8(this.name) };
    return mls.generateKeyPackageWithKey(credential, this.options.capabilities, this.options.lifetime, [], this.keys, this.impl);
  }

  async keyPackage() {
    const kp = await this.#generate();
    this.#pending.push(kp);
    return {
      bytes: encodeBareKeyPackage(kp.publicPackage),
      identity: this.name,
      signatureKey: toB64(this.keys.publicKey),
    };
  }

  state(group) {
    const state = this.groups.get(group);
    if (!state) throw new Error(`${this.name} holds no group ${group}`);
    return state;
  }

  view(group) {
    const state = this.state(group);
    return { epoch: Number(state.groupContext.epoch), members: sortRoster(leafEntries(state).map((l) => l.entry)) };
  }

  isRemoved(group) {
    return this.state(group).groupActiveState.kind === "removedFromGroup";
  }

  async createGroup(group) {
    const kp = await this.#generate();
    this.groups.set(group, await mls.createGroup(utf8(group), kp.publicPackage, kp.privatePackage, [], this.impl));
    return this.view(group);
  }

  // Options: ratchetTree (default on: the engine joins only with the tree in
  // the Welcome), publicMessage (default off, as the engine requires), keep
  // (default on; off leaves this member's group as it was, for commits that
  // are only meant to be refused).
  async commit(group, { proposals = [], ratchetTree = true, publicMessage = false, keep = true } = {}) {
    const result = await mls.createCommit(
      { state: this.state(group), cipherSuite: this.impl },
      { extraProposals: proposals, ratchetTreeExtension: ratchetTree, wireAsPublicMessage: publicMessage },
    );
    if (!keep) {
      return {
        commit: encodeMessage(result.commit),
        welcome: result.welcome && encodeMessage({ wireformat: "mls_welcome", welcome: result.welcome }),
      };
    }
    this.groups.set(group, result.newState);
    return {
      commit: encodeMessage(result.commit),
      // ts-mls hands the Welcome back bare; on the wire it is an MLSMessage.
      welcome: result.welcome && encodeMessage({ wireformat: "mls_welcome", welcome: result.welcome }),
      ...this.view(group),
    };
  }

  add(group, keyPackages, options = {}) {
    const proposals = keyPackages.map((kp) => ({
      proposalType: "add",
      add: { keyPackage: decodeBareKeyPackage(kp.bytes) },
    }));
    return this.commit(group, { ...options, proposals });
  }

  leafIndexOf(group, who) {
    const found = leafEntries(this.state(group)).find((l) => sameEntry(l.entry, who));
    if (!found) throw new Error(`no member ${JSON.stringify(who)}`);
    return found.leafIndex;
  }

  remove(group, who, options = {}) {
    const proposals = [{ proposalType: "remove", remove: { removed: this.leafIndexOf(group, who) } }];
    return this.commit(group, { ...options, proposals });
  }

  // The proposal's state is not kept: a later commit of ours would then name
  // it by reference, which a peer that dropped the proposal cannot read.
  async propose(group, proposal) {
    const { message } = await mls.createProposal(this.state(group), false, proposal, this.impl);
    return encodeMessage(message);
  }

  async join(group, welcomeBytes) {
    const message = decodeMessage(welcomeBytes);
    if (message.wireformat !== "mls_welcome") throw new Error(`expected a Welcome, got ${message.wireformat}`);
    const { welcome } = message;
    let match = -1;
    for (let i = 0; i < this.#pending.length && match < 0; i++) {
      const ref = await makeKeyPackageRef(this.#pending[i].publicPackage, this.impl.hash);
      if (welcome.secrets.some((s) => equalBytes(s.newMember, ref))) match = i;
    }
    if (match < 0) throw new Error(`Welcome not addressed to ${this.name}`);
    const kp = this.#pending[match];
    // No tree passed: it must come from the Welcome's ratchet_tree extension.
    const state = await mls.joinGroup(welcome, kp.publicPackage, kp.privatePackage, mls.emptyPskIndex, this.impl);
    if (!equalBytes(state.groupContext.groupId, utf8(group))) {
      throw new Error(`joined group ${fromUtf8(state.groupContext.groupId)}, expected ${group}`);
    }
    this.#pending.splice(match, 1);
    this.groups.set(group, state);
    return this.view(group);
  }

  async #process(group, bytes) {
    const message = decodeMessage(bytes);
    if (message.wireformat !== "mls_private_message" && message.wireformat !== "mls_public_message") {
      throw new Error(`expected a protocol message, got ${message.wireformat}`);
    }
    let sender;
    if (message.wireformat === "mls_private_message") {
      const data = await decryptSenderData(message.privateMessage, this.state(group).keySchedule.senderDataSecret, this.impl);
      if (data === undefined) throw new Error("sender data does not decrypt");
      sender = leafEntries(this.state(group)).find((l) => l.leafIndex === data.leafIndex)?.entry;
      if (!sender) throw new Error(`sender leaf ${data.leafIndex} is not a member`);
    }
    const result = await mls.processMessage(message, this.state(group), mls.emptyPskIndex, mls.acceptAll, this.impl);
    this.groups.set(group, result.newState);
    return { message, result, sender };
  }

  async processCommit(group, bytes) {
    const { result } = await this.#process(group, bytes);
    if (result.kind !== "newState") throw new Error(`expected a commit, got ${result.kind}`);
    return { ...this.view(group), removed: this.isRemoved(group) };
  }

  async encrypt(group, text, context) {
    const result = await mls.createApplicationMessage(this.state(group), utf8(text), this.impl, utf8(context));
    this.groups.set(group, result.newState);
    return encodeMessage({ wireformat: "mls_private_message", privateMessage: result.privateMessage });
  }

  // Returns what the engine's "message.process" returns, decoded; a context
  // that differs from the authenticated data is refused as the engine does.
  async processMessage(group, bytes, context) {
    const before = this.groups.get(group);
    const { message, result, sender } = await this.#process(group, bytes);
    if (result.kind !== "applicationMessage") throw new Error(`expected an application message, got ${result.kind}`);
    const authenticatedData = message.privateMessage.authenticatedData;
    if (!equalBytes(authenticatedData, utf8(context))) {
      this.groups.set(group, before);
      throw new Error("Message routing context mismatch");
    }
    return { plaintext: result.message, sender: sender.identity, senderEntry: sender, authenticatedData };
  }

  exporter(group, label = "tavorin interop", length = 32) {
    return mls.mlsExporter(this.state(group).keySchedule.exporterSecret, label, new Uint8Array(0), length, this.impl);
  }

  epochAuthenticator(group) {
    return this.state(group).keySchedule.epochAuthenticator;
  }
}
