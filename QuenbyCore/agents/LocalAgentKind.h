#pragma once

// Which agent programs exist and how each is reached.

#include <array>
#include <optional>
#include <string_view>

#include "QuenbyCore/foundation/Json.h"

namespace quenby {

enum class LocalAgentKind { codexCLI, claudeCode, pellenCLI, ostraMCP, customCLI };

QUENBY_JSON_ENUM(LocalAgentKind, {{LocalAgentKind::codexCLI, "codex_cli"},
                                  {LocalAgentKind::claudeCode, "claude_code"},
                                  {LocalAgentKind::pellenCLI, "pellen_cli"},
                                  {LocalAgentKind::ostraMCP, "ostra_mcp"},
                                  {LocalAgentKind::customCLI, "custom_cli"}})

// Every kind, in declaration order.
inline constexpr std::array<LocalAgentKind, 5> kAllLocalAgentKinds = {
    LocalAgentKind::codexCLI, LocalAgentKind::claudeCode, LocalAgentKind::pellenCLI, LocalAgentKind::ostraMCP,
    LocalAgentKind::customCLI};

// The kinds that discovery looks for, in discovery order.
inline constexpr std::array<LocalAgentKind, 4> kDiscoverableLocalAgentKinds = {
    LocalAgentKind::codexCLI, LocalAgentKind::claudeCode, LocalAgentKind::pellenCLI, LocalAgentKind::ostraMCP};

// How the prompt reaches the program: its standard input, or MCP over standard I/O.
enum class LocalAgentTransport { standardInput, mcpStandardIO };

QUENBY_JSON_ENUM(LocalAgentTransport,
                 {{LocalAgentTransport::standardInput, "stdin"}, {LocalAgentTransport::mcpStandardIO, "mcp_stdio"}})

}  // namespace quenby
