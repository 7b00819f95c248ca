#include "QuenbyCore/foundation/Json.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace {

void writeString(std::string& out, std::string_view raw, const JsonFormat& f) {
    // Valid text (the usual case) is written without a sanitised copy, and
    // runs of bytes that need no escape are appended at once.
    std::string sanitized;
    std::string_view s = raw;
    if (!text::isValidUTF8(raw)) {
        sanitized = text::sanitizeUTF8(raw);
        s = sanitized;
    }
    out.push_back('"');
    size_t runStart = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && (c != '/' || !f.escapeSlashes)) continue;
        out.append(s.data() + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '/': out += "\\/"; break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
            }
        }
    }
    out.append(s.data() + runStart, s.size() - runStart);
    out.push_back('"');
}

void writeDouble(std::string& out, double v) {
    if (!std::isfinite(v)) throw EncodingError("cannot encode a non-finite number");
    if (std::trunc(v) == v && std::fabs(v) < 9007199254740992.0) {
        out += std::to_string(static_cast<int64_t>(v));
        return;
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void indent(std::string& out, int level) { out.append(static_cast<size_t>(level) * 2, ' '); }

void writeValue(std::string& out, const Json& j, const JsonFormat& f, int level) {
    switch (j.type()) {
        case Json::value_t::null: out += "null"; break;
        case Json::value_t::boolean: out += j.get<bool>() ? "true" : "false"; break;
        case Json::value_t::number_integer: out += std::to_string(j.get<int64_t>()); break;
        case Json::value_t::number_unsigned: out += std::to_string(j.get<uint64_t>()); break;
        case Json::value_t::number_float: writeDouble(out, j.get<double>()); break;
        case Json::value_t::string: writeString(out, j.get_ref<const std::string&>(), f); break;
        case Json::value_t::array: {
            if (j.empty()) {
                out += "[]";
                break;
            }
            out.push_back('[');
            bool first = true;
            for (const auto& e : j) {
                if (!first) out.push_back(',');
                first = false;
                if (f.pretty) {
                    out.push_back('\n');
                    indent(out, level + 1);
                }
                writeValue(out, e, f, level + 1);
            }
            if (f.pretty) {
                out.push_back('\n');
                indent(out, level);
            }
            out.push_back(']');
            break;
        }
        case Json::value_t::object: {
            if (j.empty()) {
                out += "{}";
                break;
            }
            out.push_back('{');
            bool first = true;
            // nlohmann::json keeps object keys in a std::map: ascending byte order.
            for (auto it = j.begin(); it != j.end(); ++it) {
                if (!first) out.push_back(',');
                first = false;
                if (f.pretty) {
                    out.push_back('\n');
                    indent(out, level + 1);
                }
                writeString(out, it.key(), f);
                out += f.pretty ? " : " : ":";
                writeValue(out, it.value(), f, level + 1);
            }
            if (f.pretty) {
                out.push_back('\n');
                indent(out, level);
            }
            out.push_back('}');
            break;
        }
        case Json::value_t::binary: throw EncodingError("cannot encode binary values");
        case Json::value_t::discarded: throw EncodingError("cannot encode a discarded value");
    }
}

}  // namespace

std::string writeJSON(const Json& value, JsonFormat format) {
    std::string out;
    writeValue(out, value, format, 0);
    return out;
}

std::string PrettyJsonArray::elementText(const Json& element) {
    std::string out;
    writeValue(out, element, {.pretty = true}, 1);
    return out;
}

size_t PrettyJsonArray::append(std::string_view elementText) {
    if (!empty_) text_.push_back(',');
    empty_ = false;
    text_ += "\n  ";
    const size_t start = text_.size();
    text_ += elementText;
    return start;
}

std::string PrettyJsonArray::take() {
    std::string out = std::exchange(text_, "[");
    out += empty_ ? "]" : "\n]";
    empty_ = true;
    return out;
}

namespace {

// nlohmann's own tree builder, counting depth as it goes: the parse itself
// keeps its stack on the heap, but every copy, comparison and write of the
// value it builds recurses once per level. Refusing the level past the limit
// ends the parse at once, in the same single pass.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    using json_sax_dom_parser::json_sax_dom_parser;

    bool start_object(std::size_t elements) { return deeper() && json_sax_dom_parser::start_object(elements); }
    bool start_array(std::size_t elements) { return deeper() && json_sax_dom_parser::start_array(elements); }
    bool end_object() {
        --depth_;
        return json_sax_dom_parser::end_object();
    }
    bool end_array() {
        --depth_;
        return json_sax_dom_parser::end_array();
    }

private:
    bool deeper() { return ++depth_ <= kMaxJSONDepth; }

    size_t depth_ = 0;
};

}  // namespace

Json parseJSON(std::string_view text) {
    Json value;
    DepthLimitedBuilder builder(value, /*allow_exceptions=*/true);
    try {
        if (!Json::sax_parse(text.begin(), text.end(), &builder))
            throw DecodingError("malformed JSON: nested deeper than " + std::to_string(kMaxJSONDepth) + " levels");
    } catch (const Json::exception& e) {
        throw DecodingError(std::string("malformed JSON: ") + e.what());
    }
    return value;
}

std::optional<Json> parseJSONIfWellFormed(std::string_view text) {
    Json value;
    DepthLimitedBuilder builder(value, /*allow_exceptions=*/false);
    if (!Json::sax_parse(text.begin(), text.end(), &builder) || builder.is_errored()) return std::nullopt;
    return value;
}

DecodingError::DecodingError(std::string path, std::string reason)
    : std::runtime_error(path.empty() ? reason : path + ": " + reason), path_(std::move(path)),
      reason_(std::move(reason)) {}

DecodingError DecodingError::within(std::string_view segment) const {
    std::string path(segment);
    if (!path_.empty()) {
        if (path_.front() != '[') path.push_back('.');
        path += path_;
    }
    return DecodingError(std::move(path), reason_);
}

namespace json {

void fail(std::string_view context, std::string_view what) {
    throw DecodingError(std::string(context), std::string(what));
}

DecodingError nested(const DecodingError& e, std::string_view context) {
    return context.empty() ? e : e.within(context);
}

const Json& requireObject(const Json& j, std::string_view context) {
    if (!j.is_object()) fail(context, "expected an object");
    return j;
}

Timestamp Codec<Timestamp>::decode(const Json& j, std::string_view c) {
    if (!j.is_string()) fail(c, "expected an ISO-8601 date");
    auto t = parseISO8601(j.get_ref<const std::string&>());
    if (!t) fail(c, "invalid ISO-8601 date");
    return *t;
}

Uuid Codec<Uuid>::decode(const Json& j, std::string_view c) {
    if (!j.is_string()) fail(c, "expected a UUID");
    auto u = Uuid::parse(j.get_ref<const std::string&>());
    if (!u) fail(c, "invalid UUID");
    return *u;
}

}  // namespace json

}  // namespace quenby
