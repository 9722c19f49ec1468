// Property test of the request loop: random sequences of valid requests of
// four devices, mixed with corrupted ones (missing and mistyped keys, cut
// base64, other devices' and stale states, damaged states, replayed
// ciphertexts, broken lines), all sent to one running engine. After every
// request: exactly one reply line of the engine's compact JSON, holding
// exactly "error" or exactly "result" and "state" with the operation's
// result keys; a failed request sent again gets the same reply; and a past
// request sent again later, with the state it carried then, gets the same
// answer as then (fresh keys and ciphertexts aside).

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "src/lib/base64.h"
#include "tests/invariant_engine_session.h"
#include "tests/reference_json.h"

namespace engine {
namespace {

using reference::Json;
using testing::RawSession;

// The exact key set a successful result must have per operation; send compares against it, and the
// test needs every operation here to succeed at least once, while at() throws for a succeeding op
// that is not listed.
const std::map<std::string, std::set<std::string>> kResultKeys = {
    {"device.new", {"signature_key"}},
    {"device.key_package", {"key_package"}},
    {"group.create", {"epoch", "members"}},
    {"group.add", {"commit", "epoch", "members", "welcome"}},
    {"group.add_many", {"commit", "epoch", "members", "welcome"}},
    {"group.remove", {"commit", "epoch", "members"}},
    {"group.join", {"epoch", "members"}},
    {"message.encrypt", {"ciphertext", "epoch", "members"}},
    {"message.process", {"kind", "plaintext", "sender_identity"}},
    {"commit.process", {"epoch", "kind", "members"}},
};

// A result without what fresh randomness makes.
Json repeatable(Json result) {
  // What is left compares across resends; for example a message.encrypt result keeps only epoch
  // and members.
  for (const char* key : {"ciphertext", "commit", "welcome", "key_package", "signature_key"}) result.erase(key);
  return result;
}

std::set<std::string> keys_of(const Json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

// A request line as sent, with its LF, and its parsed reply, kept for resend_past and broken_line.
struct Sent {
  std::string line;
  Json reply;
};

// One seed's run against one engine: it models what each device holds (state, groups, epochs,
// rosters) and pools key packages, welcomes and messages from successful valid replies, so later
// requests can be built to pass the engine's checks.
class RandomRun {
 public:
  static constexpr std::size_t kDevices = 4;

  explicit RandomRun(std::uint32_t seed) : rng_(seed) {}

  // A fatal assertion here only leaves start; the test loop stops on HasFatalFailure.
  void start() {
    ASSERT_TRUE(session_.started());
    for (std::size_t i = 0; i < kDevices; ++i) {
      devices_.emplace_back();
      devices_[i].identity = "device-" + std::to_string(i);
      const Json reply = send({{"op", "device.new"}, {"identity", devices_[i].identity}});
      ASSERT_TRUE(reply.contains("result"));
      devices_[i].state = reply["state"];
      devices_[i].signature_key = reply["result"]["signature_key"];
    }
  }

  void step() {
    // Out of 100: below 8 resends a past line, 8 to 13 (or below 8 with no history) sends a broken
    // line, 14 to 44 a corrupted planned request, the rest a valid one.
    const std::size_t roll = pick(100);
    if (roll < 8 && !history_.empty()) {
      resend_past();
      return;
    }
    if (roll < 14) {
      send_line(broken_line());
      return;
    }
    Planned planned = plan();
    if (roll < 45) {
      corrupt(planned.request);
      // Marking no device keeps learn from adopting a reply even when the corruption left the
      // request valid.
      planned.device = kDevices;  // its reply's state is not the device's next one
    }
    const Json reply = send(planned.request);
    if (planned.device < kDevices && reply.contains("result")) learn(planned, reply);
  }

  void end() {
    const auto ending = session_.finish();
    EXPECT_EQ(ending.more_out, "");
    EXPECT_EQ(ending.err, "");
    EXPECT_EQ(ending.exit_status, 0);
  }

  std::size_t successes() const { return successes_; }
  const std::set<std::string>& succeeded_ops() const { return succeeded_ops_; }
  const std::set<std::string>& errors() const { return errors_; }
  std::size_t failures() const { return failures_; }

 private:
  // past_states feeds the stale-state corruption; rosters holds each group's last members array,
  // used to pick whom to remove.
  struct Device {
    std::string identity;
    std::string signature_key;
    Json state;
    std::vector<Json> past_states;
    std::map<std::string, std::uint64_t> epochs;  // groups this device holds
    std::map<std::string, Json> rosters;
  };
  struct KeyPackage {
    std::size_t owner;
    std::string text;
  };
  struct Welcome {
    std::string group;
    std::string text;
    Json members;
    std::size_t joiner;
  };
  // epoch is the one a receiver must be at: for a commit the sender's epoch before it, for an
  // application message the sender's current epoch.
  struct Message {
    std::string group;
    std::uint64_t epoch;
    std::size_t sender;
    std::string text;
    std::string context;
    bool commit;
    Json members;
  };
  struct Planned {
    Json request;
    std::size_t device = kDevices;  // whose current state the request carries
  };

  // pick(0) gives 0, so any() needs a non-empty vector; every caller ensures one.
  std::size_t pick(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng_() % n); }
  template <class T>
  const T& any(const std::vector<T>& items) {
    return items[pick(items.size())];
  }

  // The checked reply of one line; a failure is sent again and must repeat.
  Json send_line(const std::string& line) {
    const std::string text = session_.exchange(line);
    Json reply = checked(text);
    if (reply.contains("error")) {
      ++failures_;
      // The repeat is neither counted nor put in history; its reply must match byte for byte.
      EXPECT_EQ(session_.exchange(line), text) << "a failed request answered differently the second time: " << line;
    } else {
      ++successes_;
    }
    return reply;
  }

  Json send(const Json& request) {
    // The reference writer gives the compact form, and the LF ends the line as exchange requires.
    const std::string line = reference::write(request) + "\n";
    Json reply = send_line(line);
    if (reply.contains("result")) {
      const std::string op = request["op"];
      EXPECT_EQ(keys_of(reply["result"]), kResultKeys.at(op)) << op;
      succeeded_ops_.insert(op);
    } else {
      errors_.insert(reply["error"].get<std::string>());
    }
    // Corrupted requests enter history too, so resends and broken lines can start from them;
    // broken lines, sent through send_line alone, do not.
    history_.push_back(Sent{line, reply});
    return reply;
  }

  Json checked(const std::string& text) {
    EXPECT_TRUE(!text.empty() && text.back() == '\n') << "reply without its LF: " << text;
    const std::string body = text.empty() ? text : text.substr(0, text.size() - 1);
    EXPECT_EQ(body.find('\n'), std::string::npos);
    auto reply = reference::parse_line(body);
    if (!reply || !reply->is_object()) {
      ADD_FAILURE() << "reply is not a JSON object: " << text;
      return Json::object({{"error", "unreadable"}});
    }
    // Writing the parsed reply back must give the same bytes, so any other spacing or key order
    // fails.
    EXPECT_EQ(reference::write(*reply), body) << "reply not in compact sorted form";
    // Exactly one string "error", or exactly two keys "result" and "state" that are both objects.
    const bool error = reply->size() == 1 && reply->contains("error") && (*reply)["error"].is_string();
    const bool success = reply->size() == 2 && reply->contains("result") && (*reply)["result"].is_object() &&
                         reply->contains("state") && (*reply)["state"].is_object();
    EXPECT_TRUE(error || success) << "reply of neither shape: " << body;
    return std::move(*reply);
  }

  void resend_past() {
    const Sent& past = any(history_);
    // The old line carries the state it had then, so the engine must answer it as before
    // regardless of what came since; this resend is not recorded.
    const std::string text = session_.exchange(past.line);
    const Json reply = checked(text);
    if (past.reply.contains("error")) {
      EXPECT_EQ(reply, past.reply) << "a past request answered differently: " << past.line;
    } else {
      // Fatal, since a past success turning into a failure leaves nothing to compare.
      ASSERT_TRUE(reply.contains("result")) << "a past success now fails: " << text;
      EXPECT_EQ(repeatable(reply["result"]), repeatable(past.reply["result"]));
    }
  }

  std::string broken_line() {
    std::string line = history_.empty() ? std::string("{}") : any(history_).line;
    line.pop_back();  // its LF
    // Three ways: cut to a random length (possibly empty, possibly unchanged), insert one random
    // byte, or replace everything with up to 39 printable ASCII bytes; the line may still be valid
    // JSON, which send_line accepts.
    switch (pick(3)) {
      case 0:
        line.resize(pick(line.size() + 1));
        break;
      case 1: {
        auto byte = static_cast<char>(pick(256));
        // A raw LF would split the line into two requests, so it becomes CR.
        if (byte == '\n') byte = '\r';
        line.insert(line.begin() + static_cast<std::ptrdiff_t>(pick(line.size() + 1)), byte);
        break;
      }
      default:
        line.assign(pick(40), ' ');
        for (char& c : line) c = static_cast<char>(0x20 + pick(0x5f));
        break;
    }
    return line + "\n";
  }

  // By default only devices holding at least one group; false gives every device.
  std::vector<std::size_t> holders(bool of_any_group = true) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < kDevices; ++i) {
      if (!of_any_group || !devices_[i].epochs.empty()) out.push_back(i);
    }
    return out;
  }

  // Records whose state the request carries, so learn knows which device to advance.
  Planned with_state(std::size_t device, Json request) {
    request["state"] = devices_[device].state;
    return Planned{std::move(request), device};
  }

  // Needs a device with at least one group, as any() on an empty list would read out of range.
  std::string group_of(std::size_t device) {
    std::vector<std::string> groups;
    for (const auto& [g, epoch] : devices_[device].epochs) groups.push_back(g);
    return any(groups);
  }

  // kind picks the operation: 0, or fewer than two pooled key packages, asks for a key package
  // (last resort one time in four); 1, or no device in a group, creates g0, g1 or g2; 2 adds; 3
  // joins; 4 encrypts; 5 to 7 process a message; 8 removes. Only key packages and creation use the
  // random device; the rest act for a random group holder.
  Planned plan() {
    const auto members = holders();
    const std::size_t kind = pick(9);
    const std::size_t device = pick(kDevices);
    if (kind == 0 || key_packages_.size() < 2) return with_state(device, {{"op", "device.key_package"}, {"last_resort", pick(4) == 0}});
    if (kind == 1 || members.empty()) {
      return with_state(device, {{"op", "group.create"}, {"group", "g" + std::to_string(pick(3))}});
    }
    const std::size_t member = any(members);
    const std::string group = group_of(member);
    switch (kind) {
      case 2: {
        // The key package may be the member's own or already used; the engine's reply decides.
        const KeyPackage& kp = any(key_packages_);
        const Device& owner = devices_[kp.owner];
        if (pick(2) == 0) {
          return with_state(member, {{"op", "group.add"},
                                     {"group", group},
                                     {"key_package", kp.text},
                                     {"approved_identity", owner.identity},
                                     {"approved_signature_key", owner.signature_key}});
        }
        Json devices = Json::array();
        devices.push_back({{"key_package", kp.text}, {"identity", owner.identity}, {"signature_key", owner.signature_key}});
        return with_state(member, {{"op", "group.add_many"}, {"group", group}, {"devices", devices}});
      }
      case 3:
        if (!welcomes_.empty()) {
          const Welcome& w = any(welcomes_);
          return with_state(w.joiner,
                            {{"op", "group.join"}, {"group", w.group}, {"welcome", w.text}, {"approved_members", w.members}});
        }
        break;
      case 4: {
        // Empty one time in four, else ctx-0, ctx-1 or ctx-2; the receiver must repeat it.
        const std::string context = pick(4) == 0 ? "" : "ctx-" + std::to_string(pick(3));
        return with_state(member, {{"op", "message.encrypt"},
                                   {"group", group},
                                   {"plaintext", std::string(pick(64), 'p')},
                                   {"context", context}});
      }
      case 5:
      case 6:
      case 7: {
        std::vector<const Message*> fitting;
        for (const auto& m : messages_) {
          const auto& epochs = devices_[member].epochs;
          auto it = epochs.find(m.group);
          // Fits when another device sent it and the member is now at that group's epoch the
          // message needs.
          if (m.sender != member && it != epochs.end() && it->second == m.epoch) fitting.push_back(&m);
        }
        if (fitting.empty()) break;
        const Message& m = *any(fitting);
        if (m.commit) {
          return with_state(member,
                            {{"op", "commit.process"}, {"group", m.group}, {"ciphertext", m.text}, {"approved_members", m.members}});
        }
        return with_state(member, {{"op", "message.process"}, {"group", m.group}, {"ciphertext", m.text}, {"context", m.context}});
      }
      default: {
        const Json& roster = devices_[member].rosters[group];
        // The roster is set with the epoch in learn, so this skips only an empty members list; the
        // chosen identity may be the member itself.
        if (roster.empty()) break;
        const Json& entry = roster[pick(roster.size())];
        return with_state(member, {{"op", "group.remove"}, {"group", group}, {"identity", entry["identity"]}});
      }
    }
    // Fallback when the chosen kind has nothing to act on, such as no welcome or no fitting
    // message.
    return with_state(device, {{"op", "device.key_package"}});
  }

  // Adopts the reply's state and remembers the old one, then feeds the pools: for example a device
  // at epoch 3 whose add gives epoch 4 stores its commit at epoch 3, for members still there, and
  // a welcome for the key package's owner.
  void learn(const Planned& planned, const Json& reply) {
    Device& d = devices_[planned.device];
    d.past_states.push_back(d.state);
    d.state = reply["state"];
    const Json& request = planned.request;
    const Json& result = reply["result"];
    const std::string op = request["op"];
    if (op == "device.key_package") {
      key_packages_.push_back(KeyPackage{planned.device, result["key_package"]});
      return;
    }
    // Results without an epoch, such as message.process, change only the state.
    if (!result.contains("epoch")) return;
    const std::string group = request["group"];
    // A group new to the device, as after group.create or group.join, starts from 0.
    const std::uint64_t before = d.epochs.count(group) ? d.epochs[group] : 0;
    d.epochs[group] = result["epoch"];
    d.rosters[group] = result["members"];
    if (result.contains("commit")) {
      messages_.push_back(Message{group, before, planned.device, result["commit"], "", true, result["members"]});
    }
    if (result.contains("ciphertext")) {
      messages_.push_back(Message{group, result["epoch"], planned.device, result["ciphertext"], request["context"], false, nullptr});
    }
    if (result.contains("welcome")) {
      // plan puts one device in group.add_many, so the first entry is the added one.
      const Json& added = op == "group.add" ? request : request["devices"][0];
      for (const auto& kp : key_packages_) {
        if (kp.text == added["key_package"]) welcomes_.push_back(Welcome{group, result["welcome"], result["members"], kp.owner});
      }
    }
  }

  // Picks one top-level key and one of eight corruptions: drop it, give it a non-string type, cut
  // its last character, swap one character, carry another device's current or past state, damage
  // the state, or mangle op; the state corruptions apply whichever key was picked.
  void corrupt(Json& request) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : request.items()) keys.push_back(key);
    const std::string key = any(keys);
    Json& value = request[key];
    switch (pick(8)) {
      case 0:
        request.erase(key);
        break;
      case 1: {
        const Json others[] = {nullptr, 7, -1, 1.5, true, Json::array(), Json::object(), Json::array({"x"})};
        value = others[pick(std::size(others))];
        break;
      }
      case 2:
        if (value.is_string() && !value.get<std::string>().empty()) value = value.get<std::string>().substr(0, value.get<std::string>().size() - 1);
        break;
      case 3:
        if (value.is_string() && !value.get<std::string>().empty()) {
          std::string text = value;
          text[pick(text.size())] = "A=/+- "[pick(6)];
          value = text;
        }
        break;
      case 4:
        // May pick the device the request belongs to, leaving it unchanged.
        request["state"] = devices_[pick(kDevices)].state;
        break;
      case 5: {
        const Device& d = devices_[pick(kDevices)];
        if (!d.past_states.empty()) request["state"] = any(d.past_states);
        break;
      }
      case 6:
        if (request.contains("state")) damage(request["state"]);
        break;
      default:
        // Appends a space or X, so op names nothing in kResultKeys.
        if (request.contains("op")) request["op"] = request["op"].get<std::string>() + (pick(2) ? " " : "X");
        break;
    }
  }

  // Each change keeps the state readable JSON so the engine's deeper checks must catch it: a
  // version of 2, no signer private key, a storage value that is not base64, a missing storage
  // entry, or one flipped bit.
  void damage(Json& state) {
    Json& storage = state["storage"];
    switch (pick(5)) {
      case 0:
        state["version"] = 2;
        break;
      case 1:
        state["signer"].erase("private");
        break;
      case 2:
        if (!storage.empty()) storage[pick(storage.size())][1] = "not base64";
        break;
      case 3:
        if (!storage.empty()) storage.erase(pick(storage.size()));
        break;
      default:
        if (!storage.empty()) {
          Json& pair = storage[pick(storage.size())];
          auto value = base64_decode(pair[1].get<std::string>());
          if (value && !value->empty()) {
            (*value)[pick(value->size())] ^= 0x01;
            pair[1] = base64_encode(*value);
          }
        }
        break;
    }
  }

  std::mt19937 rng_;
  RawSession session_;
  std::vector<Device> devices_;
  std::vector<KeyPackage> key_packages_;
  std::vector<Welcome> welcomes_;
  std::vector<Message> messages_;
  std::vector<Sent> history_;
  std::size_t successes_ = 0;
  std::size_t failures_ = 0;
  std::set<std::string> succeeded_ops_;
  std::set<std::string> errors_;
};

// Three seeds, 250 steps each, stopping early after a fatal failure; error texts and succeeded
// operations are pooled over all seeds.
TEST(InvariantRequests, RandomSequencesKeepTheProtocol) {
  std::set<std::string> succeeded;
  std::set<std::string> errors;
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomRun run(seed);
    run.start();
    for (int i = 0; i < 250 && !::testing::Test::HasFatalFailure(); ++i) run.step();
    run.end();
    // The sequences must reach the operations, not only their first checks.
    EXPECT_GT(run.successes(), 40u);
    EXPECT_GT(run.failures(), 40u);
    succeeded.insert(run.succeeded_ops().begin(), run.succeeded_ops().end());
    errors.insert(run.errors().begin(), run.errors().end());
  }
  // Corruptions must reach the checks behind the first ones.
  for (const char* text : {"MLS operation rejected", "Missing private state", "Missing group"}) {
    // Each text must appear as an error reply in at least one seed.
    EXPECT_TRUE(errors.count(text)) << text;
  }
  std::set<std::string> all;
  for (const auto& [op, keys] : kResultKeys) all.insert(op);
  EXPECT_EQ(succeeded, all) << "every operation succeeded at least once";
}

}  // namespace
}  // namespace engine
