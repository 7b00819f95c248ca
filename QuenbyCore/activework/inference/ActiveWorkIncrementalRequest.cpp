#include "QuenbyCore/activework/inference/ActiveWorkIncrementalRequest.h"

#include <algorithm>
#include <set>
#include <utility>

#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPrompt.h"
#include "QuenbyCore/activework/prompt/ActiveWorkContextRecall.h"
#include "QuenbyCore/activework/prompt/ActiveWorkIncrementalPrompt.h"
#include "QuenbyCore/activework/prompt/ActiveWorkPromptBuilder.h"
#include "QuenbyCore/activework/prompt/LatestObservationSampler.h"
#include "QuenbyCore/foundation/CodePointText.h"
#include "QuenbyCore/foundation/Log.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {
namespace {

using Policy = ActiveWorkIncrementalPolicy;
using Builder = ActiveWorkPromptBuilder;
using PreviousItems = ActiveWorkIncrementalPrompt::Bounded;

int64_t characters(std::string_view text) { return static_cast<int64_t>(text::characterCount(text)); }

// The fixed part of the prompt (all but the memory evidence and the marker
// section) shares what the memories to process leave, block by block in the
// order of this table. First each block is promised up to its share, in
// order; then each takes what it needs of the room left but the promises to
// the blocks after it, and what it leaves passes on. So when room is short the
// later blocks give way first, and no block pushes out the memories or fails a
// refresh. The user's decisions left out of the prompt still hold: the reply
// is reconciled against every stored one.
enum class FixedBlock { previousSnapshot, itemFeedback, statusCorrections, organization, observations, appendix };
struct FixedBlockShare {
    FixedBlock block;
    int64_t share;
};
constexpr FixedBlockShare fixedBlocks[] = {
    // The open items the reply must restate or complete; it shrinks in steps
    // of its own (quotes shared out, old items in short, then left out), and
    // the decisions below go first to the items it shows.
    {FixedBlock::previousSnapshot, 12000},
    // Completions and dismissals: without them the agent proposes settled
    // work again, which reconciliation would only drop (about 40 lines).
    {FixedBlock::itemFeedback, 8000},
    // Hand-set statuses: fewer than the dispositions, and shorter.
    {FixedBlock::statusCorrections, 3000},
    // Shelving and grouping: the stored decisions are laid over the reply
    // whatever it says, so the agent needs them least of the decisions.
    {FixedBlock::organization, 5000},
    // The last 180 seconds, which the memories cover ten minutes later.
    {FixedBlock::observations, LatestObservationSampler::maximumAppendixCharacters},
    // The read-only suite context: optional, and whole or not at all.
    {FixedBlock::appendix, 6000},
};

// The prompts of one refresh, which differ only in the memory list, the
// marker inputs, the work-activities switch and how the fixed blocks are
// shown. Every piece is rendered and counted once, so sizing a candidate list
// costs a sum, not a rendering. Counts are summed piecewise: each block sits
// between line breaks or tags, and joining pieces never adds characters, so a
// sum within the limit means a prompt within it.
class PromptParts {
public:
    PromptParts(const std::optional<ActiveWorkSnapshot>& previous, const AmbrelPresentationState& presentation,
                Builder::Options options)
        : previous_(previous), presentation_(presentation), options_(std::move(options)) {
        titles_ = Builder::contextTitles(previous, presentation.itemDispositionsByStableKey,
                                         options_.additionalContextTitles);
        others_ = quenby::characters(Builder::leadingBlocks("", "", "", "", presentation.recommendationRecords,
                                                            options_.now)) +
                  quenby::characters(Builder::evidenceClosing) + quenby::characters(Builder::closingSections("", ""));
        for (const FixedBlockShare& row : fixedBlocks) blocks_[row.block] = piece("");
        showPrevious("", {});
        set(FixedBlock::itemFeedback, Builder::itemFeedback(presentation.itemDispositionsByStableKey));
        set(FixedBlock::statusCorrections, Builder::statusCorrections(presentation.itemStatusCorrectionsByStableKey));
        set(FixedBlock::organization, Builder::organizationSection(previous, presentation));
    }

    // The previous snapshot as shown, with the unresolved decisions of the items it shows in full.
    void showPrevious(std::string_view text, const std::set<std::string>& fullKeys) {
        previousText_ = previous_ ? std::string(text) : "(none)";
        unresolvedText_ = Builder::unresolvedContext(previous_, fullKeys);
        blocks_[FixedBlock::previousSnapshot] = {
            "", quenby::characters(previousText_) + quenby::characters(unresolvedText_)};
    }
    void set(FixedBlock block, std::string text) { blocks_[block] = piece(std::move(text)); }
    const std::string& textOf(FixedBlock block) const { return blocks_.at(block).text; }
    int64_t charactersOf(FixedBlock block) const { return blocks_.at(block).characters; }

    // Everything but the fixed blocks, the memory elements and the marker section.
    int64_t otherCharacters() const { return others_; }
    // Everything but the memory elements and the marker section.
    int64_t fixedCharacters() const {
        int64_t total = others_;
        for (const auto& [_, block] : blocks_) total += block.characters;
        return total;
    }
    // The memory elements and their separators.
    int64_t evidenceCharacters(const std::vector<MemoryResource>& memories, bool activities) {
        int64_t total = 0;
        for (const MemoryResource& memory : memories) total += block(memory, activities).characters;
        if (!memories.empty())
            total += static_cast<int64_t>(Builder::memorySeparator.size() * (memories.size() - 1));
        return total;
    }
    int64_t characters(const std::vector<MemoryResource>& memories, const std::vector<WorkMarkerInferenceInput>& markers,
                       bool activities) {
        return fixedCharacters() + evidenceCharacters(memories, activities) +
               quenby::characters(WorkMarkerInferencePolicy::prompt(markers));
    }
    std::string text(const std::vector<MemoryResource>& memories, const std::vector<WorkMarkerInferenceInput>& markers,
                     bool activities) {
        std::string out = Builder::leadingBlocks(previousText_, unresolvedText_, textOf(FixedBlock::itemFeedback),
                                                 textOf(FixedBlock::statusCorrections),
                                                 presentation_.recommendationRecords, options_.now);
        for (size_t i = 0; i < memories.size(); ++i) {
            if (i > 0) out += Builder::memorySeparator;
            out += block(memories[i], activities).text;
        }
        out += Builder::evidenceClosing;
        out += textOf(FixedBlock::organization);
        out += WorkMarkerInferencePolicy::prompt(markers);
        out += Builder::closingSections(textOf(FixedBlock::observations), textOf(FixedBlock::appendix));
        return out;
    }

private:
    struct Piece {
        std::string text;
        int64_t characters = 0;
    };
    static Piece piece(std::string text) {
        const int64_t count = quenby::characters(text);
        return {std::move(text), count};
    }
    const Piece& block(const MemoryResource& memory, bool activities) {
        auto [at, inserted] = memoryBlocks_.try_emplace({memory.id(), activities});
        if (inserted) {
            options_.includeWorkActivities = activities;
            at->second = piece(Builder::memoryBlock(memory, titles_, options_));
        }
        return at->second;
    }

    const std::optional<ActiveWorkSnapshot>& previous_;
    const AmbrelPresentationState& presentation_;
    // Not copied per block: the options hold every pending identifier. Only the
    // memory blocks read whether work activities are shown, and each sets it.
    Builder::Options options_;
    std::vector<std::string> titles_;
    int64_t others_ = 0;
    std::string previousText_;
    std::string unresolvedText_;
    std::map<FixedBlock, Piece> blocks_;
    std::map<std::pair<Uuid, bool>, Piece> memoryBlocks_;
};

// The smallest value in [low, high] for which `fits` holds, given that it
// holds from some point on; nothing when it does not hold at `high`.
template <typename Fits>
std::optional<size_t> smallestFitting(size_t low, size_t high, Fits fits) {
    if (low > high || !fits(high)) return std::nullopt;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (fits(middle)) high = middle;
        else low = middle + 1;
    }
    return low;
}

// Code points: never fewer than characters, and counted without a break iterator.
int64_t codePoints(std::string_view text) { return static_cast<int64_t>(text::codePointCount(text)); }

// Shows the previous snapshot, with the unresolved decisions of the items it
// shows in full, as fully as `budget` characters allow: whole; then with its
// quotes shared out; then with more and more old items in short; then with
// more and more of those left out. When nothing fits, the smallest form is
// shown (the caller checks the total). Returns the keys shown in full or short.
std::set<std::string> fitPreviousSnapshot(PromptParts& parts, const std::optional<ActiveWorkSnapshot>& previous,
                                          const PreviousItems* shared, int64_t budget) {
    if (!previous || !shared) {
        parts.showPrevious("", {});
        return {};
    }
    // The quotes shared out and old items shortened or left out only when the
    // whole snapshot does not fit. Shown whole it is never shorter than with
    // its quotes shared out, so when that does not fit either it is not
    // rendered at all; nor when its quotes alone leave no room.
    auto fits = [&](size_t reduced, size_t dropped) {
        const std::string unresolved = Builder::unresolvedContext(previous, shared->fullKeys(reduced, dropped));
        return shared->characters(reduced, dropped) + characters(unresolved) <= budget;
    };
    const bool sharedFits = fits(0, 0);
    int64_t quoted = 0;
    for (const ActiveWorkItem& item : previous->workItems)
        if (item.latestEvidence)
            for (const ActiveWorkObservationEvidence& source : *item.latestEvidence) quoted += codePoints(source.quote);
    if (quoted <= budget && sharedFits) {
        std::set<std::string> keys;
        for (const ActiveWorkItem& item : previous->workItems) keys.insert(item.stableKey);
        std::string whole = ActiveWorkIncrementalPrompt::previous(*previous);
        if (codePoints(whole) <= budget + Policy::maximumPromptCharacters) {
            parts.showPrevious(whole, keys);
            if (parts.charactersOf(FixedBlock::previousSnapshot) <= budget) return keys;
        }
    }

    const size_t n = shared->itemCount();
    size_t reduced = 0, dropped = 0;
    if (!sharedFits) {
        if (auto k = smallestFitting(1, n, [&](size_t count) { return fits(count, 0); })) {
            reduced = *k;
        } else if (auto d = smallestFitting(1, n, [&](size_t count) { return fits(n, count); })) {
            reduced = n;
            dropped = *d;
        } else {
            reduced = dropped = n;
        }
    }
    if (reduced > 0)
        Logger("active-work").notice("Previous snapshot shown smaller: " + std::to_string(reduced - dropped) +
                                     " of " + std::to_string(n) + " items in short, " + std::to_string(dropped) +
                                     " left out.");
    parts.showPrevious(shared->text(reduced, dropped), shared->fullKeys(reduced, dropped));
    return shared->shownKeys(reduced, dropped);
}

std::vector<MemoryResource> chronologicalUnion(const std::vector<MemoryResource>& current,
                                               const std::vector<MemoryResource>& added) {
    std::vector<MemoryResource> list;
    std::set<Uuid> seen;
    for (const auto* source : {&current, &added})
        for (const auto& memory : *source)
            if (seen.insert(memory.id()).second) list.push_back(memory);
    std::ranges::stable_sort(list, Policy::chronological);
    return list;
}

// What one request is prepared from.
struct RequestInput {
    const std::vector<MemoryResource>& catalog;
    const std::optional<ActiveWorkSnapshot>& previous;
    const AmbrelPresentationState& presentation;
    const std::vector<HistoryEvent>& events;
    Timestamp now;
    bool force;
    const std::vector<markers::WorkMarker>& workMarkers;
    const ConnectorContext& connectorContext;
};

// The memories the prompt supplies so far and the prompt's size with them.
struct SuppliedMemories {
    std::vector<MemoryResource> memories;
    int64_t promptCharacters = 0;
};

// Shares the room the memories to process leave among the fixed blocks (the
// table above) and shows each block within its budget; sets the request's
// observations, connector authorisation and fingerprint.
void fitFixedBlocks(const RequestInput& in, PromptParts& parts, ActiveWorkIncrementalRequest& request) {
    const int64_t limit = Policy::maximumPromptCharacters;
    const auto& previous = in.previous;
    // The observations are sampled within their own maximum first; the room
    // they get below may sample them again, smaller.
    const int64_t sizingCharacters = parts.characters(request.plan.memories, {}, false);
    LatestObservationSampler::Sample sample = LatestObservationSampler::sample(
        in.events, in.now, sizingCharacters, ActiveWorkIncrementalRequest::observationMaximum);
    std::optional<PreviousItems> shared;
    if (previous) shared.emplace(*previous, ActiveWorkIncrementalRequest::previousQuoteCharacters);

    // What each fixed block needs shown whole (the previous snapshot with its
    // quotes shared out: more is never promised to it).
    std::map<FixedBlock, int64_t> need;
    need[FixedBlock::previousSnapshot] = shared ? shared->characters(0, 0) + characters(Builder::unresolvedContext(previous))
                                                : parts.charactersOf(FixedBlock::previousSnapshot);
    for (FixedBlock block : {FixedBlock::itemFeedback, FixedBlock::statusCorrections, FixedBlock::organization})
        need[block] = parts.charactersOf(block);
    need[FixedBlock::observations] = characters(sample.appendix);
    need[FixedBlock::appendix] = characters(in.connectorContext.appendix);

    // The memories to process keep their room (up to the reserve) and the
    // marker section without markers; the fixed blocks share the rest.
    const int64_t memoryRoom = std::min(parts.evidenceCharacters(request.plan.memories, false),
                                        ActiveWorkIncrementalRequest::memoryEvidenceReserve) +
                               characters(WorkMarkerInferencePolicy::prompt({}));
    const int64_t room = limit - parts.otherCharacters() - memoryRoom;
    std::map<FixedBlock, int64_t> promised;
    int64_t unpromised = std::max<int64_t>(room, 0);
    for (const FixedBlockShare& row : fixedBlocks) {
        int64_t share = std::min({need[row.block], row.share, unpromised});
        if (row.block == FixedBlock::appendix && share < need[row.block]) share = 0;  // whole or not at all
        promised[row.block] = share;
        unpromised -= share;
    }

    std::set<std::string> shownKeys;
    const ConnectorContext* connector = &ConnectorContext::empty();
    int64_t left = room;
    for (size_t i = 0; i < std::size(fixedBlocks); ++i) {
        const FixedBlock block = fixedBlocks[i].block;
        int64_t later = 0;
        for (size_t j = i + 1; j < std::size(fixedBlocks); ++j) later += promised[fixedBlocks[j].block];
        const int64_t budget = std::max(left - later, promised[block]);
        const bool whole = need[block] <= budget;
        switch (block) {
        case FixedBlock::previousSnapshot:
            shownKeys = fitPreviousSnapshot(parts, previous, shared ? &*shared : nullptr, budget);
            break;
        case FixedBlock::itemFeedback:
            if (!whole)
                parts.set(block, Builder::itemFeedback(in.presentation.itemDispositionsByStableKey, shownKeys, budget));
            break;
        case FixedBlock::statusCorrections:
            if (!whole)
                parts.set(block, Builder::statusCorrections(in.presentation.itemStatusCorrectionsByStableKey, shownKeys,
                                                            budget));
            break;
        case FixedBlock::organization:
            if (!whole)
                parts.set(block, ActiveWorkOrganizationPrompt::context(previous, in.presentation, shownKeys, budget));
            break;
        case FixedBlock::observations:
            if (!whole)
                sample = LatestObservationSampler::sample(in.events, in.now, sizingCharacters,
                                                          std::max<int64_t>(budget, 0));
            parts.set(block, sample.appendix);
            break;
        case FixedBlock::appendix:
            if (whole) connector = &in.connectorContext;
            parts.set(block, connector->appendix);
            break;
        }
        left -= parts.charactersOf(block);
    }
    request.context.connectorAuthorization = connector->authorization;
    request.context.observations = sample.records;
    request.context.cutoff = in.now;
    request.context.includesWorkActivities = false;
    request.latestFingerprint = Policy::fingerprint(sample.records);
}

// A backlog too large for one prompt goes in batches, oldest first: the
// largest chronological prefix that fits (the body budget stays the one
// planned for all of them), the rest on later refreshes. Returns the
// memories left for later, which never come in as context either: what is
// supplied counts as reviewed, and these must still be read as new.
std::set<Uuid> splitBacklog(PromptParts& parts, ActiveWorkIncrementalRequest& request, SuppliedMemories& supplied) {
    const int64_t limit = Policy::maximumPromptCharacters;
    std::vector<MemoryResource>& current = supplied.memories;
    std::set<Uuid> deferred;
    if (supplied.promptCharacters <= limit || current.empty()) return deferred;
    // The first prefix too large, less one (the whole list is too large).
    auto prefixTooLarge = [&](size_t count) {
        const std::vector<MemoryResource> prefix(current.begin(), current.begin() + static_cast<ptrdiff_t>(count));
        return parts.characters(prefix, {}, false) > limit;
    };
    const size_t fits = smallestFitting(1, current.size(), prefixTooLarge).value_or(1) - 1;
    if (fits > 0) {
        for (size_t i = fits; i < current.size(); ++i) deferred.insert(current[i].id());
        Logger("active-work").notice("Pending memories split: " + std::to_string(fits) + " sent now, " +
                                     std::to_string(current.size() - fits) + " left for the next refresh.");
        current.erase(current.begin() + static_cast<ptrdiff_t>(fits), current.end());
        request.plan.memories = current;
        supplied.promptCharacters = parts.characters(current, {}, false);
    }
    return deferred;
}

// Markers, each with its memories, while the prompt stays within the limit;
// none whose memories wait for a later batch.
void offerMarkers(const RequestInput& in, PromptParts& parts, const std::set<Uuid>& deferred,
                  ActiveWorkIncrementalRequest& request, SuppliedMemories& supplied) {
    std::vector<WorkMarkerInferenceInput> offered;
    for (auto& candidate :
         WorkMarkerInferencePolicy::candidates(in.workMarkers, in.catalog, in.previous, in.now, in.force)) {
        if (std::ranges::any_of(candidate.memories, [&](const MemoryResource& m) { return deferred.contains(m.id()); }))
            continue;
        offered.push_back(candidate);
        std::vector<MemoryResource> list = chronologicalUnion(supplied.memories, candidate.memories);
        const int64_t nextCharacters = parts.characters(list, offered, false);
        if (nextCharacters <= Policy::maximumPromptCharacters) {
            supplied.memories = std::move(list);
            supplied.promptCharacters = nextCharacters;
        } else {
            offered.pop_back();
        }
    }
    request.workMarkerInputs = std::move(offered);
}

// Context memories within both budgets (the prompt's limit and the context's
// growth limit); a later, smaller one may still fit.
void addContextMemories(const RequestInput& in, PromptParts& parts, const ActiveWorkContextRecall::Selection& recall,
                        const std::set<Uuid>& deferred, const ActiveWorkIncrementalRequest& request,
                        SuppliedMemories& supplied) {
    std::set<Uuid> present = deferred;
    for (const auto& memory : supplied.memories) present.insert(memory.id());
    int64_t added = 0;
    for (const auto& memory : ActiveWorkContextRecall::interleave<MemoryResource>(
             {Policy::contextMemories(request.plan, in.catalog, in.now), recall.memories})) {
        if (!present.insert(memory.id()).second) continue;
        std::vector<MemoryResource> list = chronologicalUnion(supplied.memories, {memory});
        const int64_t nextCharacters = parts.characters(list, request.workMarkerInputs, false);
        const int64_t growth = nextCharacters - supplied.promptCharacters;
        if (nextCharacters <= Policy::maximumPromptCharacters &&
            added + growth <= ActiveWorkIncrementalRequest::contextGrowthLimit) {
            supplied.memories = std::move(list);
            supplied.promptCharacters = nextCharacters;
            added += growth;
        }
    }
}

// The digest of each memory element of the prompt by upper-case memory id;
// throws invalidCatalog unless there is one per supplied memory.
std::map<std::string, std::string> suppliedDigests(const std::string& prompt, size_t suppliedCount) {
    std::map<std::string, std::string> digests;
    for (const auto& [id, digest] : ActiveWorkPromptBuilder::memoryElementDigests(prompt)) {
        std::string key = id;
        std::ranges::transform(key, key.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        digests[key] = digest;
    }
    if (digests.size() != suppliedCount) throw ActiveWorkIncrementalError::invalidCatalog();
    return digests;
}

}  // namespace

ActiveWorkIncrementalRequest ActiveWorkIncrementalRequest::prepare(
    const std::vector<MemoryResource>& catalog, const std::optional<ActiveWorkSnapshot>& previous,
    const AmbrelPresentationState& presentation, const std::vector<HistoryEvent>& events, Timestamp now, bool force,
    const std::vector<markers::WorkMarker>& workMarkers, std::optional<std::filesystem::path> workMarkerStoreURL,
    const ConnectorContext& connectorContext) {
    const RequestInput in{catalog, previous, presentation, events, now, force, workMarkers, connectorContext};
    const int64_t limit = Policy::maximumPromptCharacters;
    ActiveWorkIncrementalRequest request;
    request.plan = Policy::plan(catalog, previous, presentation, now);
    request.workMarkerStoreURL = std::move(workMarkerStoreURL);

    const bool feedbackUnchanged = previous && previous->inferenceCoverage &&
                                   previous->inferenceCoverage->feedbackFingerprint == request.plan.feedbackFingerprint;
    request.shouldCall = force || request.plan.bootstrap || request.plan.hasNewMemories || !feedbackUnchanged;

    ActiveWorkContextRecall::Selection recall;
    if (request.shouldCall) recall = ActiveWorkContextRecall::select(request.plan.memories, previous, catalog, now);

    ActiveWorkPromptBuilder::Options options;
    options.memoryBodyBudget = ActiveWorkPromptBuilder::memoryBodyBudget(std::max<size_t>(1, request.plan.memories.size()));
    options.now = now;
    options.additionalContextTitles = recall.contextTitles;
    for (const auto& memory : request.plan.memories) options.pendingMemoryIDs.insert(memory.id());
    PromptParts parts(previous, presentation, options);

    fitFixedBlocks(in, parts, request);

    SuppliedMemories supplied{request.plan.memories, 0};
    supplied.promptCharacters = parts.characters(supplied.memories, {}, false);
    if (request.shouldCall) {
        const std::set<Uuid> deferred = splitBacklog(parts, request, supplied);
        if (supplied.promptCharacters > limit)
            throw ActiveWorkIncrementalError::incompleteDelta(supplied.promptCharacters, limit);
        offerMarkers(in, parts, deferred, request, supplied);
        addContextMemories(in, parts, recall, deferred, request, supplied);
    }

    const bool activities = parts.characters(supplied.memories, request.workMarkerInputs, true) <= limit;
    std::string prompt = parts.text(supplied.memories, request.workMarkerInputs, activities);
    request.context.includesWorkActivities = activities;
    if (request.shouldCall) {
        const int64_t sent = characters(prompt);
        if (sent > limit) throw ActiveWorkIncrementalError::incompleteDelta(sent, limit);
    }

    request.suppliedContentSHA256 = suppliedDigests(prompt, supplied.memories.size());
    request.memories = std::move(supplied.memories);
    request.prompt = std::move(prompt);
    return request;
}

}  // namespace quenby
