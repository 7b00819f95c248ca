// libFuzzer target over the preparation of an active-work request. The input
// draws a memory catalog (repeated identifiers and empty windows included), a
// stored snapshot of up to 400 items with long milestones and quotes, the
// user's decisions and the force switch. Preparing either throws
// ActiveWorkIncrementalError or returns a request whose prompt, when a call is
// due, is within the limit and whose digests name every supplied memory once;
// anything else (another exception, a sanitizer report, an abort) is a finding.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "QuenbyCore/activework/inference/ActiveWorkIncrementalRequest.h"
#include "QuenbyCore/activework/model/inference/ActiveWorkIncrementalError.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace {

using namespace quenby;

constexpr int64_t kNow = 1'800'000'000;

Timestamp at(int64_t seconds) { return Timestamp::fromWholeUnixSeconds(seconds); }

// Text of `length` characters drawn from a few scripts, with the input's own bytes mixed in.
std::string text(FuzzedDataProvider& in, size_t length) {
    static const char* const pieces[] = {"a", "周", "<", "&", "\"", "\n", "👍🏽", "e\u0301", "\r"};
    std::string out = in.ConsumeRandomLengthString(16);
    for (size_t i = 0; i < length; ++i) out += pieces[i % (sizeof pieces / sizeof *pieces)];
    return out;
}

Uuid id(FuzzedDataProvider& in) {
    // Few distinct identifiers, so catalogs repeat them now and then.
    const uint8_t n = in.ConsumeIntegralInRange<uint8_t>(0, 40);
    char textual[37];
    std::snprintf(textual, sizeof textual, "00000000-0000-4000-8000-%012u", static_cast<unsigned>(n));
    return *Uuid::parse(textual);
}

MemoryResource memory(FuzzedDataProvider& in) {
    MemoryResource::Fields f;
    f.id = id(in);
    const int64_t end = kNow - in.ConsumeIntegralInRange<int64_t>(-600, 86400 * 30);
    f.windowEndedAt = at(end);
    f.windowStartedAt = at(end - in.ConsumeIntegralInRange<int64_t>(0, 2) * 600);
    f.createdAt = f.windowEndedAt;
    f.granularity = in.ConsumeBool() ? MemoryGranularity::tenMinutes : MemoryGranularity::sixHours;
    f.providerID = "fuzz";
    f.title = text(in, in.ConsumeIntegralInRange<size_t>(0, 200));
    f.description = text(in, in.ConsumeIntegralInRange<size_t>(0, 600));
    f.markdown = text(in, in.ConsumeIntegralInRange<size_t>(0, 12000));
    return MemoryResource(std::move(f));
}

ActiveWorkItem item(FuzzedDataProvider& in, int n) {
    ActiveWorkItem i;
    i.id = Uuid::random();
    i.stableKey = in.ConsumeBool() ? "item-" + std::to_string(n) : text(in, 3);
    i.title = text(in, in.ConsumeIntegralInRange<size_t>(0, 90));
    i.currentMilestone = text(in, in.ConsumeIntegralInRange<size_t>(0, 3000));
    if (in.ConsumeBool()) i.blocker = text(in, in.ConsumeIntegralInRange<size_t>(0, 1000));
    i.lastMeaningfulActivityAt = at(kNow - in.ConsumeIntegralInRange<int64_t>(0, 86400 * 90));
    i.confidence = 0.5;
    const size_t cited = in.ConsumeIntegralInRange<size_t>(0, 3);
    for (size_t c = 0; c < cited; ++c)
        i.evidence.push_back(ActiveWorkEvidence::make(id(in), "/m.md", at(kNow - 1200), at(kNow - 600), "t", "d", {}, 1));
    const size_t quotes = in.ConsumeIntegralInRange<size_t>(0, 2);
    if (quotes > 0) {
        std::vector<ActiveWorkObservationEvidence> sources;
        for (size_t q = 0; q < quotes; ++q)
            sources.push_back(ActiveWorkObservationEvidence::make(
                {{text(in, 1)}, "typed_text"}, text(in, in.ConsumeIntegralInRange<size_t>(0, 6000)),
                at(kNow - in.ConsumeIntegralInRange<int64_t>(0, 86400))));
        i.latestEvidence = std::move(sources);
    }
    return i;
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<MemoryResource> catalog;
    const size_t memories = in.ConsumeIntegralInRange<size_t>(0, 24);
    for (size_t m = 0; m < memories; ++m) catalog.push_back(memory(in));

    std::optional<ActiveWorkSnapshot> previous;
    AmbrelPresentationState presentation;
    if (in.ConsumeBool()) {
        std::vector<ActiveWorkItem> items;
        const int count = in.ConsumeIntegralInRange<int>(0, 400);
        for (int n = 0; n < count; ++n) items.push_back(item(in, n));
        for (const ActiveWorkItem& i : items) {
            if (in.ConsumeProbability<float>() >= 0.1f) continue;
            ActiveWorkItemDisposition d;
            d.stableKey = i.stableKey;
            d.itemID = i.id;
            d.title = i.title;
            d.kind = ActiveWorkItemDispositionKind::completed;
            d.createdAt = at(kNow - 60);
            d.evidenceCutoffAt = at(kNow - 60);
            presentation.itemDispositionsByStableKey[i.stableKey] = d;
        }
        previous = ActiveWorkSnapshot::make(ActiveWorkSnapshot::currentSchemaVersion, at(kNow - 60), "fuzz", {},
                                            at(kNow - 600), std::move(items));
        if (in.ConsumeBool()) {
            ActiveWorkInferenceCoverage coverage;
            for (const MemoryResource& m : catalog)
                if (in.ConsumeBool()) coverage.reviewedVersions[m.id().string()] = ActiveWorkIncrementalPolicy::revision(m);
            if (in.ConsumeBool())
                coverage.feedbackFingerprint = ActiveWorkIncrementalPolicy::feedbackFingerprint(presentation);
            for (const ActiveWorkItem& i : previous->workItems)
                if (in.ConsumeBool()) coverage.unresolvedByKey[i.stableKey] = {id(in), id(in)};
            previous->inferenceCoverage = std::move(coverage);
        }
    }
    const bool force = in.ConsumeBool();

    try {
        const ActiveWorkIncrementalRequest request = ActiveWorkIncrementalRequest::prepare(
            catalog, previous, presentation, {}, at(kNow), force, {}, std::nullopt);
        if (request.shouldCall)
            check(text::characterCount(request.prompt) <=
                  static_cast<size_t>(ActiveWorkIncrementalPolicy::maximumPromptCharacters));
        check(request.suppliedContentSHA256.size() == request.memories.size());
        for (const MemoryResource& m : request.memories) {
            std::string key = m.id().string();
            check(request.suppliedContentSHA256.contains(key));
        }
    } catch (const ActiveWorkIncrementalError&) {
    }
    return 0;
}
