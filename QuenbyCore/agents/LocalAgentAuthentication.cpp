#include "QuenbyCore/agents/LocalAgentAuthentication.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <system_error>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "QuenbyCore/agents/AgentProcess.h"
#include "QuenbyCore/agents/LocalAgentError.h"
#include "QuenbyCore/agents/LocalAgentInstallation.h"
#include "QuenbyCore/agents/LocalAgentProvider.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace {

using State = AgentConnectionState;

AgentConnectionStatus status(State state, std::string detail, Timestamp now) {
    return AgentConnectionStatus{state, std::move(detail), now, std::nullopt, std::nullopt};
}

using text::containsAny;

std::string toUTF8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// "YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM)"; nullopt otherwise.
std::optional<Timestamp> parseInternetDateTime(const std::string& value) {
    if (auto whole = parseISO8601(value)) return whole;
    if (value.size() < 21 || value[19] != '.') return std::nullopt;
    size_t end = 20;
    while (end < value.size() && value[end] >= '0' && value[end] <= '9') ++end;
    if (end == 20) return std::nullopt;
    auto base = parseISO8601(value.substr(0, 19) + value.substr(end));
    if (!base) return std::nullopt;
    std::string digits = value.substr(20, std::min<size_t>(end - 20, 6));
    digits.append(6 - digits.size(), '0');
    return Timestamp::fromMicroseconds(base->microseconds() + std::stoll(digits));
}

// Shown inside a single-quoted printf format: no quote may end it, and "%" and
// "\" must print as themselves.
std::string shownName(const std::string& displayName) {
    std::string out;
    for (char c : displayName) {
        if (c == '\'') out += "\xE2\x80\x99";  // ’
        else if (c == '%') out += "%%";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

bool isExecutable(const LocalAgentConfiguration& configuration) {
    return isExecutableFile(configuration.executablePath);
}

}  // namespace

AgentAuthenticationContract LocalAgentAuthentication::contract(LocalAgentKind kind) {
    switch (kind) {
        case LocalAgentKind::codexCLI:
            return {{"login", "status"},
                    {{"chatgpt", "使用 ChatGPT 账号", {"login"}},
                     {"device-code", "设备码登录（在网页输入）", {"login", "--device-auth"}}},
                    std::vector<std::string>{"logout"},
                    std::nullopt};
        case LocalAgentKind::claudeCode:
            return {{"auth", "status", "--text"},
                    {{"anthropic-account", "Anthropic 账号", {"auth", "login"}}},
                    std::vector<std::string>{"auth", "logout"},
                    std::nullopt};
        case LocalAgentKind::pellenCLI:
            return {{"login", "status"},
                    {{"corvana-sso", "Corvana SSO", {"login", "--sso"}},
                     {"corvana-device-code", "Corvana 设备码（在网页输入）", {"login", "--sso-device"}},
                     {"pellen-account", "Pellen 账号", {"login"}}},
                    std::vector<std::string>{"logout"},
                    std::nullopt};
        case LocalAgentKind::ostraMCP:
            return {{"--json", "auth", "status"},
                    {{"corvcloud-auth", "Corvcloud 账号", {"auth", "login"}}},
                    std::vector<std::string>{"--json", "auth", "logout"},
                    std::string("Ostra uses the shared corvcli identity. Signing out here clears the local corvcli "
                                "authentication used by other Corvana developer tools too.")};
        case LocalAgentKind::customCLI:
            return {{"--version"}, {}, std::nullopt, std::nullopt};
    }
    return {};
}

std::string LocalAgentAuthentication::firstUseful(const std::string& first, const std::string& second) {
    std::string a = text::trimmed(first);
    if (!a.empty()) return a;
    return text::trimmed(second);
}

std::string LocalAgentAuthentication::singleLine(const std::string& value) {
    std::u32string all = text::toUTF32(value);
    auto isBreak = [](char32_t c) {
        return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
    };
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = start;
        while (end < all.size() && !isBreak(all[end])) ++end;
        std::string line = text::trimmed(text::toUTF8(std::u32string_view(all).substr(start, end - start)));
        if (!line.empty()) {
            if (text::characterCount(line) > 320) return text::characterPrefix(line, 317) + "…";
            return line;
        }
        start = end + 1;
    }
    return {};
}

bool LocalAgentAuthentication::containsHTTPStatus(int code, const std::string& value) {
    std::string pattern =
        R"(\b(?:http(?:/\d(?:\.\d)?)?(?:\s+(?:response|status|error)(?:\s+code)?)?|status(?:\s+code)?|status_code)["']?(?:\s*[:=]\s*|\s+))" +
        std::to_string(code) + R"((?![\w.-]))";
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, error));
    if (U_FAILURE(error)) return false;
    icu::UnicodeString subject = icu::UnicodeString::fromUTF8(value);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(subject, error));
    if (U_FAILURE(error)) return false;
    bool found = matcher->find(error);
    return U_SUCCESS(error) && found;
}

AgentConnectionStatus LocalAgentAuthentication::classifyFailure(const std::string& message, Timestamp now) {
    const std::string lower = text::lowercased(message);
    if (containsAny(lower, {"token expired", "token has expired", "expired token", "invalid refresh token",
                            "invalid_grant", "refresh token has already been used", "unauthorized"}) ||
        containsHTTPStatus(401, lower))
        return status(State::expired,
                      "The provider rejected the current credential as expired or unauthorized. Sign in again, then "
                      "Verify.",
                      now);
    if (containsAny(lower, {"permission denied", "access denied", "forbidden", "no access", "insufficient permission",
                            "permission required"}) ||
        containsHTTPStatus(403, lower))
        return status(State::permissionRequired,
                      "The account is signed in but lacks access to this provider. Request access or choose another "
                      "provider.",
                      now);
    if (containsAny(lower, {"not logged in", "please log in", "please login", "login required",
                            "authentication required", "not authenticated", "authenticated\":false",
                            "\"code\":\"auth_", "\"code\": \"auth_", "loggedin\":false", "loggedin\": false",
                            "logged in: false", "signed out"}))
        return status(State::signedOut, "The CLI is installed but no login is active. Sign in, then Verify.", now);
    if (containsAny(lower, {"timed out", "timeout", "network", "connection refused", "unable to connect",
                            "could not connect", "dns", "offline", "network is unreachable"}))
        return status(State::unreachable, "The provider could not be reached. Check the network, then retry.", now);
    std::string line = singleLine(message);
    return status(State::failed, line.empty() ? std::string("The connection check failed.") : line, now);
}

AgentConnectionStatus LocalAgentAuthentication::interpretCorvcliStatus(const std::string& standardOutput,
                                                                       Timestamp now) {
    const std::optional<Json> reply = parseJSONIfWellFormed(standardOutput);
    if (!reply || !reply->is_object() || !reply->contains("data") || !reply->at("data").is_object())
        return status(State::needsVerification,
                      "corvcli responded, but its authentication details could not be decoded. Run Verify to confirm "
                      "Ostra access.",
                      now);
    const Json& data = reply->at("data");
    auto authenticated = data.find("authenticated");
    if (data.empty() || authenticated == data.end() || !authenticated->is_boolean() || !authenticated->get<bool>())
        return status(State::signedOut, "Corvcloud Auth is not signed in.", now);
    std::optional<Timestamp> expiry;
    if (auto it = data.find("token_expires_at"); it != data.end() && it->is_string())
        expiry = parseInternetDateTime(it->get<std::string>());
    if (expiry && *expiry <= now) {
        auto result = status(State::expired, "The current Corvcloud Auth token has expired. Sign in again.", now);
        result.expiresAt = expiry;
        return result;
    }
    auto result =
        status(State::needsVerification, "Corvcloud Auth is ready. Run Verify to confirm this account can access Ostra.",
               now);
    result.expiresAt = expiry;
    const Json* node = &data;
    for (const char* key : {"corvcloud_auth", "identity", "username"}) {
        if (!node->is_object() || !node->contains(key)) {
            node = nullptr;
            break;
        }
        node = &(*node)[key];
    }
    if (node && node->is_string()) result.accountLabel = node->get<std::string>();
    return result;
}

AgentConnectionStatus LocalAgentAuthentication::interpretStatus(LocalAgentKind kind, const ProcessResult& result,
                                                                Timestamp now) {
    std::string useful = firstUseful(result.standardError, result.standardOutput);
    if (result.exitCode() != 0) return classifyFailure(useful, now);
    switch (kind) {
        case LocalAgentKind::ostraMCP:
            return interpretCorvcliStatus(result.standardOutput, now);
        case LocalAgentKind::customCLI:
            return status(State::needsVerification,
                          "The executable is available. Run Verify to confirm its stdin response contract.", now);
        default:
            break;
    }
    std::string lower = text::lowercased(useful);
    if (containsAny(lower, {"not logged in", "logged out"}))
        return status(State::signedOut, "The CLI is installed but no login is active.", now);
    if (!useful.empty())
        return status(State::needsVerification,
                      singleLine(useful) + " Run Verify to confirm token freshness and model access.", now);
    return status(State::needsVerification,
                  "A local login is present. Run Verify to confirm token freshness and model access.", now);
}

AgentConnectionStatus LocalAgentAuthentication::inspect(const LocalAgentConfiguration& configuration, Timestamp now,
                                                        std::stop_token stopToken) {
    if (!isExecutable(configuration)) {
        const std::string& path = configuration.executablePath;
        return status(State::notInstalled,
                      "Executable was not found at " + (path.empty() ? std::string("the discovered locations") : path) +
                          ".",
                      now);
    }
    try {
        ProcessResult result = runAgentProcess(configuration.executablePath,
                                                contract(configuration.kind).statusArguments, std::nullopt,
                                                std::nullopt, std::nullopt,
                                                std::min(configuration.timeoutSeconds, kStatusTimeoutLimit), stopToken);
        return interpretStatus(configuration.kind, result, now);
    } catch (const std::exception& e) {
        return classifyFailure(e.what(), now);
    }
}

AgentConnectionStatus LocalAgentAuthentication::verified(const LocalAgentResponse& response, Timestamp now) {
    if (text::trimmed(response.text) != syntheticMarker)
        return status(State::failed, "The model responded, but did not return the exact synthetic verification marker.",
                      now);
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale::getDefault(), error));
    std::string seconds;
    if (U_SUCCESS(error) && format) {
        format->setMinimumFractionDigits(1);
        format->setMaximumFractionDigits(1);
        icu::UnicodeString formatted;
        format->format(response.duration, formatted);
        seconds = toUTF8(formatted);
    } else {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.1f", response.duration);
        seconds = buffer;
    }
    return status(State::ready,
                  "Verified with a synthetic prompt containing no observed activity (" + seconds + "s).", now);
}

AgentConnectionStatus LocalAgentAuthentication::reconcileInspection(const AgentConnectionStatus& inspected,
                                                                    const LocalAgentConfiguration& configuration) {
    if (inspected.state != State::needsVerification || !configuration.lastVerifiedAt) return inspected;
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale::getDefault()));
    std::string when;
    if (format) {
        icu::UnicodeString formatted;
        format->format(static_cast<UDate>(configuration.lastVerifiedAt->microseconds()) / 1000.0, formatted);
        when = toUTF8(formatted);
    } else {
        when = formatISO8601(*configuration.lastVerifiedAt);
    }
    AgentConnectionStatus result = inspected;
    result.state = State::ready;
    result.detail = "The login is active and this Agent previously passed the live connection test at " + when + ".";
    return result;
}

bool LocalAgentAuthentication::invalidatesPersistedVerification(AgentConnectionState state) {
    return state == State::signedOut || state == State::expired || state == State::permissionRequired;
}

std::string LocalAgentAuthentication::makeLoginScript(const LocalAgentConfiguration& configuration,
                                                      const AgentLoginOption& option) {
    auto hasBreak = [](const std::string& s) { return s.find_first_of("\n\r") != std::string::npos; };
    if (hasBreak(configuration.executablePath) || std::any_of(option.arguments.begin(), option.arguments.end(), hasBreak))
        throw LocalAgentError::unsupportedConfiguration("Login commands cannot contain line breaks.");
    std::string command = LocalAgentInstallation::shellQuoted(configuration.executablePath);
    for (const auto& argument : option.arguments) command += " " + LocalAgentInstallation::shellQuoted(argument);
    const bool deviceFlow = option.id.find("device") != std::string::npos;
    const std::vector<std::string> lines = {
        "#!/bin/sh",
        "clear",
        "printf '\\nAmbrel · " + shownName(configuration.displayName) + "\\n'",
        "printf 'Complete the official CLI sign-in below. Ambrel never reads or stores the credential.\\n\\n'",
        deviceFlow ? "printf 'The terminal will show a one-time code and a sign-in URL. Enter that code on the web page, "
                     "not in Ambrel.\\n\\n'"
                   : "",
        command,
        "quenby_login_status=$?",
        "printf '\\n'",
        "if [ \"$quenby_login_status\" -eq 0 ]; then",
        "  printf 'The CLI login command completed. Return to Ambrel and click Complete Connection.\\n'",
        "else",
        "  printf 'Login exited with status %s. Review the message above, then retry from Ambrel.\\n' "
        "\"$quenby_login_status\"",
        "fi",
        "printf 'Press Return to close this window.'",
        "IFS= read -r quenby_login_reply",
        "exit \"$quenby_login_status\"",
    };
    std::string script;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) script += '\n';
        script += lines[i];
    }
    return script;
}

std::filesystem::path LocalAgentAuthentication::writeLoginScript(
    const LocalAgentConfiguration& configuration, const std::string& optionID,
    const std::optional<std::filesystem::path>& baseDirectory) {
    auto options = contract(configuration.kind).loginOptions;
    auto option = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.id == optionID; });
    if (option == options.end())
        throw LocalAgentError::unsupportedConfiguration("This login method is not available for " +
                                                        configuration.displayName + ".");
    std::string script = makeLoginScript(configuration, *option);
    const std::filesystem::path folder = baseDirectory ? *baseDirectory : paths::dataRoot() / "auth-flows";
    createPrivateDirectories(folder);
    const std::filesystem::path file =
        folder / ("login-" + LocalAgentInstallation::safeIdentifier(configuration.id) + ".sh");
    writeFileAtomically(file, script, 0700);
    if (::chmod(file.c_str(), 0700) != 0) throw std::system_error(errno, std::generic_category(), "chmod");
    return file;
}

std::filesystem::path LocalAgentAuthentication::openLoginScript(
    const LocalAgentConfiguration& configuration, const std::string& optionID, DesktopOpener& opener,
    const std::optional<std::filesystem::path>& baseDirectory) {
    auto file = writeLoginScript(configuration, optionID, baseDirectory);
    if (!opener.runInTerminal(file))
        throw LocalAgentError::unavailable("没有找到可用的终端程序，无法打开登录流程。");
    return file;
}

AgentConnectionStatus LocalAgentAuthentication::logout(const LocalAgentConfiguration& configuration, Timestamp now,
                                                       std::stop_token stopToken) {
    if (!isExecutable(configuration)) return status(State::notInstalled, "The executable is no longer available.", now);
    auto terms = contract(configuration.kind);
    if (!terms.logoutArguments)
        return status(State::failed, "This provider does not expose a managed sign-out command.", now);
    try {
        ProcessResult result = runAgentProcess(configuration.executablePath, *terms.logoutArguments, std::nullopt,
                                                std::nullopt, std::nullopt,
                                                std::min(configuration.timeoutSeconds, kLogoutTimeoutLimit), stopToken);
        if (result.exitCode() == 0)
            return status(State::signedOut, "Signed out using the provider's official CLI command.", now);
        return classifyFailure(firstUseful(result.standardError, result.standardOutput), now);
    } catch (const std::exception& e) {
        return classifyFailure(e.what(), now);
    }
}

}  // namespace quenby
