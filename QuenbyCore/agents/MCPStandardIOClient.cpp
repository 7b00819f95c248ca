#include "QuenbyCore/agents/MCPStandardIOClient.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "QuenbyCore/agents/AgentFailureDiagnostics.h"
#include "QuenbyCore/agents/LocalAgentError.h"
#include "QuenbyCore/agents/LocalAgentInstallation.h"
#include "QuenbyCore/agents/ProcessRunner.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace {

using SteadyClock = ChildProcess::Clock;

std::string withoutPrompt(const std::string& prompt, std::string message) {
    if (prompt.empty()) return message;
    return AgentFailureDiagnostics::removingRequest(prompt, message);
}

constexpr const char* kPreferredMembers[] = {"data", "result", "assistant", "session"};

bool isPreferredMember(const std::string& name) {
    for (const char* preferred : kPreferredMembers)
        if (name == preferred) return true;
    return false;
}

// Depth first: an object's own keys, then its preferred members, then its
// other members. A preferred member already searched is not searched again
// with the rest: the answer is the same, and each value is visited once, so
// the time stays linear whatever the nesting (the recursion is bounded by the
// parse's nesting limit).
std::optional<std::string> findPreferredText(const Json& value, const std::vector<std::string>& keys) {
    if (value.is_object()) {
        for (const auto& key : keys) {
            auto it = value.find(key);
            if (it != value.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
                return it->get<std::string>();
        }
        for (const char* nested : kPreferredMembers) {
            auto it = value.find(nested);
            if (it == value.end()) continue;
            if (auto found = findPreferredText(*it, keys)) return found;
        }
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isPreferredMember(it.key())) continue;
            if (auto found = findPreferredText(*it, keys)) return found;
        }
        return std::nullopt;
    }
    if (value.is_array()) {
        for (const auto& item : value) {
            if (auto found = findPreferredText(item, keys)) return found;
        }
    }
    return std::nullopt;
}

// One exchange's outcome: a response or an error.
struct Outcome {
    std::optional<LocalAgentResponse> response;
    std::exception_ptr error;
};

template <class E>
Outcome failure(E error) {
    return Outcome{std::nullopt, std::make_exception_ptr(std::move(error))};
}

struct CallContext {
    const std::string& prompt;
    const std::string& providerID;
    SteadyClock::time_point startedAt;
    const std::string& standardError;
};

bool isJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether a line that does not parse still shows itself as the reply to the
// call: an object whose first top-level "id" is the number 2, ahead of what
// spoils it (nesting past the limit, a cut, a stray byte). Only the top level
// is looked at, in one pass without a parse, so a notification, a log line or
// a nested "id" never counts.
bool showsReplyToCall(std::string_view line) {
    size_t i = 0;
    auto skipSpace = [&] {
        while (i < line.size() && isJSONSpace(line[i])) ++i;
    };
    skipSpace();
    if (i >= line.size() || line[i] != '{') return false;
    ++i;
    size_t depth = 1;  // 1: inside the top-level object
    while (i < line.size()) {
        const char c = line[i];
        if (c == '{' || c == '[') {
            ++depth;
            ++i;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return false;
            ++i;
        } else if (c == '"') {
            const size_t start = ++i;
            while (i < line.size() && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
            if (i >= line.size()) return false;
            const std::string_view text = line.substr(start, i - start);
            ++i;
            if (depth != 1) continue;
            skipSpace();
            if (i >= line.size() || line[i] != ':' || text != "id") continue;
            ++i;
            skipSpace();
            double id = 0;
            const auto [end, error] = std::from_chars(line.data() + i, line.data() + line.size(), id);
            if (error != std::errc() || id != 2) return false;
            i = static_cast<size_t>(end - line.data());
            skipSpace();
            return i >= line.size() || line[i] == ',' || line[i] == '}';
        } else {
            ++i;
        }
    }
    return false;
}

// A reply to id 2 decides the call, also one that cannot be read (the call
// would otherwise wait out its whole time-out); every other line is ignored.
std::optional<Outcome> handleResponseLine(const std::string& line, const CallContext& call) {
    const std::optional<Json> parsed = parseJSONIfWellFormed(line);
    if (!parsed) {
        if (!showsReplyToCall(line)) return std::nullopt;
        return failure(LocalAgentError::invalidMCPResponse("The reply to tools/call could not be read."));
    }
    if (!parsed->is_object()) return std::nullopt;
    const Json& message = *parsed;
    auto id = message.find("id");
    if (id == message.end() || !id->is_number() || id->get<double>() != 2) return std::nullopt;

    if (auto error = message.find("error"); error != message.end() && error->is_object()) {
        auto text = error->find("message");
        std::string detail = text != error->end() && text->is_string() ? text->get<std::string>() : error->dump();
        return failure(LocalAgentError::invalidMCPResponse(withoutPrompt(call.prompt, std::move(detail))));
    }
    auto result = message.find("result");
    if (result == message.end() || !result->is_object())
        return failure(LocalAgentError::invalidMCPResponse("Missing result for tools/call."));

    auto content = MCPStandardIOClient::contentText(*result);
    if (auto isError = result->find("isError"); isError != result->end() && *isError == true) {
        std::string detail = content && !content->empty() ? *content : std::string("Ostra command failed.");
        return failure(LocalAgentError::processFailed(1, withoutPrompt(call.prompt, std::move(detail))));
    }
    if (!content || content->empty()) return failure(LocalAgentError::emptyResponse());
    std::string answer = MCPStandardIOClient::unwrapCorvcliResponse(*content);
    if (answer.empty()) return failure(LocalAgentError::emptyResponse());

    LocalAgentResponse response;
    response.text = std::move(answer);
    response.duration = std::chrono::duration<double>(SteadyClock::now() - call.startedAt).count();
    response.providerID = call.providerID;
    std::string standardError =
        text::isValidUTF8(call.standardError) ? text::trimmed(call.standardError) : std::string();
    if (!standardError.empty()) response.standardError = std::move(standardError);
    return Outcome{std::move(response), nullptr};
}

}  // namespace

std::string MCPStandardIOClient::ostraCommand(const std::string& prompt, const std::optional<std::string>& model) {
    std::string command = "ostra chat --auto-session --no-stream --execution-mode fast";
    std::string trimmedModel = model ? text::trimmed(*model) : std::string();
    if (!trimmedModel.empty()) command += " --model " + LocalAgentInstallation::shellQuoted(trimmedModel);
    command += " --message " + LocalAgentInstallation::shellQuoted(prompt);
    return command;
}

std::string MCPStandardIOClient::requestLines(const std::string& prompt, const std::optional<std::string>& model) {
    Json initialize = {{"jsonrpc", "2.0"},
                       {"id", 1},
                       {"method", "initialize"},
                       {"params",
                        {{"protocolVersion", kProtocolVersion},
                         {"capabilities", Json::object()},
                         {"clientInfo", {{"name", "Quenby"}, {"version", "0.7.0"}}}}}};
    Json initialized = {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}, {"params", Json::object()}};
    Json call = {
        {"jsonrpc", "2.0"},
        {"id", 2},
        {"method", "tools/call"},
        {"params",
         {{"name", "run_command"}, {"arguments", {{"json", true}, {"command", ostraCommand(prompt, model)}}}}}};
    return encodeCompact(initialize) + "\n" + encodeCompact(initialized) + "\n" + encodeCompact(call) + "\n";
}

std::optional<std::string> MCPStandardIOClient::contentText(const Json& result) {
    if (!result.is_object()) return std::nullopt;
    auto content = result.find("content");
    if (content == result.end() || !content->is_array()) return std::nullopt;
    std::string joined;
    bool first = true;
    for (const auto& item : *content) {
        if (!item.is_object()) return std::nullopt;
        auto type = item.find("type");
        auto text = item.find("text");
        if (type == item.end() || *type != "text" || text == item.end() || !text->is_string()) continue;
        if (!first) joined += '\n';
        joined += text->get_ref<const std::string&>();
        first = false;
    }
    return text::trimmed(joined);
}

std::string MCPStandardIOClient::unwrapCorvcliResponse(const std::string& toolText) {
    const std::optional<Json> parsed = parseJSONIfWellFormed(toolText);
    if (!parsed || !(parsed->is_object() || parsed->is_array())) return text::trimmed(toolText);
    static const std::vector<std::string> keys = {"answer", "response", "output", "content", "text", "message"};
    if (auto found = findPreferredText(*parsed, keys)) return text::trimmed(*found);
    return text::trimmed(toolText);
}

LocalAgentResponse MCPStandardIOClient::callCorvcliOstra(const std::filesystem::path& executable,
                                                         const std::string& prompt, double timeout,
                                                         const std::string& providerID,
                                                         const std::optional<std::string>& model,
                                                         std::stop_token stopToken) {
    const auto startedAt = SteadyClock::now();
    std::string requests = requestLines(prompt, model);
    ChildProcessOptions options;
    options.arguments = {executable.string(), "mcp", "--allow-domains", "ostra"};
    options.environment = ProcessRunner::environmentEntries(
        ProcessRunner::resolvedEnvironment(executable, ProcessRunner::currentEnvironment()));
    options.maxOutputBytes = kMaxBufferedBytes;
    // Every way out ends the server's group: no corvcli outlives its prompt.
    ChildProcess server(options);
    server.setInput(std::move(requests), false);  // the input stays open until the exchange ends

    const CallContext context{prompt, providerID, startedAt, server.errorOutput()};
    std::optional<Outcome> outcome;
    auto takeLines = [&] {
        if (server.outputTruncated())
            outcome = failure(LocalAgentError::invalidMCPResponse("The reply exceeded the size limit."));
        std::string& lines = server.output();
        size_t start = 0;
        for (size_t nl; !outcome && (nl = lines.find('\n', start)) != std::string::npos; start = nl + 1) {
            std::string line = lines.substr(start, nl - start);
            if (!line.empty()) outcome = handleResponseLine(line, context);
        }
        lines.erase(0, start);
        return outcome.has_value();
    };
    auto finish = [&]() -> LocalAgentResponse {
        if (outcome->error) std::rethrow_exception(outcome->error);
        return std::move(*outcome->response);
    };

    // The write itself is bounded by the time-out too; the full time-out starts once it is done.
    const bool finiteTimeout = std::isfinite(timeout);
    std::optional<SteadyClock::time_point> deadline;
    if (finiteTimeout) deadline = SteadyClock::now() + ChildProcess::duration(timeout);
    bool requestsWritten = false;
    for (;;) {
        auto end = server.pump(deadline, stopToken,
                               [&] { return takeLines() || (!requestsWritten && server.inputWritten()); });
        if (outcome) return finish();
        switch (end) {
            case ChildProcess::PumpEnd::satisfied:
                requestsWritten = true;
                if (finiteTimeout) deadline = SteadyClock::now() + ChildProcess::duration(timeout);
                continue;
            case ChildProcess::PumpEnd::stopped:
                throw ProcessCancelled();
            case ChildProcess::PumpEnd::timedOut:
                throw LocalAgentError::timedOut(timeout);
            case ChildProcess::PumpEnd::finished:
                break;
        }
        // A reply written just before the exit still counts.
        if (takeLines()) return finish();
        const std::string& standardError = server.errorOutput();
        std::string diagnostic = text::isValidUTF8(standardError) ? standardError : std::string();
        throw LocalAgentError::processFailed(server.termination()->code,
                                             AgentFailureDiagnostics::commandFailure(diagnostic, prompt));
    }
}

}  // namespace quenby
