#include "QuenbyCore/activework/prompt/ActiveWorkContextRecall.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <unordered_set>

#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include "QuenbyCore/activework/ActiveWorkEvidenceExcerpt.h"
#include "QuenbyCore/foundation/CodePointText.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {
namespace {

using Recall = ActiveWorkContextRecall;

bool scriptIsHan(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(c, &status) == USCRIPT_HAN && U_SUCCESS(status);
}

bool isHan(UChar32 c) {
    if (c < 0x80) return false;
    if (c > 0xFFFF) return scriptIsHan(c);
    // Every character of an excerpt is asked.
    static const std::vector<bool> basic = text::basicPlaneTable(scriptIsHan);
    return basic[static_cast<size_t>(c)];
}

bool startsWord(UChar32 c) { return (c >= 'a' && c <= 'z') || c == '_'; }
bool continuesWord(UChar32 c) {
    return startsWord(c) || (c >= '0' && c <= '9') || c == '.' || c == '/' || c == '-';
}
bool isDigit(UChar32 c) { return c >= '0' && c <= '9'; }

// Calls `found` with each term of `text`, in the order of the scan. The scan
// finds what the expression [a-z_][a-z0-9_./-]{2,}|[0-9]{3,}|\p{Han}{2,}
// finds over the lower-cased text, leftmost first and each as long as it
// goes, without running an expression engine over long excerpts.
template <class Found>
void eachTerm(std::string_view text, Found found) {
    const std::string lower = text::lowercased(text);  // valid UTF-8
    const auto* bytes = reinterpret_cast<const uint8_t*>(lower.data());
    const auto n = static_cast<int32_t>(lower.size());
    std::string term;
    int32_t i = 0;
    while (i < n) {
        int32_t next = i;
        UChar32 c;
        U8_NEXT(bytes, next, n, c);
        // The end of the run from `i` that continues while `in` holds, and its length in code points.
        auto run = [&](bool (*in)(UChar32)) {
            int32_t end = next;
            int32_t length = 1;
            while (end < n) {
                int32_t after = end;
                UChar32 d;
                U8_NEXT(bytes, after, n, d);
                if (!in(d)) break;
                end = after;
                ++length;
            }
            return std::pair{end, length};
        };
        if (startsWord(c) || isDigit(c)) {
            const auto [end, length] = run(startsWord(c) ? continuesWord : isDigit);
            if (length >= 3) {
                term.assign("word:").append(lower, static_cast<size_t>(i), static_cast<size_t>(end - i));
                found(term);
                i = end;
                continue;
            }
        } else if (isHan(c)) {
            const auto [end, length] = run(isHan);
            if (length >= 2) {
                // Each pair of adjacent characters of the run.
                int32_t first = i;
                int32_t second = next;
                while (second < end) {
                    int32_t third = second;
                    U8_FWD_1(bytes, third, n);
                    term.assign("han:").append(lower, static_cast<size_t>(first), static_cast<size_t>(third - first));
                    found(term);
                    first = second;
                    second = third;
                }
                i = end;
                continue;
            }
        }
        i = next;
    }
}

std::string fullExcerpt(const MemoryResource& memory) {
    return ActiveWorkEvidenceExcerpt::body(memory, {}, std::numeric_limits<size_t>::max());
}

// The cue memories' full excerpts, made once per selection: the pool reads
// them again. A memory is known by its identifier and text, so a changed copy
// under the same identifier gets its own. Only those are kept, not one per
// catalog memory.
class Excerpts {
public:
    // The excerpt made for this memory, or null.
    const std::string* cached(const MemoryResource& memory) const {
        const auto at = entries_.find(memory.id());
        return at != entries_.end() && *at->second.markdown == memory.markdown() ? &at->second.excerpt : nullptr;
    }
    // Valid until the next call.
    const std::string& of(const MemoryResource& memory) {
        auto [at, inserted] = entries_.try_emplace(memory.id());
        if (inserted) {
            at->second = {&memory.markdown(), fullExcerpt(memory)};
        } else if (*at->second.markdown != memory.markdown()) {
            other_ = fullExcerpt(memory);
            return other_;
        }
        return at->second.excerpt;
    }

private:
    struct Entry {
        const std::string* markdown = nullptr;
        std::string excerpt;
    };
    std::map<Uuid, Entry> entries_;
    std::string other_;
};

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool lessByWindow(const MemoryResource& a, const MemoryResource& b) {
    if (a.windowEndedAt() != b.windowEndedAt()) return a.windowEndedAt() < b.windowEndedAt();
    if (a.windowStartedAt() != b.windowStartedAt()) return a.windowStartedAt() < b.windowStartedAt();
    return a.id().string() < b.id().string();
}

// Sentence pieces split at the full-width sentence marks.
std::vector<std::string> sentencePieces(std::string_view line) {
    std::vector<std::string> pieces(1);
    for (char32_t c : text::toUTF32(line)) {
        if (c == U'。' || c == U'！' || c == U'？' || c == U'；')
            pieces.emplace_back();
        else
            text::appendUTF8(pieces.back(), c);
    }
    return pieces;
}

struct Match {
    size_t memory;  // pool index
    double score;
};

// The catalog memories eligible as context, their indexed terms and weights.
class Pool {
public:
    Pool(const std::vector<MemoryResource>& catalog, Timestamp now, const std::set<Uuid>& pending,
         const std::set<std::string>& queryTerms, const Excerpts& excerpts)
        : pending_(pending) {
        for (const MemoryResource& m : catalog)
            if (m.createdAt() <= now && m.windowEndedAt() <= now) memories_.push_back(&m);
        std::stable_sort(memories_.begin(), memories_.end(),
                         [](const MemoryResource* a, const MemoryResource* b) { return lessByWindow(*a, *b); });
        // Hashed: each memory's every term is looked up.
        const std::unordered_set<std::string> wanted(queryTerms.begin(), queryTerms.end());
        for (const MemoryResource* m : memories_) {
            std::string made;
            const std::string* excerpt = excerpts.cached(*m);
            if (!excerpt) excerpt = &(made = fullExcerpt(*m));
            std::set<std::string> indexed;
            eachTerm(m->title() + "\n" + m->description() + "\n" + *excerpt, [&](const std::string& t) {
                if (wanted.contains(t)) indexed.insert(t);
            });
            for (const std::string& t : indexed) ++documentFrequency_[t];
            terms_.push_back(std::move(indexed));
        }
    }

    size_t size() const { return memories_.size(); }
    const MemoryResource& operator[](size_t i) const { return *memories_[i]; }

    // The oldest memory scoring within 90 % of the best, then the best.
    std::vector<size_t> matches(const std::string& text) const {
        const std::set<std::string> q = Recall::terms(text);
        if (q.empty()) return {};
        double total = 0;
        for (const std::string& t : q) total += weight(t);
        if (!(total > 0)) return {};
        std::vector<Match> found;
        for (size_t i = 0; i < memories_.size(); ++i) {
            if (pending_.contains(memories_[i]->id())) continue;
            size_t shared = 0;
            bool word = false;
            double sum = 0;
            for (const std::string& t : terms_[i]) {
                if (!q.contains(t)) continue;
                ++shared;
                word = word || startsWith(t, "word:");
                sum += weight(t);
            }
            if (!((shared >= 2 && word) || shared >= 3)) continue;
            const double score = sum / total;
            if (score >= Recall::minimumScore) found.push_back({i, score});
        }
        if (found.empty()) return {};
        std::stable_sort(found.begin(), found.end(), [this](const Match& a, const Match& b) {
            if (a.score != b.score) return a.score > b.score;
            return lessByWindow(*memories_[a.memory], *memories_[b.memory]);
        });
        const Match& best = found.front();
        size_t oldest = best.memory;
        for (const Match& m : found)
            if (m.score >= Recall::nearBestShare * best.score && lessByWindow(*memories_[m.memory], *memories_[oldest]))
                oldest = m.memory;
        if (oldest == best.memory) return {best.memory};
        return {oldest, best.memory};
    }

private:
    double weight(const std::string& term) const {
        auto it = documentFrequency_.find(term);
        const double df = it == documentFrequency_.end() ? 0 : static_cast<double>(it->second);
        return std::log(static_cast<double>(memories_.size()) / (df + 1) + 1);
    }

    const std::set<Uuid>& pending_;
    std::vector<const MemoryResource*> memories_;
    std::vector<std::set<std::string>> terms_;
    std::map<std::string, size_t> documentFrequency_;
};

// The previous items searched: up to 4 sharing the most cue terms, then the
// rotated list fills up to 8, so every item is searched now and then.
std::vector<const ActiveWorkItem*> chosenItems(const std::optional<ActiveWorkSnapshot>& previous,
                                               const std::set<std::string>& cueTerms) {
    if (!previous || previous->workItems.empty()) return {};
    std::vector<const ActiveWorkItem*> items;
    for (const ActiveWorkItem& item : previous->workItems) items.push_back(&item);
    std::stable_sort(items.begin(), items.end(),
                     [](const ActiveWorkItem* a, const ActiveWorkItem* b) { return a->stableKey < b->stableKey; });
    const size_t count = items.size();
    const int64_t generation = previous->inferenceCoverage ? std::max<int64_t>(previous->inferenceCoverage->generation, 0) : 0;
    const size_t offset = ((static_cast<size_t>(generation) % count) * Recall::rotationStep) % count;
    std::rotate(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(offset), items.end());

    struct Rank {
        size_t position;
        size_t overlap;
    };
    std::vector<Rank> ranks;
    for (size_t i = 0; i < items.size(); ++i) {
        size_t overlap = 0;
        for (const std::string& t : Recall::terms(items[i]->title)) overlap += cueTerms.contains(t) ? 1 : 0;
        ranks.push_back({i, overlap});
    }
    std::stable_sort(ranks.begin(), ranks.end(), [](const Rank& a, const Rank& b) {
        if (a.overlap != b.overlap) return a.overlap > b.overlap;
        return a.position < b.position;
    });
    std::vector<const ActiveWorkItem*> chosen;
    std::set<std::string> chosenKeys;
    for (const Rank& r : ranks) {
        if (chosen.size() >= Recall::maximumItemsByOverlap || r.overlap < Recall::minimumItemOverlap) break;
        chosen.push_back(items[r.position]);
        chosenKeys.insert(items[r.position]->stableKey);
    }
    for (const ActiveWorkItem* item : items) {
        if (chosen.size() >= Recall::maximumItems) break;
        if (!chosenKeys.contains(item->stableKey)) chosen.push_back(item);
    }
    return chosen;
}

std::string itemText(const ActiveWorkItem& item) {
    std::string text = item.title;
    if (item.goal) text += " " + item.goal->definition.object + " " + item.goal->definition.outcome;
    return text;
}

std::set<Uuid> citedMemoryIDs(const ActiveWorkItem& item) {
    std::set<Uuid> ids;
    for (const ActiveWorkEvidence& e : item.evidence) ids.insert(e.memoryID);
    if (item.goal)
        for (const ActiveWorkDecisionProof& source : item.goal->definition.sources) ids.insert(source.memoryID);
    return ids;
}

std::vector<std::string> cuesOf(const MemoryResource& memory, const std::string& excerpt) {
    std::vector<std::string> headings;
    std::vector<std::string> sentences;
    size_t start = 0;
    while (start <= excerpt.size()) {
        size_t end = excerpt.find('\n', start);
        if (end == std::string::npos) end = excerpt.size();
        const std::string line = text::trimmed(std::string_view(excerpt).substr(start, end - start));
        start = end + 1;
        if (line.empty() || startsWith(line, "## Recording") || startsWith(line, "## Citations")) continue;
        if (startsWith(line, "### ")) headings.push_back(line);
        if (startsWith(line, "#")) continue;
        for (const std::string& piece : sentencePieces(line)) {
            std::string sentence = text::trimmed(piece);
            if (text::characterCount(sentence) >= Recall::minimumSentenceCharacters) sentences.push_back(std::move(sentence));
        }
    }
    std::vector<std::string> result{memory.title()};
    for (std::string& cue : Recall::interleave<std::string>({headings, sentences}, Recall::maximumCuesPerMemory))
        result.push_back(std::move(cue));
    for (std::string& cue : result) cue = text::characterPrefix(cue, Recall::maximumCueCharacters);
    return result;
}

}  // namespace

std::set<std::string> ActiveWorkContextRecall::terms(std::string_view text) {
    std::set<std::string> out;
    eachTerm(text, [&](const std::string& t) { out.insert(t); });
    return out;
}

std::vector<std::string> ActiveWorkContextRecall::cues(const MemoryResource& memory) {
    return cuesOf(memory, fullExcerpt(memory));
}

ActiveWorkContextRecall::Selection ActiveWorkContextRecall::select(const std::vector<MemoryResource>& pending,
                                                                   const std::optional<ActiveWorkSnapshot>& previous,
                                                                   const std::vector<MemoryResource>& catalog,
                                                                   Timestamp now) {
    std::set<Uuid> pendingIDs;
    for (const MemoryResource& m : pending) pendingIDs.insert(m.id());

    Excerpts excerpts;
    std::vector<std::vector<std::string>> cueLists;
    // Every list starts with its memory's title, so the first round of the
    // interleaving already takes a cue from each of the first `maximumCues`
    // lists and later lists never contribute: their cues are not made.
    for (auto it = pending.rbegin(); it != pending.rend() && cueLists.size() < maximumCues; ++it)
        cueLists.push_back(cuesOf(*it, excerpts.of(*it)));
    const std::vector<std::string> cueTexts = interleave(cueLists, maximumCues);
    std::set<std::string> cueTerms;
    for (const std::string& cue : cueTexts) cueTerms.merge(terms(cue));

    const std::vector<const ActiveWorkItem*> items = chosenItems(previous, cueTerms);
    std::vector<std::string> itemTexts;
    for (const ActiveWorkItem* item : items) itemTexts.push_back(itemText(*item));

    Selection selection;
    selection.contextTitles = cueTexts;
    selection.contextTitles.insert(selection.contextTitles.end(), itemTexts.begin(), itemTexts.end());
    std::set<std::string> queryTerms;
    for (const std::string& text : selection.contextTitles) queryTerms.merge(terms(text));
    if (queryTerms.empty()) return {};

    const Pool pool(catalog, now, pendingIDs, queryTerms, excerpts);

    // Memories that the pending ones roll up.
    std::set<Uuid> sourceIDs;
    std::set<std::string> sourceFilenames;
    for (const MemoryResource& m : pending) {
        sourceIDs.insert(m.sourceMemoryIDs().begin(), m.sourceMemoryIDs().end());
        for (const std::string& path : m.sourceMemoryPaths())
            sourceFilenames.insert(std::filesystem::path(path).filename().string());
    }
    std::vector<size_t> linked;
    for (size_t i = 0; i < pool.size(); ++i)
        if (sourceIDs.contains(pool[i].id()) || sourceFilenames.contains(pool[i].resourceFilename())) linked.push_back(i);

    std::vector<std::vector<size_t>> cueMatchLists;
    for (const std::string& cue : cueTexts) cueMatchLists.push_back(pool.matches(cue));

    std::vector<std::vector<size_t>> itemMatchLists;
    for (size_t k = 0; k < items.size(); ++k) {
        const std::set<Uuid> cited = citedMemoryIDs(*items[k]);
        std::vector<size_t> list;
        std::vector<size_t> citedInPool;
        for (size_t i = 0; i < pool.size(); ++i)
            if (cited.contains(pool[i].id())) citedInPool.push_back(i);
        if (!citedInPool.empty()) list = {citedInPool.front(), citedInPool.back()};
        for (size_t i : pool.matches(itemTexts[k])) list.push_back(i);
        itemMatchLists.push_back(std::move(list));
    }

    const std::vector<size_t> merged =
        interleave<size_t>({interleave<size_t>({linked, interleave(cueMatchLists)}), interleave(itemMatchLists)});
    std::set<Uuid> taken;
    for (size_t i : merged) {
        if (selection.memories.size() >= maximumMemories) break;
        const MemoryResource& m = pool[i];
        if (pendingIDs.contains(m.id()) || !taken.insert(m.id()).second) continue;
        selection.memories.push_back(m);
    }
    return selection;
}

}  // namespace quenby
