#pragma once
// Names parameterised cases after their `name` field.

#include <gtest/gtest.h>

#include <string>

namespace tavorin::shell {

struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& caseInfo) const {
    return caseInfo.param.name;
  }
};

}  // namespace tavorin::shell
