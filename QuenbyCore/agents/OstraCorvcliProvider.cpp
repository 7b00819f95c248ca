#include "QuenbyCore/agents/OstraCorvcliProvider.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

#include "QuenbyCore/agents/AgentProcess.h"
#include "QuenbyCore/agents/LocalAgentDiscovery.h"
#include "QuenbyCore/agents/LocalAgentError.h"
#include "QuenbyCore/agents/MCPStandardIOClient.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace {

void realSleep(double seconds, std::stop_token stopToken) {
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    cv.wait_for(lock, stopToken, std::chrono::duration<double>(seconds), [] { return false; });
}

// The executable was replaced under us (a self-update moving files around).
bool isExecutableReplacementError(const std::exception& error) {
    if (auto* system = dynamic_cast<const std::system_error*>(&error)) {
        if (system->code() == std::errc::no_such_file_or_directory) return true;
    }
    return text::lowercased(error.what()).find("no such file") != std::string::npos;
}

}  // namespace

OstraCorvcliProvider::OstraCorvcliProvider(LocalAgentConfiguration configuration, AgentSearchLocations locations,
                                           Waiting waiting)
    : configuration_(std::move(configuration)), locations_(std::move(locations)), waiting_(std::move(waiting)) {
    if (!waiting_.clock) waiting_.clock = &SystemClock::shared();
    if (!waiting_.sleep) waiting_.sleep = realSleep;
}

double OstraCorvcliProvider::promptTimeout() const {
    return std::max(configuration_.timeoutSeconds, kPromptTimeoutFloor);
}

std::optional<std::string> OstraCorvcliProvider::transientExecutable(std::stop_token stopToken) const {
    const Timestamp deadline = waiting_.clock->now().addingSeconds(waiting_.waitSeconds);
    const AgentSearchList list = locations_.forKind(LocalAgentKind::ostraMCP);
    const ProcessEnvironment environment = waiting_.environment ? *waiting_.environment : ProcessRunner::currentEnvironment();
    for (;;) {
        if (isExecutableFile(configuration_.executablePath)) return configuration_.executablePath;
        if (auto found = LocalAgentDiscovery::firstExecutable(list.names, list.knownPaths, environment)) return found;
        waiting_.sleep(waiting_.pollSeconds, stopToken);  // a sleep cut short by a stop request counts as done
        if (waiting_.clock->now() >= deadline || stopToken.stop_requested()) return std::nullopt;
    }
}

LocalAgentProbeResult OstraCorvcliProvider::probe(std::stop_token stopToken) const {
    auto executable = transientExecutable(stopToken);
    if (!executable) return {false, "corvcli was not found at " + configuration_.executablePath + "."};
    ProcessResult result;
    try {
        result = runAgentProcess(*executable, {"--json", "ostra", "chat", "--help"}, std::nullopt, std::nullopt,
                                 std::nullopt, std::min(configuration_.timeoutSeconds, kProbeTimeoutLimit),
                                 stopToken);
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
    if (result.exitCode() == 0 && result.standardOutput.find("--message") != std::string::npos)
        return {true, "corvcli Ostra chat is available. A real request still requires valid Corvana SSO and Ostra access."};
    std::string useful = text::trimmed(result.standardError);
    if (useful.empty()) useful = text::trimmed(result.standardOutput);
    return {false, std::move(useful)};
}

LocalAgentResponse OstraCorvcliProvider::complete(const std::string& prompt, std::stop_token stopToken) const {
    bool retried = false;
    for (;;) {
        auto executable = transientExecutable(stopToken);
        if (!executable) {
            if (retried || stopToken.stop_requested())
                throw LocalAgentError::unavailable("corvcli is temporarily unavailable, possibly during a local CLI update.");
            retried = true;
            continue;
        }
        try {
            return MCPStandardIOClient::callCorvcliOstra(*executable, prompt, promptTimeout(), configuration_.id,
                                                         configuration_.model, stopToken);
        } catch (const std::exception& e) {
            if (retried || !isExecutableReplacementError(e)) throw;
            retried = true;
        }
    }
}

}  // namespace quenby
