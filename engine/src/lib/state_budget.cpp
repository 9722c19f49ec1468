#include "src/lib/state_budget.h"

namespace engine {

namespace {

constexpr std::size_t base64_size(std::size_t n) { return (n + 2) / 3 * 4; }

// A byte written as a JSON integer and a comma: at most "255,".
constexpr std::size_t kMaxByteText = 4;
// Keys, brackets and enumeration texts around the byte arrays.
constexpr std::size_t kFixedText = 512;
// Two quotes per text, two brackets and two commas per pair.
constexpr std::size_t kPairText = 8;

}  // namespace

std::size_t state_text_size(const PrivateState& state, const mls::Store& store) {
  std::size_t size = kFixedText + kMaxByteText * (state.credential.content.size() +
                                                  state.credential.signature_key.size() +
                                                  state.signer.private_key.size() + state.signer.public_key.size());
  // A record still held as the text it came in is written back as that text.
  store.for_each_held([&size](mls::BytesView key, const mls::Store::Value& value) {
    size += base64_size(key.size()) + (value.is_encoded() ? value.text().size() : base64_size(value.bytes().size())) +
            kPairText;
  });
  return size;
}

bool fits_after_incoming(const PrivateState& state, const mls::Store& store) {
  return state_text_size(state, store) <= kMaxStateAfterIncoming;
}

std::size_t max_incoming_tree_size(const PrivateState& state, const mls::Store& store) {
  const std::size_t now = state_text_size(state, store);
  return now >= kMaxStateAfterIncoming ? 0 : (kMaxStateAfterIncoming - now) / 4 * 3;
}

}  // namespace engine
