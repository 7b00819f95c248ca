#pragma once

// The fake agent programs of tests/fixtures/agents2 and what they recorded.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuenbyCore/agents/LocalAgentError.h"
#include "support/TempDir.h"
#include "support/SourcePath.h"

namespace quenby::testing {

inline std::filesystem::path agentFixture(const std::string& name) {
    return quenby::testing::fixturesFolder() / "agents2" / name;
}

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::vector<std::string> readLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(readText(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Points the fixtures' records into a temporary folder and sets their answer.
struct FakeAgentRun {
    TempDir dir;
    std::filesystem::path record = dir / "run";
    ScopedEnv recordEnv{"QUENBY_FAKE_RECORD", record.string()};

    std::vector<std::string> argv() const { return readLines(record.string() + ".argv"); }
    std::string standardInput() const { return readText(record.string() + ".stdin"); }
    std::string workingFolder() const {
        auto lines = readLines(record.string() + ".cwd");
        return lines.empty() ? std::string() : lines.front();
    }
    bool ran() const { return std::filesystem::exists(record.string() + ".argv"); }
};

// The LocalAgentError `f` throws; the test fails when it throws none.
template <class F>
LocalAgentError localAgentError(F&& f) {
    try {
        f();
    } catch (const LocalAgentError& e) {
        return e;
    }
    ADD_FAILURE() << "no LocalAgentError";
    return LocalAgentError::emptyResponse();
}

}  // namespace quenby::testing
