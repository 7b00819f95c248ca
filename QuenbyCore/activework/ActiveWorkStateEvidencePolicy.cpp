#include "QuenbyCore/activework/ActiveWorkStateEvidencePolicy.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {
namespace {

constexpr std::array<std::string_view, 37> completionWords{
    "已完成", "完成了", "已做完", "做完了", "已经做完", "已修复", "修复完成", "已解决", "已关闭", "已合并",
    "已合入", "已发布", "发布完成", "已上线", "已发送", "已提交", "已交付", "已验收", "验证通过", "测试通过",
    "修复有效", "压测通过", "回归通过", "已追加", "已写入", "写入并保存", "保存到云端", "completed", "resolved",
    "fixed", "merged", "shipped", "deployed", "sent successfully", "validation passed", "tests passed", "closed"};
constexpr std::array<std::string_view, 35> negationWords{
    "尚未完成", "还未完成", "没有完成", "未完成", "未修复", "尚未修复", "仍待", "仍需", "仍在等待",
    "尚待", "尚未上线", "未上线", "待发布", "等待发布", "等待验收", "验证未通过", "测试未通过", "准备",
    "计划", "尚未", "未见", "未确认", "不支持", "预计", "如果", "待验收", "待上线", "not completed",
    "not fixed", "still open", "pending", "waiting for", "not yet", "no evidence", "not verified"};
constexpr std::array<std::string_view, 17> answerWords{
    "完成回复", "完整回复", "调研结论", "核实结论", "核对结论", "查明", "查清", "查到", "明确结论",
    "可见结论", "结论是", "已回答", "已解释", "已写入", "answered", "research completed", "findings"};
constexpr std::array<std::string_view, 16> reopeningWords{
    "重新排查", "重新修复", "重新处理", "重新开始", "重新打开", "重新启动", "再次出现", "再次超时",
    "又出现", "复发", "新请求", "新增要求", "reopen", "restart", "recurrence", "regression"};
constexpr std::array<std::string_view, 13> retrospectiveWords{
    "回看", "复看", "重看", "已有消息", "旧讨论", "旧内容", "不支持本窗口", "不支持这是本窗口", "被查看",
    "历史线程", "reread", "re-read", "historical review"};
constexpr std::array<std::string_view, 2> actorWords{"用户", "user"};
constexpr std::array<std::string_view, 9> requestWords{"请求", "要求", "追问", "提交", "发起",
                                                       "想确认", "想知道", "asked", "request"};
constexpr std::array<std::string_view, 16> inquiryWords{
    "调研", "调查", "解释", "分析", "核实", "核对", "确认", "为什么", "是否", "怎么", "有没有", "么",
    "research", "investigat", "explain", "whether"};

// Remarks that an item is wrongly shown as unfinished: their "未完成" is no negation.
constexpr std::string_view statusRemarkPattern =
    "(?:误判为|误标为|仍显示|仍被当作|仍被当成|不再以)[`“「\\\"]?未完成(?:身份提醒)?";

// Patterns are compiled once; a compiled pattern is safe to share between threads.
std::unique_ptr<icu::RegexPattern> compile(std::string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))), 0,
        parseError, status));
    return U_SUCCESS(status) ? std::move(compiled) : nullptr;
}

std::string replacingAll(const icu::RegexPattern* pattern, std::string_view s) {
    if (pattern == nullptr) return std::string(s);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status)) return std::string(s);
    icu::UnicodeString replaced = matcher->replaceAll(icu::UnicodeString(), status);
    if (U_FAILURE(status)) return std::string(s);
    std::string out;
    replaced.toUTF8String(out);
    return out;
}

const icu::RegexPattern* leadingBullet() {
    static const auto pattern = compile("^[-*]\\s+");
    return pattern.get();
}
const icu::RegexPattern* whiteSpaceRuns() {
    static const auto pattern = compile("\\s+");
    return pattern.get();
}
const icu::RegexPattern* statusRemarks() {
    static const auto pattern = compile(statusRemarkPattern);
    return pattern.get();
}

// Multi-word entries lose their spaces and case, as the text they are sought in.
template <size_t N>
bool containsNormalized(const std::string& normalized, const std::array<std::string_view, N>& words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view word) {
        return normalized.find(ActiveWorkStateEvidencePolicy::normalize(word)) != std::string::npos;
    });
}

template <size_t N>
bool containsAsWritten(std::string_view s, const std::array<std::string_view, N>& words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return s.find(w) != s.npos; });
}

bool isLineSeparator(char32_t c) {
    return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Lines citing stored files: the macOS home folder and the Linux one.
bool isCitationPathLine(std::string_view trimmedLine) {
    return startsWith(trimmedLine, "- /Users/") || startsWith(trimmedLine, "- /home/");
}

bool lengthFits(std::string_view s) {
    const size_t count = text::characterCount(s);
    return count >= ActiveWorkStateEvidencePolicy::minimumParagraphCharacters &&
           count <= ActiveWorkStateEvidencePolicy::maximumParagraphCharacters;
}

bool inclusiveLength(std::string_view s, size_t minimum, size_t maximum) {
    const size_t count = text::characterCount(s);
    return count >= minimum && count <= maximum;
}

}  // namespace

std::vector<std::string> ActiveWorkStateEvidencePolicy::lines(std::string_view s) {
    std::vector<std::string> result(1);
    for (char32_t c : text::toUTF32(s)) {
        if (isLineSeparator(c)) {
            result.emplace_back();
        } else {
            text::appendUTF8(result.back(), c);
        }
    }
    return result;
}

std::string ActiveWorkStateEvidencePolicy::canonical(std::string_view s) {
    return replacingAll(whiteSpaceRuns(), replacingAll(leadingBullet(), text::trimmed(s)));
}

std::string ActiveWorkStateEvidencePolicy::normalize(std::string_view s) { return text::lowercased(canonical(s)); }

std::string ActiveWorkStateEvidencePolicy::decodingEntities(std::string_view s) {
    std::string out(s);
    auto replace = [&out](std::string_view from, std::string_view to) {
        std::string next;
        size_t at = 0;
        for (size_t found; (found = out.find(from, at)) != std::string::npos; at = found + from.size()) {
            next.append(out, at, found - at).append(to);
        }
        next.append(out, at, std::string::npos);
        out = std::move(next);
    };
    replace("&lt;", "<");
    replace("&gt;", ">");
    replace("&amp;", "&");
    return out;
}

std::vector<std::string> ActiveWorkStateEvidencePolicy::paragraphs(const MemoryResource& memory) {
    std::vector<std::string> result{memory.description()};
    for (std::string& line : lines(memory.markdown())) {
        const std::string trimmedLine = text::trimmed(line);
        if (trimmedLine.empty() || startsWith(trimmedLine, "#") || isCitationPathLine(trimmedLine)) continue;
        result.push_back(std::move(line));
    }
    return result;
}

std::optional<std::string> ActiveWorkStateEvidencePolicy::sourceParagraph(std::string_view quote,
                                                                          const MemoryResource& memory) {
    const std::string q1 = canonical(quote);
    const std::string q2 = canonical(decodingEntities(quote));
    for (std::string& paragraph : paragraphs(memory)) {
        const std::string form = canonical(paragraph);
        if (form == q1 || form == q2) return std::move(paragraph);
    }
    return std::nullopt;
}

std::optional<ActiveWorkStateEvidence> ActiveWorkStateEvidencePolicy::verify(
    ActiveWorkStateEvidence::Kind kind, std::string_view quote, const MemoryResource& memory,
    const std::optional<ActiveWorkAnswerScope>& answerScope,
    const std::optional<ActiveWorkGoalCompletion>& goalCompletion) {
    std::optional<std::string> paragraph = sourceParagraph(quote, memory);
    if (!paragraph) return std::nullopt;
    const std::string normalized = normalize(*paragraph);
    if (!lengthFits(normalized) || containsNormalized(normalized, retrospectiveWords)) return std::nullopt;

    ActiveWorkStateEvidence result;
    result.kind = kind;
    result.memoryID = memory.id();
    result.windowStartedAt = memory.windowStartedAt();
    result.windowEndedAt = memory.windowEndedAt();
    if (kind == ActiveWorkStateEvidence::Kind::reopened) {
        if (!containsNormalized(normalized, reopeningWords)) return std::nullopt;
    } else {
        const std::string stripped = replacingAll(statusRemarks(), normalized);
        const bool wordsOK =
            containsNormalized(stripped, completionWords) && !containsNormalized(stripped, negationWords);
        const bool answerOK = answerScope.has_value() && containsNormalized(stripped, answerWords);
        if (!wordsOK && !answerOK && !goalCompletion) return std::nullopt;
        result.answerScope = answerScope;
        result.goalCompletion = goalCompletion;
    }
    result.quote = std::move(*paragraph);
    return result;
}

std::optional<ActiveWorkAnswerScope> ActiveWorkStateEvidencePolicy::verifyAnswerScope(
    const MemoryResource& requestMemory, std::string_view requestQuote, std::string_view requestedOutcome,
    std::string_view answeredOutcome, const MemoryResource& outcomeMemory) {
    if (!(requestMemory.windowStartedAt() < requestMemory.windowEndedAt())) return std::nullopt;
    if (outcomeMemory.windowEndedAt() < requestMemory.windowEndedAt()) return std::nullopt;
    if (!inclusiveLength(requestedOutcome, 4, 400) || !inclusiveLength(answeredOutcome, 4, 800)) return std::nullopt;
    std::optional<std::string> paragraph = sourceParagraph(requestQuote, requestMemory);
    if (!paragraph || !lengthFits(*paragraph)) return std::nullopt;

    bool asksSomething = false;
    std::string_view rest = *paragraph;
    while (!asksSomething) {
        const size_t stop = rest.find("。");
        const std::string sentence = normalize(rest.substr(0, stop));
        asksSomething = containsAsWritten(sentence, actorWords) && containsAsWritten(sentence, requestWords) &&
                        containsAsWritten(sentence, inquiryWords);
        if (stop == std::string_view::npos) break;
        rest.remove_prefix(stop + std::string_view("。").size());
    }
    if (!asksSomething) return std::nullopt;
    return ActiveWorkAnswerScope{requestMemory.id(), std::move(*paragraph), std::string(requestedOutcome),
                                 std::string(answeredOutcome)};
}

bool ActiveWorkStateEvidencePolicy::permitsReopening(const std::optional<ActiveWorkStateEvidence>& state,
                                                     const ActiveWorkItemDisposition& disposition,
                                                     const std::vector<ActiveWorkEvidence>& evidence) {
    if (!state || state->kind != ActiveWorkStateEvidence::Kind::reopened) return false;
    const Timestamp horizon = std::max<Timestamp>(disposition.createdAt, disposition.evidenceCutoffAt);
    if (state->windowStartedAt < horizon || !(state->windowEndedAt > state->windowStartedAt)) return false;
    return std::any_of(evidence.begin(), evidence.end(), [&](const ActiveWorkEvidence& e) {
        return e.memoryID == state->memoryID && e.windowStartedAt == state->windowStartedAt &&
               e.windowEndedAt == state->windowEndedAt;
    });
}

}  // namespace quenby
