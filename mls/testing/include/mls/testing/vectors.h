#pragma once

// Access to the official MLS test vectors, read from the folder beside the
// repository. On a developer's machine a test skips, saying why, when the
// folder is missing; under CI (CI=true) it fails, so a run that silently
// checked nothing cannot pass.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "mls/common/bytes.h"
#include "mls/tree/tree_math.h"

namespace mls::testing {

inline std::string vector_dir() {
#ifdef TAVORIN_VECTOR_DIR
  return TAVORIN_VECTOR_DIR;
#else
  return "../shared/mls-test-vectors";
#endif
}

inline std::optional<nlohmann::json> load_vectors(const std::string& file) {
  std::ifstream in(vector_dir() + "/" + file);
  if (!in) return std::nullopt;
  auto parsed = nlohmann::json::parse(in, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

inline bool vectors_required() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

inline Bytes hex(const nlohmann::json& value) {
  return from_hex(value.get<std::string>());
}

}  // namespace mls::testing

// Vector files give tree positions as bare numbers; these read them as the
// typed indices (found by `json::get` through argument-dependent lookup).
namespace mls::tree {
inline void from_json(const nlohmann::json& j, NodeIndex& x) { x = NodeIndex{j.get<std::uint32_t>()}; }
inline void from_json(const nlohmann::json& j, LeafIndex& i) { i = LeafIndex{j.get<std::uint32_t>()}; }
}  // namespace mls::tree

// Loads `file` into `var`, or skips the test (fails it under CI).
#define MLS_LOAD_VECTORS_OR_SKIP(var, file)                                                                    \
  auto var##_loaded = ::mls::testing::load_vectors(file);                                                      \
  if (!var##_loaded && ::mls::testing::vectors_required()) {                                                   \
    GTEST_FAIL() << "MLS test vectors not found under CI: " << ::mls::testing::vector_dir() << "/" << file;    \
  }                                                                                                            \
  if (!var##_loaded) GTEST_SKIP() << "MLS test vectors not found: " << ::mls::testing::vector_dir() << "/" << file; \
  const nlohmann::json& var = *var##_loaded
