// Whole prompts of large, varied windows, pinned by digest: the builder's
// faster paths (one bounded activity for both encodings, no copy of events
// already in order, line-wise character counts) must not change a byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "EvidenceTestSupport.h"
#include "QuenbyCore/foundation/Uuid.h"
#include "QuenbyCore/memory/prompts/MemoryPrompts.h"

namespace quenby {
namespace {

using namespace evidence_testing;
namespace mpb = MemoryPromptBuilder;

// A deterministic mix: editor typing bursts, submits, repeated long selections
// (shared text), clicks with targets, accessibility trees, web pages with
// queries, CJK and combining text; several events share a timestamp.
std::vector<HistoryEvent> mixedWindow(int count, uint32_t seed) {
    uint32_t state = seed;
    const auto next = [&] { return state = state * 1664525u + 1013904223u; };
    const std::string texts[] = {"数据库连接池的超时设置需要改为三十秒，并且在发布说明中写明。",
                                 "Fix the crash when the segment folder is missing (issue 42)",
                                 "Cafe\u0301 menu — 项目进度 👍🏽", "password=hunter2 should never show"};
    std::vector<HistoryEvent> events;
    for (int i = 0; i < count; ++i) {
        const double seconds = static_cast<double>((next() >> 8) % 600);
        const unsigned roll = (next() >> 8) % 10;
        HistoryEvent e = event(i + 1, seconds, HistoryEventKind::mouseClick);
        const bool browser = roll >= 8;
        e.application = browser ? app("Firefox", "org.mozilla.firefox") : app("文本编辑器", "org.gnome.TextEditor");
        e.window = browser ? window("Issue " + std::to_string(i % 5) + " - tracker",
                                    "https://tracker.example.com/issues/" + std::to_string(i % 5) + "?token=x#frag")
                           : window("notes-" + std::to_string(i % 3) + ".md");
        AccessibilityElementContext target;
        target.role = "AXTextArea";
        target.title = "Body";
        target.value = texts[i % 4] + " " + std::to_string(i % 11);
        switch (roll) {
            case 0:
            case 1:
                e.kind = HistoryEventKind::keyboardInput;
                e.keyboard = KeyboardContext{};
                e.keyboard->text = std::string(1, static_cast<char>('a' + i % 26));
                e.keyboard->target = target;
                break;
            case 2:
                e.kind = HistoryEventKind::keyboardSubmit;
                e.keyboard = KeyboardContext{};
                e.keyboard->text = texts[(i / 3) % 4];
                e.keyboard->target = target;
                break;
            case 3:
            case 4:
                e.kind = HistoryEventKind::selectionChanged;
                e.selection = SelectionContext{};
                e.selection->selectedText = repeated(texts[i % 2], 3);
                break;
            case 5:
                e.kind = HistoryEventKind::accessibilityChanged;
                e.accessibility =
                    tree("- AXWindow \"notes\"\n  - AXStaticText \"" + texts[i % 4] + "\"\n  - AXButton \"发送\"\n",
                         i % 2 ? AccessibilityTreeMode::full : AccessibilityTreeMode::diff);
                break;
            default:
                e.mouse = MouseContext{};
                e.mouse->button = "left";
                e.mouse->clickCount = 1;
                e.mouse->target = target;
                break;
        }
        events.push_back(std::move(e));
    }
    return events;
}

MemoryResource priorMemory(int n, double startSeconds) {
    MemoryResource::Fields f;
    f.id = uuid(90000 + n);
    f.createdAt = at(startSeconds + 600);
    f.windowStartedAt = at(startSeconds);
    f.windowEndedAt = at(startSeconds + 600);
    f.providerID = "fake";
    f.title = "Earlier " + std::to_string(n);
    f.description = "Description";
    f.applications = {"org.gnome.TextEditor"};
    f.markdown =
        "## Memory summary\n用户决定把归档和删除区分开。\n### Relevant prior context\nRelease 1.2 is due on "
        "Friday.\n## Recording summary\nEdited notes " +
        std::to_string(n) + ".";
    return MemoryResource(std::move(f));
}

struct Digest {
    std::string prompt;
    size_t allowed;
    size_t references;
};

Digest digestOf(const mpb::TenMinuteRequest& r) {
    return {sha256Hex(r.prompt), r.allowedEventIDs.size(), r.sourceEventIDsByReference.size()};
}

TEST(MemoryPromptLargeWindowTest, RequestsAreUnchanged) {
    const std::vector<MemoryResource> prior{priorMemory(1, -600), priorMemory(2, -1200)};
    WorkMarker marker;
    marker.id = uuid(77777);
    marker.occurredAt = at(300);
    marker.observedAt = at(300);
    marker.application = app("文本编辑器", "org.gnome.TextEditor");
    marker.sourceEventIDs = {uuid(10)};

    auto sorted600 = mixedWindow(600, 7);
    std::stable_sort(sorted600.begin(), sorted600.end(),
                     [](const HistoryEvent& a, const HistoryEvent& b) { return a.timestamp < b.timestamp; });
    struct Case {
        const char* name;
        std::vector<HistoryEvent> events;
        std::vector<MemoryResource> prior;
        std::vector<WorkMarker> markers;
        Digest expected;
    };
    const Case cases[] = {
        {"600 unsorted",
         mixedWindow(600, 7),
         {},
         {},
         {"9f1373df83d45aec24f40ca37c556efe7e8defc85aac95de4e7ca4302444ed59", 309, 309}},
        {"600 sorted",
         sorted600,
         {},
         {},
         {"9f1373df83d45aec24f40ca37c556efe7e8defc85aac95de4e7ca4302444ed59", 309, 309}},
        {"600 with prior and marker",
         mixedWindow(600, 7),
         prior,
         {marker},
         {"1ece6beaae80a061a8e17b94d34ff4b0305924640938cde32d436860a673cc06", 310, 310}},
        {"2000",
         mixedWindow(2000, 11),
         prior,
         {},
         {"6de75410ebc9491e6d3fd43a508c04866ca10e6b09a97cedc0d0230c23273a66", 298, 298}},
        {"40",
         mixedWindow(40, 3),
         {},
         {marker},
         {"a7053c6de5e152cb3d2f574d6c4e7305906724a6da23569c8cc3f4e93b4f0ffe", 32, 32}},
    };
    // The unsorted and sorted windows are the same window, with one digest.
    for (const auto& c : cases) {
        const Digest d = digestOf(mpb::buildTenMinuteRequest(c.events, at(0), at(600), c.prior, c.markers));
        EXPECT_EQ(d.prompt, c.expected.prompt) << c.name;
        EXPECT_EQ(d.allowed, c.expected.allowed) << c.name;
        EXPECT_EQ(d.references, c.expected.references) << c.name;
    }
}

TEST(MemoryPromptLargeWindowTest, GeneralBuilderVariantsAreUnchanged) {
    const auto events = mixedWindow(600, 7);
    const std::vector<MemoryResource> prior{priorMemory(1, -600)};
    struct Case {
        MemoryInputSelection selection;
        MemoryExpression expression;
        MemoryActivityTextEncoding encoding;
        const char* expected;
    };
    const Case cases[] = {
        {MemoryInputSelection::legacy, MemoryExpression::legacy, MemoryActivityTextEncoding::sharedText,
         "2f5ef42087431dd2188806a8bd330a9e9de3c73a7fa52bb1c84e0e44c586f10c"},
        {MemoryInputSelection::legacy, MemoryExpression::observedChanges, MemoryActivityTextEncoding::sharedText,
         "2ec05a0edb3bfcead89e6283b6fe90a8b6408e25b8fbacdb0c5830b1ac405019"},
        {MemoryInputSelection::balanced, MemoryExpression::legacy, MemoryActivityTextEncoding::literal,
         "6c0551025a7ef6b8e9535ba6fb8a3137460d373fbf28037eedd062222b9b359a"},
        {MemoryInputSelection::contextPacked, MemoryExpression::legacy, MemoryActivityTextEncoding::sharedText,
         "04a34fe53a714349297de56e25a9e6eaa10ce29e2ba6e3b2158e1e298bf2afc5"},
        {MemoryInputSelection::contextPackedSupplemented, MemoryExpression::observedChanges,
         MemoryActivityTextEncoding::literal, "97eacc2d0be4a26b74d87bbea9b194bde154fe9361fbb76942e81ece4ce6bcc0"},
    };
    for (const auto& c : cases) {
        const std::string prompt =
            mpb::buildTenMinute(events, at(0), at(600), prior, c.selection, c.expression, c.encoding, {uuid(10)});
        EXPECT_EQ(sha256Hex(prompt), c.expected) << static_cast<int>(c.selection);
    }
}

}  // namespace
}  // namespace quenby
