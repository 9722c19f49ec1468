// One group shared by engine devices and ts-mls members. Each step makes the
// change on one member, delivers the commit or Welcome to all others, and
// asserts that everybody then agrees on epoch and roster.
import assert from "node:assert/strict";
import { equalBytes, fromUtf8 } from "./bytes.mjs";
import { sameEntry, sortRoster } from "./roster.mjs";
import { decodeBareKeyPackage, leafEntries } from "./tsmember.mjs";

export class SharedGroup {
  members = [];
  epoch = 0;
  #said = 0;

  constructor(id) {
    this.id = id;
  }

  roster() {
    return sortRoster(this.members.map((m) => m.entry));
  }

  #check(member, view, step) {
    assert.equal(view.epoch, this.epoch, `${member.name}'s epoch after ${step}`);
    assert.deepEqual(view.members, this.roster(), `${member.name}'s roster after ${step}`);
  }

  async create(creator) {
    this.members = [creator];
    this.epoch = 0;
    this.#check(creator, await creator.createGroup(this.id), "create");
  }

  // this.members already holds the new membership; receivers are the members
  // that were in the group before the commit, the committer excepted.
  async #deliver(committer, result, step, receivers) {
    this.epoch += 1;
    this.#check(committer, result, step);
    for (const member of receivers) {
      const seen = await member.processCommit(this.id, result.commit, this.roster());
      assert.equal(seen.removed, false, `${member.name} thinks it was removed by ${step}`);
      this.#check(member, seen, step);
    }
  }

  // Options pass through to the adder's add (ts: ratchetTree; engine: many).
  // onCommit, when given, sees the commit before anybody else does.
  async add(adder, newcomers, options = {}, onCommit = async () => {}) {
    const step = `${adder.name} adds ${newcomers.map((n) => n.name).join(", ")}`;
    const keyPackages = [];
    for (const n of newcomers) keyPackages.push(await n.keyPackage());
    const result = await adder.add(this.id, keyPackages, options);
    assert.ok(result.welcome, `${step}: no Welcome`);
    await onCommit(result);
    const receivers = this.members.filter((m) => m !== adder);
    this.members.push(...newcomers);
    await this.#deliver(adder, result, step, receivers);
    for (const n of newcomers) this.#check(n, await n.join(this.id, result.welcome, this.roster()), step);
    return result;
  }

  async remove(remover, target, onCommit = async () => {}) {
    const step = `${remover.name} removes ${target.name}`;
    const result = await remover.remove(this.id, target.entry);
    await onCommit(result);
    this.members = this.members.filter((m) => m !== target);
    await this.#deliver(remover, result, step, this.members.filter((m) => m !== remover));
    // The removed member reads the commit too and must see itself gone.
    const seen = await target.processCommit(this.id, result.commit, this.roster());
    assert.equal(seen.removed, true, `${target.name} does not see itself removed`);
    if (target.kind === "engine") this.#check(target, seen, step);
    return result;
  }

  // One ts-mls commit that removes some members and adds others.
  async swap(committer, newcomers, leavers) {
    const step = `${committer.name} adds ${newcomers.map((n) => n.name).join(", ")} and removes ${leavers.map((l) => l.name).join(", ")}`;
    const slots = leavers.map((l) => committer.leafIndexOf(this.id, l.entry));
    const proposals = slots.map((removed) => ({ proposalType: "remove", remove: { removed } }));
    for (const n of newcomers) proposals.push({ proposalType: "add", add: { keyPackage: decodeBareKeyPackage((await n.keyPackage()).bytes) } });
    const result = await committer.commit(this.id, { proposals });
    const receivers = this.members.filter((m) => m !== committer && !leavers.includes(m));
    this.members = [...this.members.filter((m) => !leavers.includes(m)), ...newcomers];
    await this.#deliver(committer, result, step, receivers);
    const taken = new Set(leafEntries(committer.state(this.id)).map((l) => l.leafIndex));
    for (const [i, l] of leavers.entries()) {
      // ts-mls 1.6.4 fails on its own removal when a newcomer takes its leaf in
      // the same commit ("No overlap between provided private keys and update
      // path"); the engine must cope with that case.
      if (l.kind === "ts" && taken.has(slots[i])) continue;
      const seen = await l.processCommit(this.id, result.commit, this.roster());
      assert.equal(seen.removed, true, `${l.name} does not see itself removed by ${step}`);
      if (l.kind === "engine") this.#check(l, seen, step);
    }
    for (const n of newcomers) this.#check(n, await n.join(this.id, result.welcome, this.roster()), step);
    return result;
  }

  // A commit without proposals (ts-mls members only: the engine makes none).
  async update(committer, onCommit = async () => {}) {
    const result = await committer.commit(this.id);
    await onCommit(result);
    await this.#deliver(committer, result, `${committer.name}'s empty commit`, this.members.filter((m) => m !== committer));
    return result;
  }

  // Every member sends one message; every other member reads its text and sender.
  async chat(context = `room:${this.id}:${this.epoch}`) {
    for (const sender of this.members) {
      const text = `${sender.name} in epoch ${this.epoch}, message ${++this.#said} ✓`;
      const ciphertext = await sender.encrypt(this.id, text, context);
      for (const receiver of this.members) {
        if (receiver === sender) continue;
        const got = await receiver.processMessage(this.id, ciphertext, context);
        assert.equal(fromUtf8(got.plaintext), text, `${receiver.name} reading ${sender.name}`);
        assert.equal(got.sender, sender.entry.identity, `${receiver.name} names the sender of ${sender.name}'s message`);
        if (got.senderEntry) assert.ok(sameEntry(got.senderEntry, sender.entry));
      }
    }
  }

  // Agreement of every member, and among ts-mls members also of the exporter
  // and epoch authenticator, which catches key schedules that drifted apart.
  async agree() {
    for (const m of this.members) this.#check(m, m.view(this.id), "the run");
    const ts = this.members.filter((m) => m.kind === "ts");
    for (const m of ts.slice(1)) {
      assert.ok(equalBytes(await m.exporter(this.id), await ts[0].exporter(this.id)), `${m.name}'s exporter differs`);
      assert.ok(equalBytes(m.epochAuthenticator(this.id), ts[0].epochAuthenticator(this.id)), `${m.name}'s epoch authenticator differs`);
    }
  }
}
