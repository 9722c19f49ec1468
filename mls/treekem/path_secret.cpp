/*
 * Derives count node key pairs by repeated derivation and keeps the secret that follows the last
 * one.
 */
#include "path_secret.h"

namespace mls::treekem {

Result<PathChain> derive_path_chain(Secret first, std::size_t count) {
  PathChain chain;
  chain.secrets.reserve(count);
  chain.key_pairs.reserve(count);
  Secret current = std::move(first);
  // For count 2 this stores s0 and s1 with their pairs and leaves s2 in next; for count 0, next is
  // first.
  for (std::size_t i = 0; i < count; ++i) {
    auto pair = node_key_pair(current);
    if (!pair) return pair.error();
    chain.key_pairs.push_back(std::move(*pair));
    Secret next = next_path_secret(current);
    chain.secrets.push_back(std::move(current));
    current = std::move(next);
  }
  chain.next = std::move(current);
  return chain;
}

}  // namespace mls::treekem
