#pragma once

// Where the tests' fixtures are. An absolute path set by the build, not one
// derived from __FILE__, which a compiler cache may make relative to the build
// folder while tests run from another one.

#include <filesystem>
#include <string>

namespace quenby::testing {

inline std::filesystem::path testsFolder() { return QUENBY_TESTS_DIR; }
inline std::filesystem::path fixturesFolder() { return testsFolder() / "fixtures"; }
// A file or folder of the fixtures.
inline std::filesystem::path fixture(const std::string& name) { return fixturesFolder() / name; }

}  // namespace quenby::testing
