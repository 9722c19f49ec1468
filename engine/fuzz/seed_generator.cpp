// Writes the seed corpus of every fuzz target into a folder of the build
// tree, by driving the engine through a group conversation and by taking
// structures from the MLS test vectors when their folder is given. Nothing
// of it is kept in the repository; it is made afresh for every run.
//
// Usage: fuzz_seed_generator <output folder> [<MLS test vector folder>]

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support/check.h"
#include "fuzz/support/decode_kinds.h"
#include "fuzz/support/fixture.h"
#include "fuzz/support/forge.h"
#include "src/lib/base64.h"
#include "src/lib/clock.h"
#include "mls/framing/private_protection.h"
#include "mls/group/group.h"
#include "mls/group/testing/group_internals.h"
#include "mls/messages/well_known_extensions.h"

namespace {

namespace fs = std::filesystem;
using engine::fuzz::Json;
using engine::fuzz::DecodeKind;
using engine::fuzz::Device;
using engine::fuzz::GroupFixture;
using engine::fuzz::require;
using engine::fuzz::Sent;

// Writes seed files for each fuzz target into a folder of its own under the output root, through
// Corpus, which numbers the files in the order they are added. main builds one group fixture and
// hands it to one writer per target. Many seeds begin with one or more selector bytes that tell
// the target what the rest is. decode_seeds must run before framed_contents, and the states of
// alice and dave are copied before converse sends its extra requests.
class Corpus {
 public:
  // Removes any folder left by an earlier run first, so old seeds never mix with new ones.
  Corpus(fs::path root, const char* target) : dir_(std::move(root) / target) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void add(mls::BytesView data) {
    char name[32];
    // Names come from a running count padded to four digits, so the fifth seed is seed-0004; up to
    // 10,000 seeds, the sorted listing the regression runner uses matches the order of adding.
    std::snprintf(name, sizeof name, "seed-%04zu", count_++);
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // A failed write stops the generator instead of leaving a short seed.
    require(out.good(), "seed written");
  }
  void add(const std::string& text) { add(mls::to_bytes(text)); }
  void add(std::uint8_t first, mls::BytesView rest) {
    mls::Bytes data{first};
    data.insert(data.end(), rest.begin(), rest.end());
    add(data);
  }
  std::size_t count() const { return count_; }

 private:
  fs::path dir_;
  std::size_t count_ = 0;
};

// Indexes messages by the Sent value, so the fixture must store its messages in the order of
// Sent's enumerators.
mls::Bytes at(const GroupFixture& f, Sent which) { return f.messages[static_cast<std::size_t>(which)]; }
std::string b64(mls::BytesView data) { return engine::base64_encode(data); }

// Requests beyond the fixture's: both receive operations, a join of each
// Welcome, and requests that fail at each kind of check.
void converse(GroupFixture& f) {
  engine::fuzz::Driver& d = f.driver;
  const std::string& g = f.group_id;
  // process takes its device by value, so anything send_as does to the device stays in that copy,
  // and each call starts from the device as passed. update merges the extra keys into the request,
  // replacing any keys of the same name.
  auto process = [&](Device device, const char* op, Sent which, Json extra) {
    Json request = {{"op", op}, {"group", g}, {"ciphertext", b64(at(f, which))}};
    request.update(extra);
    return d.send_as(device, request);
  };
  // after_remove is the roster expected once carol has been removed.
  const Json context = {{"context", f.context}};
  const Json after_remove = {{"approved_members", f.rosters_after[static_cast<std::size_t>(Sent::alice_removes_carol)]}};
  for (Sent app : {Sent::alice_hello, Sent::alice_second, Sent::carol_hello}) {
    process(f.bob, "message.process", app, context);
  }
  // Edge cases for message.process: the empty message with an empty context, a message under a
  // different context, and a commit handed to the message operation.
  process(f.bob, "message.process", Sent::alice_empty, {{"context", ""}});
  process(f.bob, "message.process", Sent::alice_hello, {{"context", "room-2"}});
  process(f.bob, "message.process", Sent::alice_removes_carol, {{"context", ""}});
  // commit.process is given an application message, then a commit with no approved_members key (an
  // empty object merges nothing) and then one with an empty list.
  process(f.bob, "commit.process", Sent::alice_hello, after_remove);
  process(f.bob, "commit.process", Sent::alice_removes_carol, Json::object());
  process(f.bob, "commit.process", Sent::alice_removes_carol, {{"approved_members", Json::array()}});
  // Each commit comes with the roster that follows it; because process copies the device, every
  // commit is received from bob's fixture state.
  for (Sent commit : {Sent::alice_removes_carol, Sent::alice_adds_dave, Sent::alice_adds_dave_erin,
                      Sent::carol_removes_alice, Sent::carol_removes_bob}) {
    process(f.bob, "commit.process", commit, {{"approved_members", f.rosters_after[static_cast<std::size_t>(commit)]}});
  }
  // bob_later is itself copied into each process call, so only the encrypt request is sent with
  // bob_later directly.
  Device bob_later = f.bob;
  process(bob_later, "commit.process", Sent::alice_removes_carol, after_remove);
  process(bob_later, "message.process", Sent::alice_hello, context);
  d.send_as(bob_later, {{"op", "message.encrypt"}, {"group", g}, {"plaintext", "later"}, {"context", f.context}});

  // welcomes[0] pairs with the roster after dave alone and welcomes[1] with the roster after dave
  // and erin, as the joins below show.
  const Json dave_roster = f.rosters_after[static_cast<std::size_t>(Sent::alice_adds_dave)];
  const Json both_roster = f.rosters_after[static_cast<std::size_t>(Sent::alice_adds_dave_erin)];
  const std::string welcome = b64(f.welcomes[0]);
  // Three joins of the first Welcome that each differ from the right one: another group name, the
  // roster that also holds erin, and no roster. Each uses a fresh copy of dave.
  for (const Json& wrong : {Json{{"group", "other"}, {"approved_members", dave_roster}},
                            Json{{"group", g}, {"approved_members", both_roster}}, Json{{"group", g}}}) {
    Device dave = f.dave;
    Json request = {{"op", "group.join"}, {"welcome", welcome}};
    request.update(wrong);
    d.send_as(dave, request);
  }
  d.send_as(f.dave, {{"op", "group.join"}, {"group", g}, {"welcome", b64(at(f, Sent::alice_hello))}});
  d.send_as(f.dave, {{"op", "group.join"}, {"group", g}, {"welcome", welcome}, {"approved_members", dave_roster}});
  d.send_as(f.erin, {{"op", "group.join"}, {"group", g}, {"welcome", b64(f.welcomes[1])}, {"approved_members", both_roster}});

  // Identities are base64 of the name bytes: a member, a name no member has, and alice herself.
  const std::string bob_id = b64(mls::to_bytes("bob"));
  d.send_as(f.alice, {{"op", "group.remove"}, {"group", g}, {"identity", bob_id}});
  d.send_as(f.alice, {{"op", "group.remove"}, {"group", g}, {"identity", b64(mls::to_bytes("nobody"))}});
  d.send_as(f.alice, {{"op", "group.remove"}, {"group", g}, {"identity", b64(mls::to_bytes("alice"))}});
  // alice's requests of other kinds: creating a group she already holds, an add whose key_package
  // is a short string and which lacks a signature key approval, add_many with an empty list and
  // with a null device, encrypt with no plaintext or to a missing group, last_resort as a string
  // instead of a boolean, and an unknown op.
  d.send_as(f.alice, {{"op", "group.create"}, {"group", g}});
  d.send_as(f.alice, {{"op", "group.add"}, {"group", g}, {"key_package", "AAAA"}, {"approved_identity", "x"}});
  d.send_as(f.alice, {{"op", "group.add_many"}, {"group", g}, {"devices", Json::array()}});
  d.send_as(f.alice, {{"op", "group.add_many"}, {"group", g}, {"devices", {nullptr}}});
  d.send_as(f.alice, {{"op", "message.encrypt"}, {"group", g}, {"context", "c"}});
  d.send_as(f.alice, {{"op", "message.encrypt"}, {"group", "missing"}, {"plaintext", "p"}, {"context", "c"}});
  d.send_as(f.alice, {{"op", "device.key_package"}, {"last_resort", "true"}});
  d.send_as(f.alice, {{"op", "no.such_op"}});
  // A copy of alice's state with version set to 2, sent through the driver with no device.
  Json old_state = f.alice.state;
  old_state["version"] = 2;
  d.send({{"op", "group.create"}, {"group", "x"}, {"state", old_state}});
  d.send({{"op", "group.create"}, {"group", "x"}});
  d.send({{"op", "device.new"}});
}

void request_lines(const fs::path& root, const GroupFixture& f) {
  // Every line the driver recorded, including converse's, followed by hand-written edge cases.
  Corpus c(root, "request_line");
  for (const auto& line : f.driver.lines()) c.add(line);
  // An empty line, a CRLF ending, top-level values that are not objects, two values on one line, a
  // number beyond the double range, an unpaired surrogate escape, a repeated "op" key, and a line
  // without its newline.
  for (const char* line : {"\n", "{}\r\n", "[]\n", "null\n", "\"op\"\n", "{} {}\n", "{\"op\":1e400}\n",
                           "{\"op\":\"device.new\",\"identity\":\"a\\ud800\"}\n", "{\"op\":\"device.new\",\"op\":\"x\"}"}) {
    c.add(std::string(line));
  }
  // Nesting depths 127 and 128, one apart.
  c.add(std::string(127, '[') + std::string(127, ']') + "\n");
  c.add(std::string(128, '[') + std::string(128, ']') + "\n");
  // Several lines in one input: each gets its own reply.
  const auto& lines = f.driver.lines();
  // lines.at throws unless the driver recorded at least two lines.
  c.add(lines.at(0) + lines.at(1) + "{}\n");
}

void states(const fs::path& root, const GroupFixture& f, const std::vector<Json>& earlier) {
  Corpus c(root, "private_state");
  for (const Json& state : earlier) c.add(engine::reference::write(state));
  for (const Device* d : {&f.alice, &f.bob, &f.carol, &f.dave, &f.erin}) c.add(engine::reference::write(d->state));
  const Json& s = f.bob.state;
  // bob's four state fields in an array by position, instead of an object by name.
  c.add(engine::reference::write(Json::array({s["version"], s["credential"], s["signer"], s["storage"]})));
  // dave's state with credential type Other 7, a signature scheme tagged ED448 holding null, and
  // an extra top-level key.
  Json odd = f.dave.state;
  odd["credential"]["credential"]["credential_type"] = {{"Other", 7}};
  odd["signer"]["signature_scheme"] = {{"ED448", nullptr}};
  odd["extra"] = {1, 2, 3};
  c.add(engine::reference::write(odd));
}

// Lines for the two JSON readers: the conversation's requests, states, and
// text at the edges of every reading rule.
void json_lines(const fs::path& root, const GroupFixture& f) {
  Corpus c(root, "json_differential");
  for (const auto& line : f.driver.lines()) c.add(line);
  for (const Device* d : {&f.alice, &f.bob}) {
    c.add(engine::reference::write(d->state));
    std::string pretty = d->state.dump(1);  // whitespace between all tokens
    c.add(pretty);
  }
  // The NUL is held in a std::string, since text built from a string literal would end at it.
  const std::string nul(1, '\0');
  // Cases at the edge of each reading rule: NUL bytes inside and around a line, escapes, raw
  // non-ASCII byte sequences, integers on both sides of the 64-bit limits, doubles near the
  // largest finite value and below the smallest, number forms JSON forbids, duplicate keys (one
  // spelled with an escape), a state key written with an escape, deep and unclosed nesting, and
  // bytes or whitespace around the object.
  for (const std::string& line : {
           std::string("{\"op\":\"device.new\",\"identity\":\"a\"}") + nul + "{\"x\"", "{}" + nul, nul + "{}",
           std::string("[\"\\u0000\",\"\\ud83d\\ude00\",\"\\uDBFF\\uDFFF\",\"\\/\\b\\f\\n\\r\\t\"]"),
           std::string("[\"\\ud800\",1]"), std::string("[\"\\udc00\"]"), std::string("[\"\xed\xa0\x80\"]"),
           std::string("[\"\xf4\x8f\xbf\xbf\",\"\xf4\x90\x80\x80\"]"), std::string("[\"\xc2\x80\xdf\xbf\xe0\xa0\x80\"]"),
           std::string("[0,-0,-0.0,1e-400,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809]"),
           std::string("[1.7976931348623157e308,1.7976931348623158e308,1.7976931348623159e308,1e309,0e99999]"),
           std::string("[0.1e1,1E+2,1e-2,123456789012345678901234567890e-300,4.9e-324,2.4e-324]"),
           std::string("[01,1.,.1,+1,-,1e,1e+]"),
           std::string("{\"a\":1,\"a\":[2],\"\\u0061\":{\"b\":null,\"b\":true}}"),
           std::string("{\"op\":\"x\",\"st\\u0061te\":[1,[[{\"Basic\":null},[[1]]],[[[1]]]],[[2],[3],\"ED25519\"],"
                       "[[\"\\u0041A==\",\"AA\\u003d=\"]]]}"),
           std::string(127, '[') + std::string(127, ']'), std::string(128, '{'),
           std::string("\xef\xbb\xbf{}"), std::string(" \t\r\n{}\r\n"), std::string("{}\f"),
       }) {
    c.add(line);
  }
}

void records(const fs::path& root, const GroupFixture& f) {
  Corpus c(root, "store_records");
  // Copies every record and sorts them by key, so the seed numbering does not depend on the
  // store's iteration order. Each seed is the store selector (0 for bob's store, 1 for the join
  // store), then the record's sorted position cast to one byte, then the value; keys are not
  // written.
  auto add_store = [&](std::uint8_t which, const mls::Store& store) {
    std::vector<std::pair<mls::Bytes, mls::Bytes>> sorted;
    store.for_each([&](mls::BytesView k, mls::BytesView v) { sorted.emplace_back(mls::Bytes(k.begin(), k.end()), mls::Bytes(v.begin(), v.end())); });
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      mls::Bytes data{which, static_cast<std::uint8_t>(i)};
      data.insert(data.end(), sorted[i].second.begin(), sorted[i].second.end());
      c.add(data);
    }
  };
  add_store(0, engine::fuzz::store_of(f.bob.state));
  add_store(1, engine::fuzz::join_store(f));
}

void receive_scripts(const fs::path& root, const GroupFixture& f) {
  Corpus c(root, "group_receive");
  // n fits in one byte; (i + 1) % n pairs each message with the next, and the last with the first.
  const auto n = static_cast<std::uint8_t>(f.messages.size());
  for (std::uint8_t i = 0; i < n; ++i) {
    // Each script starts with a kind byte and an index: kinds 0 and 1 index messages, and kind 2
    // indexes Welcomes.
    c.add(mls::Bytes{0, i, 0});
    c.add(mls::Bytes{0, i, 0, 1, 0, 40, 0x80});  // one bit flipped
    c.add(mls::Bytes{1, i, static_cast<std::uint8_t>((i + 1) % n)});
    c.add(mls::Bytes{1, i, i});  // replay
  }
  for (std::uint8_t k = 0; k < f.welcomes.size(); ++k) {
    c.add(mls::Bytes{2, k, 0});
    c.add(mls::Bytes{2, k, 0, 4, 1, 0, 0});  // truncated
  }
  // Kind 3 carries whole message bytes after the kind byte: an application message and a Welcome.
  c.add(3, at(f, Sent::alice_hello));
  c.add(3, f.welcomes[0]);
}

// The contents of the fixture's messages, as bob decrypts them, and
// hand-made contents of every type.
void framed_contents(const fs::path& root, const GroupFixture& f, std::vector<mls::Bytes>& vector_contents) {
  Corpus c(root, "signed_content");
  const mls::Store store = engine::fuzz::store_of(f.bob.state);
  // bob's group is loaded again from the same store for every message, so each message is opened
  // against the same stored state.
  for (std::size_t i = 0; i < f.messages.size(); ++i) {
    auto loaded = mls::group::load_group(store, mls::to_bytes(f.group_id));
    require(loaded.ok() && loaded->has_value(), "bob's group loads");
    mls::group::Group& g = **loaded;
    namespace internals = mls::group::testing;
    // std::get throws unless the decoded message is a PrivateMessage, so every fixture message
    // must be one.
    auto message = mls::decode_mls_message(f.messages[i]);
    const auto& priv = std::get<mls::PrivateMessage>(message->content);
    // Opens the message with bob's group context, secret tree and sender data secret, looking up
    // the sender's signature key by leaf in bob's tree.
    auto opened = mls::framing::unprotect_private(priv, internals::context(g), internals::secret_tree(g),
                                                  internals::sender_data_secret(g),
                                                  [&g](mls::tree::LeafIndex leaf) -> mls::Result<mls::Bytes> {
                                                    return internals::tree(g).leaf(leaf)->signature_key;
                                                  });
    require(opened.ok(), "bob opens a fixture message");
    c.add(0, mls::encode(opened->content));
  }

  // Fields shared by the hand-made contents: bob's group id, epoch 1, and the fixture context as
  // authenticated data. add copies them and sets the body; every seed of this target carries
  // selector 0.
  mls::FramedContent base;
  base.group_id = mls::to_bytes(f.group_id);
  base.epoch = 1;
  base.authenticated_data = mls::to_bytes(f.context);
  auto add = [&](mls::ContentBody body) {
    mls::FramedContent content = base;
    content.content = std::move(body);
    c.add(0, mls::encode(content));
  };
  add(mls::ApplicationData{mls::to_bytes("seed")});
  std::vector<mls::Proposal> proposals = {
      mls::Proposal{mls::RemoveProposal{mls::tree::LeafIndex{2}}},
      mls::Proposal{mls::PreSharedKeyProposal{mls::PreSharedKeyID{mls::PskType::external, mls::to_bytes("psk"), {}, {}, 0, mls::Bytes(32, 7)}}},
      mls::Proposal{mls::ReInitProposal{mls::to_bytes("next"), mls::kProtocolVersionMls10, 1, {}}},
      mls::Proposal{mls::ExternalInitProposal{mls::Bytes(32, 9)}},
      mls::Proposal{mls::GroupContextExtensionsProposal{{mls::Extension{0xff00, mls::to_bytes("x")}}}},
  };
  // A real key package, for an Add that passes its own checks.
  engine::fuzz::Driver d;
  // A fresh driver and device make frank's key package, so the Add proposal carries one that
  // decodes.
  Device frank = engine::fuzz::new_device(d, "frank");
  auto kp = mls::decode_key_package(engine::fuzz::bytes_of_base64(d.call(frank, {{"op", "device.key_package"}})["key_package"]));
  proposals.push_back(mls::Proposal{mls::AddProposal{*kp}});
  // Each proposal appears alone and inside a commit that holds it by value with no path.
  for (const auto& p : proposals) {
    add(p);
    add(mls::Commit{{mls::ProposalOrRef{p}}, std::nullopt});
  }
  // A commit with no proposals, and one holding a 32-byte reference instead of a proposal.
  add(mls::Commit{{}, std::nullopt});
  add(mls::Commit{{mls::ProposalOrRef{mls::ProposalRef(32, 1)}}, std::nullopt});
  // The contents of the test vectors' PublicMessages, which decode_seeds collected.
  for (const auto& content : vector_contents) c.add(0, content);
}

// Proposal lists for a member to commit; an Add with a one-byte signature
// stands for dave's or erin's key package.
void commit_lists(const fs::path& root) {
  Corpus c(root, "group_commit");
  // Only the signature of this key package is set, to the one byte given; every other field keeps
  // its default.
  auto stand_in = [](std::uint8_t which) {
    mls::KeyPackage kp;
    kp.signature = {which};
    return mls::Proposal{mls::AddProposal{kp}};
  };
  const mls::Proposal remove_bob{mls::RemoveProposal{mls::tree::LeafIndex{1}}};
  const mls::Proposal remove_carol{mls::RemoveProposal{mls::tree::LeafIndex{2}}};
  const mls::Proposal remove_alice{mls::RemoveProposal{mls::tree::LeafIndex{0}}};
  const mls::Proposal extensions{mls::GroupContextExtensionsProposal{{mls::Extension{0xff00, mls::to_bytes("x")}}}};
  const mls::Proposal no_extensions{mls::GroupContextExtensionsProposal{}};
  const mls::Proposal psk{mls::PreSharedKeyProposal{
      mls::PreSharedKeyID{mls::PskType::external, mls::to_bytes("psk"), {}, {}, 0, mls::Bytes(32, 7)}}};
  const mls::Proposal reinit{mls::ReInitProposal{mls::to_bytes("next"), mls::kProtocolVersionMls10, 1, {}}};
  const struct {
    std::uint8_t committer;  // 0: alice, 1: carol
    std::vector<mls::Proposal> proposals;
  } lists[] = {
      {0, {stand_in(0)}},
      {0, {stand_in(1)}},
      {0, {stand_in(0), stand_in(1)}},
      {1, {stand_in(1)}},
      {0, {remove_carol}},
      {0, {remove_bob}},
      {1, {remove_alice}},
      {0, {stand_in(0), remove_carol}},
      {0, {no_extensions}},
      {0, {extensions}},
      {0, {psk}},
      {0, {reinit}},
      {0, {remove_carol, remove_carol}},
  };
  // Each seed is the committer byte followed by the encoded proposals back to back, with no count
  // or lengths between them.
  for (const auto& list : lists) {
    mls::Bytes data{list.committer};
    for (const auto& p : list.proposals) {
      const mls::Bytes encoded = mls::encode(p);
      data.insert(data.end(), encoded.begin(), encoded.end());
    }
    c.add(data);
  }
}

// GroupInfos of real groups that the forger made and the fixed joiner was
// added to, for forge_welcome to send.
void forged_group_infos(const fs::path& root, const GroupFixture& f) {
  Corpus c(root, "welcome_forge");
  const auto& keys = engine::fuzz::forge_keys();
  const mls::group::Signer forger{keys.forger.private_key.clone(), keys.forger.public_key};
  const std::uint64_t now = engine::now_seconds();
  auto extra = mls::decode_key_package(f.key_packages[0]);
  require(extra.ok(), "a fixture key package decodes");
  // Three orders of adding: forge_keys' key package alone, then with a fixture key package before
  // it, then after it.
  const std::vector<std::vector<mls::KeyPackage>> additions = {
      {keys.key_package}, {*extra, keys.key_package}, {keys.key_package, *extra}};
  for (std::size_t i = 0; i < additions.size(); ++i) {
    // Each order gets a store of its own and its own group id: forged-0, forged-1, forged-2.
    mls::Store store;
    auto group = mls::group::create_group_with_id(store, forger, mls::group::default_settings(now),
                                                  mls::to_bytes("forged-" + std::to_string(i)),
                                                  mls::Credential::basic(mls::to_bytes("forger")));
    require(group.ok(), "the forger's group");
    require(mls::group::commit_add_members(*group, forger, additions[i]).ok(), "the forger adds");
    require(mls::group::apply_own_commit(*group, store).ok(), "the forger's commit applies");
    namespace internals = mls::group::testing;
    // The GroupInfo holds the context after the commit, the ratchet tree as an extension, and the
    // forger's own leaf as signer; no signature is set here.
    mls::GroupInfo info;
    info.group_context = internals::context(*group);
    info.extensions.push_back(mls::make_extension(internals::tree(*group).to_nodes()));
    info.signer = internals::own_leaf(*group);
    const mls::Bytes encoded = mls::encode(info);
    // Each encoding is written five times: once under 0, and once under each of the four option
    // flags alone; flags are never combined.
    for (std::uint8_t options : {std::uint8_t{0}, engine::fuzz::kKeepTreeHash, engine::fuzz::kKeepTag,
                                 engine::fuzz::kKeepSignature, engine::fuzz::kWithPathSecret}) {
      c.add(options, encoded);
    }
  }
}

void decode_seeds(const fs::path& root, const GroupFixture& f, const fs::path& vectors,
                  std::vector<mls::Bytes>& vector_contents) {
  Corpus c(root, "mls_decode");
  // Each seed is the DecodeKind byte followed by the encoded structure.
  auto add = [&](DecodeKind kind, mls::BytesView data) { c.add(static_cast<std::uint8_t>(kind), data); };
  // Structures inside an MLSMessage get seeds of their own kinds too.
  auto add_message = [&](mls::BytesView data) {
    add(DecodeKind::mls_message, data);
    // A message that fails to decode only loses its nested seeds; the whole message was already
    // written.
    auto m = mls::decode_mls_message(data);
    if (!m.ok()) return;
    if (const auto* w = std::get_if<mls::Welcome>(&m->content)) {
      add(DecodeKind::welcome, mls::encode(*w));
      // Only the first encrypted group secrets of a Welcome is taken.
      if (!w->secrets.empty()) add(DecodeKind::encrypted_group_secrets, mls::encode(w->secrets[0]));
    } else if (const auto* gi = std::get_if<mls::GroupInfo>(&m->content)) {
      add(DecodeKind::group_info, mls::encode(*gi));
      add(DecodeKind::group_context, mls::encode(gi->group_context));
    } else if (const auto* kp = std::get_if<mls::KeyPackage>(&m->content)) {
      add(DecodeKind::key_package, mls::encode(*kp));
      add(DecodeKind::leaf_node, mls::encode(kp->leaf_node));
    } else if (const auto* pub = std::get_if<mls::PublicMessage>(&m->content)) {
      add(DecodeKind::public_message, mls::encode(*pub));
      add(DecodeKind::framed_content, mls::encode(pub->content));
      // The authenticated content is rebuilt from the public message's content and auth, with the
      // public wire format.
      add(DecodeKind::authenticated_content,
          mls::encode(mls::AuthenticatedContent{mls::WireFormat::mls_public_message, pub->content, pub->auth}));
      vector_contents.push_back(mls::encode(pub->content));
      if (const auto* commit = std::get_if<mls::Commit>(&pub->content.content)) {
        if (commit->path) add(DecodeKind::update_path, mls::encode(*commit->path));
      }
    } else if (const auto* priv = std::get_if<mls::PrivateMessage>(&m->content)) {
      add(DecodeKind::private_message, mls::encode(*priv));
    }
  };
  for (const auto& m : f.messages) add_message(m);
  for (const auto& w : f.welcomes) add_message(w);

  // bob's tree and context come from his loaded group; the sender data and application content are
  // built by hand.
  const mls::Store store = engine::fuzz::store_of(f.bob.state);
  auto loaded = mls::group::load_group(store, mls::to_bytes(f.group_id));
  require(loaded.ok() && loaded->has_value(), "bob's group loads");
  add(DecodeKind::ratchet_tree, mls::encode(mls::group::testing::tree(**loaded).to_nodes()));
  add(DecodeKind::group_context, mls::encode(mls::group::testing::context(**loaded)));
  add(DecodeKind::sender_data, mls::encode(mls::SenderData{mls::tree::LeafIndex{1}, 3, {1, 2, 3, 4}}));
  add(DecodeKind::application_content, mls::encode(mls::PrivateMessageContent{mls::ApplicationData{mls::to_bytes("hi")}, {mls::Bytes(64, 1), {}}, 3}));

  std::ifstream in(vectors / "messages.json");
  // With no readable messages.json, only the built-in seeds are written. Parsing without
  // exceptions turns bad JSON into a value that is not an array.
  if (!in) return;
  const Json all = Json::parse(in, nullptr, false);
  if (!all.is_array()) return;
  const std::pair<const char*, DecodeKind> fields[] = {
      {"mls_welcome", DecodeKind::mls_message},
      {"mls_group_info", DecodeKind::mls_message},
      {"mls_key_package", DecodeKind::mls_message},
      {"public_message_application", DecodeKind::mls_message},
      {"public_message_proposal", DecodeKind::mls_message},
      {"public_message_commit", DecodeKind::mls_message},
      {"private_message", DecodeKind::mls_message},
      {"ratchet_tree", DecodeKind::ratchet_tree},
      {"group_secrets", DecodeKind::group_secrets},
      {"add_proposal", DecodeKind::add_proposal},
      {"update_proposal", DecodeKind::update_proposal},
      {"remove_proposal", DecodeKind::remove_proposal},
      {"pre_shared_key_proposal", DecodeKind::psk_proposal},
      {"re_init_proposal", DecodeKind::reinit_proposal},
      {"external_init_proposal", DecodeKind::external_init_proposal},
      {"group_context_extensions_proposal", DecodeKind::group_context_extensions_proposal},
      {"commit", DecodeKind::commit},
  };
  // The vectors are many random instances of the same structures; a few
  // of them cover the shapes.
  const std::size_t take = std::min<std::size_t>(all.size(), 12);
  for (std::size_t i = 0; i < take; ++i) {
    for (const auto& [name, kind] : fields) {
      // Fields an entry lacks are skipped. Each hex string is decoded and then either expanded
      // through add_message or written under its kind.
      if (!all[i].contains(name)) continue;
      const mls::Bytes data = mls::from_hex(all[i][name].get<std::string>());
      if (kind == DecodeKind::mls_message) {
        add_message(data);
      } else {
        add(kind, data);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output folder> [<MLS test vector folder>]\n", argv[0]);
    return 2;
  }
  const fs::path root(argv[1]);
  const fs::path vectors = argc > 2 ? fs::path(argv[2]) : fs::path();
  GroupFixture f = engine::fuzz::make_group_fixture();
  std::vector<mls::Bytes> vector_contents;
  // decode_seeds fills vector_contents, so it must run before framed_contents, which writes them
  // out.
  decode_seeds(root, f, vectors, vector_contents);
  framed_contents(root, f, vector_contents);
  receive_scripts(root, f);
  commit_lists(root);
  forged_group_infos(root, f);
  records(root, f);
  // alice's and dave's states are copied before converse can change the fixture's devices, so
  // states() writes them as they were before the extra requests.
  const std::vector<Json> earlier = {f.alice.state, f.dave.state};
  converse(f);
  states(root, f, earlier);
  // request_lines and json_lines run after converse, so the driver's lines include its requests.
  request_lines(root, f);
  json_lines(root, f);
  return 0;
}
