#include <gtest/gtest.h>

#include "QuenbyCore/memory/questions/HistorySegmentStore.h"
#include "QuenbyCore/memory/prompts/MemoryPromptBuilder.h"
#include "support/TempDir.h"

using namespace quenby;

// The application's stores search what the memory prompts would show: the
// evidence line drops a web address's query, so a secret in it is not found.
TEST(HistorySegmentStore, SearchScoresTheMemoryEvidenceLine) {
    quenby::testing::TempDir dir;
    ManualClock clock(Timestamp::fromWholeUnixSeconds(1741080000));
    const auto root = dir / "event-stream";
    auto store = makeHistorySegmentStore(root, 600, clock);
    HistoryEvent event(Uuid::random(), clock.now(), HistoryEventKind::windowChanged,
                       ApplicationContext{"浏览器", 42, "org.example.Browser", false},
                       WindowContext{"季度报表", "https://example.com/report?token=zz9secret", 7}, std::nullopt,
                       std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    store->append(event);
    const auto from = clock.now().addingSeconds(-60), to = clock.now().addingSeconds(60);

    EXPECT_EQ(store->searchEvents("季度报表", from, to, 10).size(), 1u);
    EXPECT_EQ(store->searchEvents("zz9secret", from, to, 10).size(), 0u);
    EXPECT_NE(MemoryPromptBuilder::eventEvidenceLine(event).find("example.com"), std::string::npos);

    SegmentStore plain(root, 600, clock);  // the injected default keeps the whole address
    EXPECT_EQ(plain.searchEvents("zz9secret", from, to, 10).size(), 1u);
}
