// The marker evidence a memory gives the active-work prompt: the fact
// paragraphs its body still holds.

#include <gtest/gtest.h>

#include "QuenbyCore/memory/store/MemoryResource.h"
#include "QuenbyCore/memory/store/MemoryWorkMarker.h"

namespace quenby {
namespace {

constexpr int64_t kNine = 1714554000;  // 2024-05-01 09:00:00 UTC

MemoryWorkMarker markerWith(int64_t occurred, std::optional<std::string> observation) {
    MemoryWorkMarker m;
    m.marker = markers::WorkMarker::make(Uuid::random(), Timestamp::fromWholeUnixSeconds(occurred),
                                         Timestamp::fromWholeUnixSeconds(occurred), std::nullopt, std::nullopt, {});
    m.observation = std::move(observation);
    return m;
}

MemoryResource memoryWith(std::string markdown, std::optional<std::vector<MemoryWorkMarker>> markers) {
    MemoryResource::Fields f;
    f.id = Uuid::random();
    f.windowStartedAt = Timestamp::fromWholeUnixSeconds(kNine);
    f.windowEndedAt = Timestamp::fromWholeUnixSeconds(kNine + 600);
    f.markdown = std::move(markdown);
    f.workMarkers = std::move(markers);
    return MemoryResource(std::move(f));
}

}  // namespace

TEST(MemoryWorkMarkerEvidenceTest, QuotesTheParagraphsTheBodyStillHolds) {
    const auto first = markerWith(kNine + 330, "改写发布说明");
    const auto second = markerWith(kNine + 400, "Cafe\u0301 menu");  // decomposed é
    const auto silent = markerWith(kNine + 450, "");
    EXPECT_EQ(first.factParagraph(), "标记附近的观察（2024-05-01T09:05:30Z）：改写发布说明");
    EXPECT_EQ(silent.factParagraph(), std::nullopt);

    const std::string body = "## Memory summary\nWork.\n\n### 标记附近的工作\n\n" + *first.factParagraph() +
                             "\n\n标记附近的观察（2024-05-01T09:06:40Z）：Caf\u00e9 menu";
    struct Case {
        const char* name;
        std::string markdown;
        std::optional<std::vector<MemoryWorkMarker>> markers;
        std::string expected;
    };
    const Case cases[] = {
        {"no markers", body, std::nullopt, ""},
        {"no observations", body, std::vector<MemoryWorkMarker>{silent, markerWith(kNine + 500, std::nullopt)}, ""},
        {"both, a blank line apart, composed form equal", body, std::vector<MemoryWorkMarker>{first, silent, second},
         *first.factParagraph() + "\n\n" + *second.factParagraph()},
        {"a paragraph gone from the body", "## Memory summary\nRegenerated.\n\n" + *second.factParagraph(),
         std::vector<MemoryWorkMarker>{first, second}, *second.factParagraph()},
    };
    for (const auto& c : cases) EXPECT_EQ(MemoryWorkMarker::evidence(memoryWith(c.markdown, c.markers)), c.expected) << c.name;
}

}  // namespace quenby
