#include "QuenbyApp/shell/diagnostics/DiagnosticRedactionRules.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::app::diagnostics {

namespace {

bool isASCIILetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isASCIIDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isSchemeCharacter(char c) {
    return isASCIILetter(c) || isASCIIDigit(c) || c == '+' || c == '-' || c == '.';
}

// Length of the scheme at the start of `text` (a letter, then scheme
// characters) when a ":" follows it; 0 otherwise.
size_t schemeLength(std::string_view text) {
    if (text.empty() || !isASCIILetter(text[0])) return 0;
    size_t n = 1;
    while (n < text.size() && isSchemeCharacter(text[n])) ++n;
    return n < text.size() && text[n] == ':' ? n : 0;
}

// Length of the "//" that opens an authority, also in its JSON-escaped form
// ("\/\/", as memory documents' front matter writes it); 0 without one.
size_t authorityMarkerLength(std::string_view text) {
    if (text.starts_with("//")) return 2;
    if (text.starts_with("\\/\\/")) return 4;
    return 0;
}

// Schemes whose addresses carry no "//" but still name a person or hold data.
bool isOpaqueAddressScheme(std::string_view scheme) {
    const std::string lower = text::asciiLowercased(scheme);
    return lower == "mailto" || lower == "tel" || lower == "sms" || lower == "data";
}

// Where an address in running text stops (the character is not part of it).
bool endsAddress(char32_t c) {
    if (c <= 0x20 || c == 0x7f) return true;
    if (c < 0x80) return c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
    return !text::isAlphanumeric(c);
}

char32_t firstCodePoint(std::string_view text) { return text::decodeCodePoint(text, 0).value; }

// End (exclusive) of the address that starts at `start` with a scheme of
// `scheme` characters; the address runs past "scheme:" at least.
size_t addressEnd(std::string_view text, size_t start, size_t scheme) {
    size_t at = start + scheme + 1;
    const size_t bodyStart = at;
    int depth = 0;
    while (at < text.size()) {
        const text::DecodedCodePoint decoded = text::decodeCodePoint(text, at);
        const char32_t c = decoded.value;
        if (endsAddress(c)) break;
        if (c == '(') ++depth;
        if (c == ')' && depth-- == 0) break;
        at += decoded.length;
    }
    // A sentence's mark right after an address belongs to the sentence, and
    // a backslash to the escaped quote that follows it.
    while (at > bodyStart && std::string_view(".,;:!?\\").find(text[at - 1]) != std::string_view::npos) --at;
    return at;
}

std::string normalisedKey(std::string_view key) {
    std::string out;
    for (char c : key)
        if (c != '_' && c != '-') out += c;
    return text::asciiLowercased(out);
}

// Option words of one argument, joined by a space.
std::string optionWords(std::string_view argument) {
    std::string out;
    size_t at = 0;
    while (at < argument.size()) {
        while (at < argument.size() && std::isspace(static_cast<unsigned char>(argument[at]))) ++at;
        size_t end = at;
        while (end < argument.size() && !std::isspace(static_cast<unsigned char>(argument[end]))) ++end;
        const std::string_view word = argument.substr(at, end - at);
        at = end;
        std::string kept;
        if (word == "--") {
            kept = "--";
        } else if (word.starts_with("--") && word.size() > 2 && isASCIILetter(word[2])) {
            kept = std::string(word.substr(0, word.find('=')));
        } else if (word.size() >= 2 && word[0] == '-' && isASCIILetter(word[1])) {
            // A short option may carry its value glued on ("-psecret"): its letter alone.
            kept = std::string(word.substr(0, 2));
        }
        if (kept.empty()) continue;
        if (!out.empty()) out += ' ';
        out += kept;
    }
    return out;
}

void redactTitle(Json& object, const char* key) {
    auto it = object.find(key);
    if (it != object.end() && it->is_string()) *it = redactedText(it->get_ref<const std::string&>());
}

void redactElement(std::optional<AccessibilityElementContext>& element) {
    if (!element) return;
    for (auto* field : {&element->title, &element->elementDescription, &element->value, &element->placeholder})
        if (*field) *field = redactedText(**field);
}

void redactOptional(std::optional<std::string>& text) {
    if (text) text = redactedText(*text);
}

}  // namespace

std::string redactedText(std::string_view text) {
    return "<redacted " + std::to_string(text::characterCount(text)) + ">";
}

std::optional<std::string> urlSchemeAndHost(std::string_view url) {
    const size_t scheme = schemeLength(url);
    if (scheme == 0) return std::nullopt;
    const std::string_view rest = url.substr(scheme + 1);
    const size_t marker = authorityMarkerLength(rest);
    if (marker == 0) return std::string(url.substr(0, scheme + 1));
    std::string_view authority = rest.substr(marker);
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    // The user and password end at the last "@" of the authority.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view host = authority;
    if (host.starts_with('[')) {
        if (const size_t close = host.find(']'); close != std::string_view::npos) host = host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    return std::string(url.substr(0, scheme)) + "://" + std::string(host);
}

std::string cuttingURLs(std::string_view input) {
    std::string sanitized;
    if (!text::isValidUTF8(input)) {
        sanitized = text::sanitizeUTF8(input);
        input = sanitized;
    }
    std::string out;
    out.reserve(input.size());
    size_t at = 0;
    while (at < input.size()) {
        // An address begins at a letter that follows no other letter.
        const bool candidate = isASCIILetter(input[at]) && (at == 0 || !isASCIILetter(input[at - 1]));
        if (candidate) {
            const size_t scheme = schemeLength(input.substr(at));
            const std::string_view afterColon = scheme ? input.substr(at + scheme + 1) : std::string_view();
            const bool hierarchical = scheme && authorityMarkerLength(afterColon) > 0;
            const bool opaque = scheme && !hierarchical && isOpaqueAddressScheme(input.substr(at, scheme)) &&
                                !afterColon.empty() && !endsAddress(firstCodePoint(afterColon));
            if (hierarchical || opaque) {
                const size_t end = addressEnd(input, at, scheme);
                out += *urlSchemeAndHost(input.substr(at, end - at));
                at = end;
                continue;
            }
        }
        out += input[at++];
    }
    return out;
}

bool isSecretKey(std::string_view key) {
    static constexpr std::array<std::string_view, 6> words{"token",  "secret",     "password",
                                                           "cookie", "credential", "apikey"};
    const std::string normalised = normalisedKey(key);
    for (const auto word : words)
        if (normalised.find(word) != std::string::npos) return true;
    return false;
}

std::vector<std::string> optionNamesOnly(const std::vector<std::string>& arguments) {
    std::vector<std::string> out;
    for (const auto& argument : arguments)
        if (std::string kept = optionWords(argument); !kept.empty()) out.push_back(std::move(kept));
    return out;
}

void redactJSON(Json& value) {
    if (value.is_string()) {
        value = cuttingURLs(value.get_ref<const std::string&>());
        return;
    }
    if (value.is_array()) {
        for (auto& element : value) redactJSON(element);
        return;
    }
    if (!value.is_object()) return;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        Json& member = it.value();
        if (isSecretKey(key)) {
            member = "<redacted>";
            continue;
        }
        if (key == "additionalArguments" && member.is_array()) {
            std::vector<std::string> arguments;
            for (const auto& element : member)
                if (element.is_string()) arguments.push_back(element.get<std::string>());
            member = optionNamesOnly(arguments);
            continue;
        }
        // Quotes are words for word what was typed, selected, read or written
        // in a memory; a quote's digest would let a short one be guessed back.
        if ((key == "windowTitle" || key == "quote" || key == "requestQuote") && member.is_string())
            member = redactedText(member.get_ref<const std::string&>());
        if (key == "fieldSHA256" && member.is_string()) member = "<redacted>";
        if (key == "window" && member.is_object()) redactTitle(member, "title");
        // A work-context target shows the title of the observed page or window.
        if (key == "contextTarget" && member.is_object()) redactTitle(member, "displayTitle");
        if (key == "contextTargets" && member.is_array())
            for (auto& target : member)
                if (target.is_object()) redactTitle(target, "displayTitle");
        redactJSON(member);
    }
}

std::optional<std::string> redactedEventLine(std::string_view line) {
    try {
        HistoryEvent event = decodeJSON<HistoryEvent>(line);
        // The window's title goes with the JSON rules below, as in every copied file.
        if (event.window && event.window->url) event.window->url = urlSchemeAndHost(*event.window->url);
        if (event.mouse) redactElement(event.mouse->target);
        if (event.keyboard) {
            redactOptional(event.keyboard->text);
            redactElement(event.keyboard->target);
        }
        if (event.selection) {
            redactOptional(event.selection->selectedText);
            redactElement(event.selection->target);
        }
        if (event.accessibility) event.accessibility->text = redactedText(event.accessibility->text);
        Json encoded = json::encodeValue(event);
        redactJSON(encoded);
        return encodeCompact(encoded);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace quenby::app::diagnostics
