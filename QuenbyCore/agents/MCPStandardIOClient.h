#pragma once

// Asks corvcli, run as an MCP server over standard I/O, to run one Ostra chat
// command with a prompt: one corvcli process per prompt, three JSON-RPC 2.0
// lines in, and the reply to request 2 turned into the agent's response.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "QuenbyCore/agents/LocalAgentResponse.h"
#include "QuenbyCore/foundation/Json.h"

namespace quenby {

class MCPStandardIOClient {
public:
    MCPStandardIOClient() = delete;

    static constexpr const char* kProtocolVersion = "2025-03-26";
    // The most bytes of one unfinished output line or of standard error kept.
    static constexpr size_t kMaxBufferedBytes = 32u << 20;

    // Starts `executable` with "mcp --allow-domains ostra" in its own process
    // group (no shell, the resolved search path, inherited working folder, no
    // other descriptors), writes the initialize request, the initialized
    // notification and the tools/call of run_command, and waits for the reply
    // with id 2; other lines are ignored. A line that does not parse (nested
    // past the limit, cut short, not JSON) but shows "id":2 at the top level
    // of an object is that reply, unreadable. The time-out counts from the
    // moment the requests were written. However the exchange ends, the
    // server's group is ended (ChildProcess::endGroup: SIGTERM, then SIGKILL
    // once the server has exited or a second passed) before the call returns.
    //
    // Throws: the launch error (std::system_error); LocalAgentError::timedOut;
    // processFailed (exit before the reply, with the diagnosed standard error;
    // exit code 1 and the content text for a tool error); invalidMCPResponse (an
    // error reply, an unreadable reply, or no result object); emptyResponse;
    // ProcessCancelled on a stop request. Thread-safe; blocks the calling thread.
    static LocalAgentResponse callCorvcliOstra(const std::filesystem::path& executable, const std::string& prompt,
                                               double timeout, const std::string& providerID,
                                               const std::optional<std::string>& model,
                                               std::stop_token stopToken = {});

    // The run_command text: "ostra chat --auto-session --no-stream
    // --execution-mode fast [--model '<trimmed model>'] --message '<prompt>'",
    // both values single-quoted so a POSIX shell reads them back unchanged.
    static std::string ostraCommand(const std::string& prompt, const std::optional<std::string>& model);

    // The three request lines, each compact JSON followed by a line feed.
    // Throws EncodingError when they cannot be serialised.
    static std::string requestLines(const std::string& prompt, const std::optional<std::string>& model);

    // The "text" of every item of result.content whose type is "text", joined by
    // line feeds and trimmed; nullopt when content is not an array of objects.
    static std::optional<std::string> contentText(const Json& result);

    // The tool's text, unwrapped when it is JSON: the first non-empty "answer",
    // "response", "output", "content", "text" or "message" found depth first
    // (preferring data, result, assistant, session), trimmed; else the whole text trimmed.
    // Each value is looked at once: linear in the text, whatever its shape.
    static std::string unwrapCorvcliResponse(const std::string& text);
};

}  // namespace quenby
