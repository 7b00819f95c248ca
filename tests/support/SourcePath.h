#pragma once

// Where the tests' fixtures are. An absolute path set by the build, not one
// derived from __FILE__, which a compiler cache may make relative to the build
// folder while tests run from another one.

#include <filesystem>

namespace quenby::testing {

inline std::filesystem::path testsFolder() { return QUENBY_TESTS_DIR; }
inline std::filesystem::path fixturesFolder() { return testsFolder() / "fixtures"; }

}  // namespace quenby::testing
