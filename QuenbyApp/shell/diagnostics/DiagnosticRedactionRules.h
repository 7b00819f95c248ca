#pragma once

// The rules by which the diagnostic package hides what the user typed or read
// before anything of the data root is handed to someone: pure functions over
// texts, JSON values and event lines. Plain C++; thread-safe; never throw
// (except where said).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/foundation/Json.h"

namespace quenby::app::diagnostics {

// "<redacted N>", N the number of characters (grapheme clusters) of `text`.
std::string redactedText(std::string_view text);

// A whole address cut to its scheme and host:
// "https://user:pw@mail.example.com:8443/inbox?id=42#x" -> "https://mail.example.com".
// An address without an authority keeps its scheme alone ("mailto:a@b" ->
// "mailto:"). nullopt when `url` does not begin with a scheme and ":".
std::optional<std::string> urlSchemeAndHost(std::string_view url);

// `text` with every address in it ("scheme://…", and the mailto, tel, sms and
// data forms) cut to its scheme and host. An address ends at white space, a
// quote, an angle bracket, an unbalanced ")" or a punctuation mark outside
// ASCII; a final ".", ",", ";", ":", "!", "?" or backslash stays in the text. Invalid
// UTF-8 comes back replaced.
std::string cuttingURLs(std::string_view text);

// Whether a JSON member's value is hidden by its key: the key, lower-cased and
// without "_" and "-", contains "token", "secret", "password", "cookie",
// "credential" or "apikey".
bool isSecretKey(std::string_view key);

// An agent's extra arguments reduced to their option names: each argument's
// words that are options are kept ("--name=value" as "--name", "-xvalue" as
// "-x"), values are dropped, an argument left without options is dropped.
// {"--api-key", "sk-test", "--token=abc"} -> {"--api-key", "--token"};
// {"--api-key sk-test --token=abc"} -> {"--api-key --token"}.
std::vector<std::string> optionNamesOnly(const std::vector<std::string>& arguments);

// Applies the rules for every copied JSON value in place: a member with a
// secret key becomes "<redacted>"; "additionalArguments" keeps option names
// only; observed window titles ("windowTitle", a "window" object's "title"),
// the display titles of work-context targets and quotes ("quote",
// "requestQuote": typed, selected or read text, or a memory's words) become
// "<redacted N>", a quote's digest ("fieldSHA256") "<redacted>"; every other
// string has its addresses cut. Object keys stay as they are.
void redactJSON(Json& value);

// One line of an events file through the event record's decoder and encoder
// (unknown keys drop out), with typed and selected text, the tree text,
// elements' title, description, value and placeholder and the window's title
// as "<redacted N>", the window's address cut to scheme and host (left out
// when it has no scheme), and the JSON rules above applied to the rest.
// Compact, without a line feed. nullopt when the line is not one event.
std::optional<std::string> redactedEventLine(std::string_view line);

}  // namespace quenby::app::diagnostics
