#include "QuenbyCore/agents/CommandLineAgentProvider.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "QuenbyCore/agents/AgentFailureDiagnostics.h"
#include "QuenbyCore/agents/AgentProcess.h"
#include "QuenbyCore/agents/LocalAgentError.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

CommandLineAgentProvider::CommandLineAgentProvider(LocalAgentConfiguration configuration, Command command,
                                                   std::filesystem::path dataRoot)
    : configuration_(std::move(configuration)), command_(command), dataRoot_(std::move(dataRoot)) {}

std::vector<std::string> CommandLineAgentProvider::arguments(const std::filesystem::path& workspace) const {
    std::vector<std::string> args;
    std::string model = configuration_.model ? text::trimmed(*configuration_.model) : std::string();
    const auto& extra = configuration_.additionalArguments;
    switch (command_) {
        case Command::claude:
            args = {"--print", "--output-format", "text", "--no-session-persistence", "--disable-slash-commands",
                    "--tools", "", "--disallowedTools", "mcp__*", "--max-turns", "1"};
            if (!model.empty()) args.insert(args.end(), {"--model", model});
            args.insert(args.end(), extra.begin(), extra.end());
            break;
        case Command::codex:
        case Command::pellen:
            args = {"--sandbox", "read-only", "--ask-for-approval", "never", "-C", workspace.string()};
            if (!model.empty()) args.insert(args.end(), {"--model", model});
            args.insert(args.end(), {"exec", "--ephemeral", "--skip-git-repo-check", "--ignore-rules", "--color", "never"});
            args.insert(args.end(), extra.begin(), extra.end());
            args.push_back("-");
            break;
        case Command::custom:
            args = extra;
            break;
    }
    return args;
}

std::vector<std::string> CommandLineAgentProvider::probeArguments() const {
    switch (command_) {
        case Command::codex:
        case Command::pellen:
            return {"login", "status"};
        case Command::claude:
            return {"auth", "status", "--text"};
        case Command::custom:
            return {"--version"};
    }
    return {};
}

double CommandLineAgentProvider::promptTimeout() const {
    if (command_ == Command::custom) return configuration_.timeoutSeconds;
    return std::max(configuration_.timeoutSeconds, kPromptTimeoutFloor);
}

double CommandLineAgentProvider::probeTimeout() const {
    return std::min(configuration_.timeoutSeconds, kProbeTimeoutLimit);
}

LocalAgentResponse CommandLineAgentProvider::complete(const std::string& prompt, std::stop_token stopToken) const {
    const std::string& path = configuration_.executablePath;
    if (!isExecutableFile(path))
        throw LocalAgentError::unavailable(configuration_.displayName + " was not found at " + path + ".");
    const auto folder = workspace();
    createPrivateDirectories(folder);
    ProcessResult result =
        runAgentProcess(path, arguments(folder), prompt, folder, std::nullopt, promptTimeout(), stopToken);
    if (result.exitCode() != 0)
        throw LocalAgentError::processFailed(result.exitCode(),
                                             AgentFailureDiagnostics::commandFailure(result.standardError, prompt));
    std::string answer = text::trimmed(result.standardOutput);
    if (answer.empty()) throw LocalAgentError::emptyResponse();
    std::string standardError = text::trimmed(result.standardError);
    LocalAgentResponse response;
    response.text = std::move(answer);
    response.duration = result.duration;
    response.providerID = configuration_.id;
    if (!standardError.empty()) response.standardError = std::move(standardError);
    return response;
}

LocalAgentProbeResult CommandLineAgentProvider::probe(std::stop_token stopToken) const {
    const std::string& path = configuration_.executablePath;
    if (!isExecutableFile(path)) return {false, "Executable was not found at " + path + "."};
    ProcessResult result;
    try {
        result = runAgentProcess(path, probeArguments(), std::nullopt, std::nullopt, std::nullopt, probeTimeout(),
                                 stopToken);
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
    std::string useful = text::trimmed(result.standardOutput);
    if (useful.empty()) useful = text::trimmed(result.standardError);
    std::string message = useful.empty()
                              ? std::string("Executable is available. Use Synthetic Test to verify live authentication.")
                              : useful + "\nUse Synthetic Test to verify token freshness and a real model call.";
    return {result.exitCode() == 0, std::move(message)};
}

}  // namespace quenby
