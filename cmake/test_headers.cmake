# Test sources spend about half of their compile time parsing GoogleTest and
# nlohmann/json. One precompiled header of both, built once per build folder,
# is reused by the test binaries, which share the compiler flags it was built
# with (libraries instrumented for fuzzing do not, and parse the headers).
option(TAVORIN_TEST_PCH "Precompile the headers the tests share" ON)

if(TAVORIN_TEST_PCH)
  add_library(tavorin_test_headers OBJECT ${CMAKE_CURRENT_LIST_DIR}/test_headers.cpp)
  target_link_libraries(tavorin_test_headers PRIVATE GTest::gtest nlohmann_json::nlohmann_json)
  target_precompile_headers(tavorin_test_headers PRIVATE <gtest/gtest.h> <nlohmann/json.hpp>)
endif()

# Lets `target` reuse the shared precompiled header.
function(tavorin_test_headers target)
  if(TAVORIN_TEST_PCH)
    target_precompile_headers(${target} REUSE_FROM tavorin_test_headers)
    # The header is only valid where GoogleTest's configuration macros are
    # defined as when it was built, so every user takes its usage flags.
    target_link_libraries(${target} PRIVATE GTest::gtest)
  endif()
endfunction()
