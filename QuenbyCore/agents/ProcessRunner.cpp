#include "QuenbyCore/agents/ProcessRunner.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "QuenbyCore/agents/AgentSearchLocations.h"
#include "QuenbyCore/foundation/UnicodeText.h"

extern char** environ;

namespace quenby {

namespace {

using SteadyClock = ChildProcess::Clock;

// The kept bytes as text: a character split by the cap is cut so the rest
// still decodes; bytes that are not UTF-8 give no text.
std::string outputText(std::string bytes, bool truncated) {
    if (truncated) {
        size_t end = bytes.size();
        size_t lead = end;
        while (lead > 0 && end - lead < 4 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80) --lead;
        if (lead > 0 && text::decodeCodePoint(bytes, lead - 1).cutOff) bytes.resize(lead - 1);
    }
    return text::isValidUTF8(bytes) ? std::move(bytes) : std::string();
}

std::string wholeSeconds(double seconds) {
    if (!std::isfinite(seconds)) return "0";
    return std::to_string(static_cast<long long>(std::clamp(seconds, -1e15, 1e15)));
}

}  // namespace

ProcessRunError ProcessRunError::timedOut(double seconds) {
    return ProcessRunError(Case::timedOut, "The process did not finish within " + wholeSeconds(seconds) + " seconds.",
                           seconds);
}

std::vector<std::string> ProcessRunner::environmentEntries(const ProcessEnvironment& environment) {
    std::vector<std::string> entries;
    entries.reserve(environment.size());
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    return entries;
}

ProcessEnvironment ProcessRunner::currentEnvironment() {
    ProcessEnvironment env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return env;
}

ProcessEnvironment ProcessRunner::resolvedEnvironment(const std::filesystem::path& executable,
                                                      ProcessEnvironment base) {
    std::vector<std::string> entries;
    entries.push_back(executable.parent_path().string());
    AgentSearchLocations locations{currentHomeDirectory(), {}, "/"};
    for (auto& folder : locations.standardFolders()) entries.push_back(std::move(folder));
    if (auto path = base.find("PATH"); path != base.end()) {
        std::string_view rest = path->second;
        for (;;) {
            auto colon = rest.find(':');
            entries.emplace_back(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    std::vector<std::string> kept;
    for (auto& entry : entries) {
        if (entry.empty() || std::find(kept.begin(), kept.end(), entry) != kept.end()) continue;
        kept.push_back(std::move(entry));
    }
    std::string joined;
    for (const auto& entry : kept) {
        if (!joined.empty()) joined += ':';
        joined += entry;
    }
    base["PATH"] = std::move(joined);
    return base;
}

ProcessResult ProcessRunner::run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                 const std::optional<std::string>& standardInput,
                                 const std::optional<std::filesystem::path>& currentDirectory,
                                 const std::optional<ProcessEnvironment>& environment, double timeout,
                                 std::stop_token stopToken, const ProcessRunLimits& limits) {
    ChildProcessOptions options;
    options.arguments.reserve(arguments.size() + 1);
    options.arguments.push_back(executable.string());
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment =
        environmentEntries(resolvedEnvironment(executable, environment ? *environment : currentEnvironment()));
    options.workingDirectory = currentDirectory;
    options.maxOutputBytes = limits.maxOutputBytes;

    const auto start = SteadyClock::now();
    ChildProcess child(options);  // every way out of here ends its group
    child.setInput(standardInput.value_or(std::string()), true);
    std::optional<SteadyClock::time_point> deadline;
    if (std::isfinite(timeout)) deadline = start + ChildProcess::duration(timeout);

    switch (child.pump(deadline, stopToken, {}, ChildProcess::duration(limits.descendantGraceSeconds))) {
        case ChildProcess::PumpEnd::timedOut:
            child.endGroup();
            throw ProcessRunError::timedOut(timeout);
        case ChildProcess::PumpEnd::stopped:
            child.endGroup();
            throw ProcessCancelled();
        case ChildProcess::PumpEnd::satisfied:
        case ChildProcess::PumpEnd::finished:
            break;
    }
    ProcessResult result;
    result.duration = std::chrono::duration<double>(SteadyClock::now() - start).count();
    // Descendants still holding the output pipes past their grace are ended; what was read is kept.
    result.termination = child.outputsEnded() ? child.reap() : child.endGroup();
    result.standardOutput = outputText(std::move(child.output()), child.outputTruncated());
    result.standardError = outputText(std::move(child.errorOutput()), child.errorOutputTruncated());
    return result;
}

}  // namespace quenby
