#pragma once

// The most a decoded structure may hold. Each bound is what the structure can
// really carry in a group this implementation accepts (or, where the format
// has no such limit, far beyond what an honest peer sends), so no list of
// tiny wire elements can grow past it. The decode budget (codec.h) bounds
// the memory of everything together.

#include <cstddef>

namespace mls {

// A ratchet tree of at most 2^18 leaves: the state of a group that size could
// not be carried in a request line anyway.
inline constexpr std::size_t kMaxTreeLeaves = std::size_t{1} << 18;
inline constexpr std::size_t kMaxRatchetTreeNodes = 2 * kMaxTreeLeaves - 1;
// Levels above the leaves, so the longest filtered direct path.
inline constexpr std::size_t kMaxTreeDepth = 18;

// A LeafNode's whole encoding, credential and extensions included. Honest
// leaves are a few hundred bytes (a few kilobytes with certificates); every
// member keeps every leaf, so one oversized leaf would bloat every state.
inline constexpr std::size_t kMaxLeafNodeSize = std::size_t{64} << 10;

// Extension types are 16-bit and may appear once per list.
inline constexpr std::size_t kMaxExtensions = std::size_t{1} << 16;
// Each capability list names 16-bit values.
inline constexpr std::size_t kMaxCapabilityValues = std::size_t{1} << 16;
// Certificates of one X.509 chain; real chains have a handful.
inline constexpr std::size_t kMaxCertificateChain = 256;

// Proposals of one commit. A by-reference entry is a few bytes on the wire but
// hundreds in memory; 65,536 by-value Adds already exceed a request line.
inline constexpr std::size_t kMaxCommitProposals = std::size_t{1} << 16;
// Pre-shared keys of one commit or Welcome: one per proposal at most.
inline constexpr std::size_t kMaxPsks = kMaxCommitProposals;
// Newcomers one Welcome may address.
inline constexpr std::size_t kMaxWelcomeSecrets = std::size_t{1} << 16;

}  // namespace mls
