#pragma once

// A sorted, de-duplicated copy of a list of 16-bit codes (extension, proposal
// and credential types, versions, cipher suites). Peers choose how long such
// lists are, so a check of one list against another must not scan one of
// them once per entry of the other.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mls {

class CodeSet {
 public:
  CodeSet() = default;
  explicit CodeSet(std::vector<std::uint16_t> codes) : codes_(std::move(codes)) {
    std::sort(codes_.begin(), codes_.end());
    codes_.erase(std::unique(codes_.begin(), codes_.end()), codes_.end());
  }

  bool contains(std::uint16_t code) const { return std::binary_search(codes_.begin(), codes_.end(), code); }
  bool contains_all(const CodeSet& wanted) const {
    return std::includes(codes_.begin(), codes_.end(), wanted.codes_.begin(), wanted.codes_.end());
  }
  bool empty() const { return codes_.empty(); }
  std::size_t size() const { return codes_.size(); }

 private:
  std::vector<std::uint16_t> codes_;
};

// True when `listed` names every code of `wanted`. A list shorter than
// `wanted` is refused before it is sorted.
inline bool lists_all(const std::vector<std::uint16_t>& listed, const CodeSet& wanted) {
  if (wanted.empty()) return true;
  if (listed.size() < wanted.size()) return false;
  return CodeSet(listed).contains_all(wanted);
}

}  // namespace mls
