#include "QuenbyCore/agents/ChildProcess.h"
#include "QuenbyCore/agents/MCPStandardIOClient.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "QuenbyCore/agents/AgentFailureDiagnostics.h"
#include "QuenbyCore/agents/LocalAgentError.h"
#include "QuenbyCore/agents/LocalAgentInstallation.h"
#include "QuenbyCore/agents/ProcessRunner.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace {

using namespace childprocess;

using SteadyClock = std::chrono::steady_clock;

SteadyClock::duration secondsDuration(double seconds) {
    return std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(std::clamp(seconds, -1.0, 1e9)));
}








// Reads what is available into `bytes` (at most `cap` kept); false at end of input.
bool drain(int fd, std::string& bytes, size_t cap, bool& overflow) {
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            size_t room = cap > bytes.size() ? cap - bytes.size() : 0;
            size_t take = std::min(room, static_cast<size_t>(n));
            bytes.append(chunk, take);
            if (take < static_cast<size_t>(n)) overflow = true;
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

int millisecondsUntil(SteadyClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count() + 1;
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

std::string withoutPrompt(const std::string& prompt, std::string message) {
    if (prompt.empty()) return message;
    return AgentFailureDiagnostics::removingRequest(prompt, message);
}

std::optional<std::string> findPreferredText(const Json& value, const std::vector<std::string>& keys) {
    if (value.is_object()) {
        for (const auto& key : keys) {
            auto it = value.find(key);
            if (it != value.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
                return it->get<std::string>();
        }
        for (const char* nested : {"data", "result", "assistant", "session"}) {
            auto it = value.find(nested);
            if (it == value.end()) continue;
            if (auto found = findPreferredText(*it, keys)) return found;
        }
        for (const auto& item : value) {
            if (auto found = findPreferredText(item, keys)) return found;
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

// A reply to id 2 decides the call; every other line is ignored.
std::optional<Outcome> handleResponseLine(const std::string& line, const CallContext& call) {
    Json message = Json::parse(line, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return std::nullopt;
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
    Json call = {{"jsonrpc", "2.0"},
                 {"id", 2},
                 {"method", "tools/call"},
                 {"params",
                  {{"name", "run_command"},
                   {"arguments", {{"json", true}, {"command", ostraCommand(prompt, model)}}}}}};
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
    Json parsed = Json::parse(toolText, nullptr, false);
    if (parsed.is_discarded() || !(parsed.is_object() || parsed.is_array())) return text::trimmed(toolText);
    static const std::vector<std::string> keys = {"answer", "response", "output", "content", "text", "message"};
    if (auto found = findPreferredText(parsed, keys)) return text::trimmed(*found);
    return text::trimmed(toolText);
}

LocalAgentResponse MCPStandardIOClient::callCorvcliOstra(const std::filesystem::path& executable,
                                                         const std::string& prompt, double timeout,
                                                         const std::string& providerID,
                                                         const std::optional<std::string>& model,
                                                         std::stop_token stopToken) {
    const auto startedAt = SteadyClock::now();
    const std::string requests = requestLines(prompt, model);
    ProcessEnvironment env = ProcessRunner::resolvedEnvironment(executable, ProcessRunner::currentEnvironment());

    const std::string program = executable.string();
    std::vector<std::string> argStorage = {program, "mcp", "--allow-domains", "ostra"};
    std::vector<std::string> envStorage;
    for (const auto& [name, value] : env) envStorage.push_back(name + "=" + value);
    SpawnedChild child = spawnInOwnGroup(argStorage, envStorage, std::nullopt);
    const pid_t pid = child.pid;

    // Every way out ends the server's group: no corvcli outlives its prompt.
    struct GroupGuard {
        pid_t pid;
        ~GroupGuard() {
            ::kill(-pid, SIGTERM);
            GroupReaper::shared().killLater(pid, SteadyClock::now() + secondsDuration(kKillDelaySeconds));
        }
    } groupGuard{pid};

    setNonBlocking(child.input.get());
    setNonBlocking(child.output.get());
    setNonBlocking(child.error.get());
    Fd processFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    Fd stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stopFd.open()) throw std::system_error(errno, std::generic_category(), "eventfd");
    std::stop_callback onStop(stopToken, [fd = stopFd.get()] {
        uint64_t one = 1;
        (void)!::write(fd, &one, sizeof one);
    });

    const bool finiteTimeout = std::isfinite(timeout);
    // The write itself is bounded by the time-out too; the full time-out starts once it is done.
    std::optional<SteadyClock::time_point> deadline;
    if (finiteTimeout) deadline = SteadyClock::now() + secondsDuration(timeout);
    size_t written = 0;
    bool requestsWritten = false;

    std::string lineBuffer, standardError;
    bool outOverflow = false, errOverflow = false;
    const CallContext context{prompt, providerID, startedAt, standardError};

    auto takeLines = [&]() -> std::optional<Outcome> {
        if (outOverflow) return failure(LocalAgentError::invalidMCPResponse("The reply exceeded the size limit."));
        size_t start = 0;
        std::optional<Outcome> outcome;
        for (size_t nl; !outcome && (nl = lineBuffer.find('\n', start)) != std::string::npos; start = nl + 1) {
            std::string line = lineBuffer.substr(start, nl - start);
            if (!line.empty()) outcome = handleResponseLine(line, context);
        }
        lineBuffer.erase(0, start);
        return outcome;
    };
    auto finish = [](Outcome outcome) -> LocalAgentResponse {
        if (outcome.error) std::rethrow_exception(outcome.error);
        return std::move(*outcome.response);
    };

    for (;;) {
        if (stopToken.stop_requested()) throw ProcessCancelled();
        if (deadline && SteadyClock::now() >= *deadline && !exitStatusIfExited(pid))
            throw LocalAgentError::timedOut(timeout);

        std::vector<pollfd> fds;
        auto watch = [&](int fd, short events) {
            if (fd >= 0) fds.push_back(pollfd{fd, events, 0});
        };
        if (!requestsWritten) watch(child.input.get(), POLLOUT);
        watch(child.output.get(), POLLIN);
        watch(child.error.get(), POLLIN);
        watch(processFd.get(), POLLIN);
        watch(stopFd.get(), POLLIN);
        int wait = deadline ? millisecondsUntil(*deadline) : -1;
        if (!processFd.open()) wait = wait < 0 ? 20 : std::min(wait, 20);  // no pidfd: look now and then

        int ready = ::poll(fds.data(), fds.size(), wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        bool exitSignalled = !processFd.open();
        for (const auto& p : fds) {
            if (p.revents == 0) continue;
            if (p.fd == child.input.get() && !requestsWritten) {
                ssize_t n = writeWithoutSigpipe(p.fd, requests.data() + written, requests.size() - written);
                if (n > 0) written += static_cast<size_t>(n);
                if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    // The server closed its input: it is ending, and its exit tells why.
                    if (errno != EPIPE) throw std::system_error(errno, std::generic_category(), "write requests");
                    child.input.reset();
                    requestsWritten = true;
                } else if (written == requests.size()) {
                    requestsWritten = true;  // the input stays open until the exchange ends
                    if (finiteTimeout) deadline = SteadyClock::now() + secondsDuration(timeout);
                }
            } else if (p.fd == child.output.get()) {
                if (!drain(p.fd, lineBuffer, kMaxBufferedBytes, outOverflow)) child.output.reset();
                // What the server wrote to standard error before its reply belongs to the response.
                if (child.error.open() && !drain(child.error.get(), standardError, kMaxBufferedBytes, errOverflow))
                    child.error.reset();
                if (auto outcome = takeLines()) return finish(std::move(*outcome));
            } else if (p.fd == child.error.get()) {
                if (!drain(p.fd, standardError, kMaxBufferedBytes, errOverflow)) child.error.reset();
            } else if (p.fd == processFd.get()) {
                exitSignalled = true;
            }
        }
        if (!exitSignalled) continue;
        auto status = exitStatusIfExited(pid);
        if (!status) continue;
        // A reply written just before the exit still counts.
        if (child.error.open()) drain(child.error.get(), standardError, kMaxBufferedBytes, errOverflow);
        if (child.output.open()) drain(child.output.get(), lineBuffer, kMaxBufferedBytes, outOverflow);
        if (auto outcome = takeLines()) return finish(std::move(*outcome));
        std::string diagnostic = text::isValidUTF8(standardError) ? standardError : std::string();
        throw LocalAgentError::processFailed(*status, AgentFailureDiagnostics::commandFailure(diagnostic, prompt));
    }
}

}  // namespace quenby
