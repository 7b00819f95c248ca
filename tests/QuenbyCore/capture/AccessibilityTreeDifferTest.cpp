#include <gtest/gtest.h>

#include <string>

#include "QuenbyCore/capture/AccessibilityTreeDiffer.h"

namespace quenby {
namespace {

using Mode = AccessibilityTreeMode;

AccessibilityCaptureCoverage chunk(Uuid session, int64_t sequence, bool complete) {
    AccessibilityCaptureCoverage c;
    c.sessionID = session;
    c.sequence = sequence;
    c.isComplete = complete;
    c.cutoffReason = complete ? AccessibilityCaptureCoverage::CutoffReason::complete
                              : AccessibilityCaptureCoverage::CutoffReason::nodeQuantum;
    c.remainingFrontier = complete ? 0 : 5;  // a chunk budget leaves work behind
    return c;
}

// The last chunk of a traversal that ended without reading everything: nothing
// left to continue, and not complete.
AccessibilityCaptureCoverage endedShort(Uuid session, int64_t sequence,
                                        AccessibilityCaptureCoverage::CutoffReason reason) {
    AccessibilityCaptureCoverage c = chunk(session, sequence, false);
    c.cutoffReason = reason;
    c.remainingFrontier = 0;
    return c;
}

Uuid session(uint8_t n) {
    std::array<uint8_t, 16> b{};
    b[15] = n;
    return Uuid(b);
}

const std::string kTree =
    "window role=\"AXWindow\" title=\"Inbox\"\n"
    "window.0 role=\"AXButton\" title=\"Send\"\n"
    "window.1 role=\"AXStaticText\" value=\"Hi\"";

TEST(AccessibilityTreeDifferTest, WholeTreesFullThenDiffLines) {
    AccessibilityTreeDiffer differ;
    EXPECT_EQ(differ.context(std::nullopt, "s", std::nullopt), std::nullopt);
    EXPECT_EQ(differ.context(std::string(), "s", std::nullopt), std::nullopt);

    auto first = differ.context(kTree, "s", std::nullopt);
    EXPECT_EQ(first, (AccessibilityTreeContext{Mode::full, kTree, std::nullopt}));
    EXPECT_EQ(differ.context(kTree, "s", std::nullopt), std::nullopt);  // unchanged

    struct Case {
        const char* name;
        std::string tree;
        std::optional<std::string> diff;
    };
    const Case cases[] = {
        {"one changed title: removed line first",
         "window role=\"AXWindow\" title=\"Outbox\"\nwindow.0 role=\"AXButton\" title=\"Send\"\n"
         "window.1 role=\"AXStaticText\" value=\"Hi\"",
         "- role=\"AXWindow\" title=\"Inbox\"\n+ role=\"AXWindow\" title=\"Outbox\""},
        {"a moved element is no change",
         "window role=\"AXWindow\" title=\"Outbox\"\nwindow.7 role=\"AXButton\" title=\"Send\"\n"
         "window.1 role=\"AXStaticText\" value=\"Hi\"",
         std::nullopt},
        {"added and removed, each sorted",
         "window role=\"AXWindow\" title=\"Outbox\"\nwindow.2 role=\"AXButton\" title=\"B\"\n"
         "window.3 role=\"AXButton\" title=\"A\"\n\n",
         "- role=\"AXButton\" title=\"Send\"\n- role=\"AXStaticText\" value=\"Hi\"\n"
         "+ role=\"AXButton\" title=\"A\"\n+ role=\"AXButton\" title=\"B\""},
        {"a twin disappearing leaves its key",
         "window role=\"AXWindow\" title=\"Outbox\"\nwindow.2 role=\"AXButton\" title=\"B\"\n"
         "window.3 role=\"AXButton\" title=\"A\"\nwindow.4 role=\"AXButton\" title=\"A\"",
         std::nullopt},
        {"an element without attributes has the empty key, a line without space is its own key",
         "window role=\"AXWindow\" title=\"Outbox\"\nwindow.2 role=\"AXButton\" title=\"B\"\n"
         "window.3 role=\"AXButton\" title=\"A\"\nwindow.9 \nlonely",
         "+ \n+ lonely"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ctx = differ.context(c.tree, "s", std::nullopt);
        if (!c.diff) {
            EXPECT_EQ(ctx, std::nullopt);
        } else {
            EXPECT_EQ(ctx, (AccessibilityTreeContext{Mode::diff, *c.diff, std::nullopt}));
        }
    }
    // Scopes are independent.
    EXPECT_EQ(differ.context(kTree, "other", std::nullopt)->mode, Mode::full);
}

TEST(AccessibilityTreeDifferTest, CanonicallyEquivalentTextsAreOneKey) {
    AccessibilityTreeDiffer differ;
    differ.context(std::string("w title=\"caf\xC3\xA9\""), "s", std::nullopt);                 // composed é
    EXPECT_EQ(differ.context(std::string("w title=\"cafe\xCC\x81\""), "s", std::nullopt), std::nullopt);  // decomposed
}

TEST(AccessibilityTreeDifferTest, WholeTreeDiffIsCappedButChunkedDiffIsNot) {
    std::string big;
    for (int i = 0; i < 2000; ++i) big += "w." + std::to_string(i) + " title=\"element number " + std::to_string(i) + "\"\n";
    {
        AccessibilityTreeDiffer differ;
        differ.context(std::string("w role=\"x\""), "s", std::nullopt);
        auto ctx = differ.context(big, "s", std::nullopt);
        ASSERT_TRUE(ctx);
        EXPECT_EQ(ctx->text.size(), AccessibilityTreeDiffer::kDiffCharacterCap);
        EXPECT_EQ(ctx->text.rfind("- role=\"x\"\n+ ", 0), 0u);
    }
    {
        AccessibilityTreeDiffer differ;
        differ.context(std::string("w role=\"x\""), "s", chunk(session(1), 0, true));
        auto ctx = differ.context(big, "s", chunk(session(2), 0, true));
        ASSERT_TRUE(ctx);
        EXPECT_EQ(ctx->mode, Mode::diff);
        EXPECT_GT(ctx->text.size(), AccessibilityTreeDiffer::kDiffCharacterCap);
    }
}

TEST(AccessibilityTreeDifferTest, ChunkedTraversalOfUnseenThenKnownScope) {
    AccessibilityTreeDiffer differ;
    const Uuid a = session(1);
    auto c0 = differ.context(std::string("window role=\"W\"\nwindow.0 title=\"one\""), "s", chunk(a, 0, false));
    EXPECT_EQ(c0, (AccessibilityTreeContext{Mode::partial, "window role=\"W\"\nwindow.0 title=\"one\"", chunk(a, 0, false)}));
    // A key repeated within the traversal is left out.
    auto c1 = differ.context(std::string("window.1 title=\"two\"\nwindow.5 title=\"one\""), "s", chunk(a, 1, false));
    EXPECT_EQ(c1->text, "window.1 title=\"two\"");
    EXPECT_FALSE(differ.isKnown("s"));
    auto c2 = differ.context(std::string("window.2 title=\"three\""), "s", chunk(a, 2, true));
    EXPECT_EQ(c2, (AccessibilityTreeContext{Mode::partial, "window.2 title=\"three\"", chunk(a, 2, true)}));
    EXPECT_TRUE(differ.isKnown("s"));

    // The same tree again in one chunk: nothing changed, still a context with coverage.
    const Uuid b = session(2);
    auto same = differ.context(
        std::string("window role=\"W\"\nwindow.0 title=\"one\"\nwindow.1 title=\"two\"\nwindow.2 title=\"three\""), "s",
        chunk(b, 0, true));
    EXPECT_EQ(same, (AccessibilityTreeContext{Mode::partial, "", chunk(b, 0, true)}));

    // While known, an incomplete chunk lists only lines new to the last complete tree.
    const Uuid c = session(3);
    auto part = differ.context(std::string("window role=\"W\"\nwindow.3 title=\"four\""), "s", chunk(c, 0, false));
    EXPECT_EQ(part->text, "window.3 title=\"four\"");
    // A complete chunk with empty text still closes the traversal: the rest disappeared.
    auto done = differ.context(std::nullopt, "s", chunk(c, 1, true));
    EXPECT_EQ(done, (AccessibilityTreeContext{Mode::diff,
                                              "- title=\"one\"\n- title=\"three\"\n- title=\"two\"\n+ title=\"four\"",
                                              chunk(c, 1, true)}));
}

TEST(AccessibilityTreeDifferTest, FirstTraversalInOneChunkIsFullWithoutRepeatedKeys) {
    AccessibilityTreeDiffer differ;
    const Uuid a = session(1);
    auto ctx = differ.context(std::string("w role=\"W\"\nw.0 title=\"x\"\nw.1 title=\"x\""), "s", chunk(a, 0, true));
    EXPECT_EQ(ctx, (AccessibilityTreeContext{Mode::full, "w role=\"W\"\nw.0 title=\"x\"", chunk(a, 0, true)}));
}

TEST(AccessibilityTreeDifferTest, NewSessionAbandonsPendingLines) {
    AccessibilityTreeDiffer differ;
    differ.context(std::string("w role=\"W\""), "s", chunk(session(9), 0, true));  // known: {role="W"}
    differ.context(std::string("w.0 title=\"stale\""), "s", chunk(session(1), 0, false));
    auto fresh = differ.context(std::string("w role=\"W\"\nw.1 title=\"new\""), "s", chunk(session(2), 0, false));
    EXPECT_EQ(fresh->text, "w.1 title=\"new\"");  // compared with the baseline only
    auto done = differ.context(std::string(), "s", chunk(session(2), 1, true));
    EXPECT_EQ(done->text, "+ title=\"new\"");  // the stale line was never merged
}

// A traversal that ends short (a hard limit, elements that did not answer)
// knows only what it read: nothing it missed is removed, and what it listed
// once is not listed again by the next such traversal.
TEST(AccessibilityTreeDifferTest, TraversalsEndingShortNeverRemoveAndListLinesOnce) {
    using Cut = AccessibilityCaptureCoverage::CutoffReason;
    const std::string whole = "w role=\"W\"\nw.0 title=\"menu\"\nw.1 title=\"item\"\nw.2 title=\"text\"";
    const std::string withoutMenu = "w role=\"W\"\nw.2 title=\"text\"";
    struct Case {
        const char* name;
        bool knownFirst;  // a complete traversal made the scope known first
    };
    for (const Case& c : {Case{"known scope", true}, Case{"scope never read whole", false}}) {
        SCOPED_TRACE(c.name);
        AccessibilityTreeDiffer differ;
        uint8_t n = 1;
        if (c.knownFirst) differ.context(whole, "s", chunk(session(n++), 0, true));
        auto first = differ.context(withoutMenu, "s", endedShort(session(n++), 0, Cut::timeQuantum));
        EXPECT_EQ(first->text, c.knownFirst ? "" : withoutMenu);
        bool listed = c.knownFirst;  // the menu lines, once
        for (Cut cut : {Cut::timeQuantum, Cut::hardNodeLimit}) {
            // Each time cut somewhere else; in two chunks, the second ending short.
            auto a = differ.context(std::string("w.2 title=\"text\""), "s", chunk(session(n), 0, false));
            EXPECT_EQ(a->text, "");
            auto b = differ.context(whole, "s", endedShort(session(n++), 1, cut));
            EXPECT_EQ(b->mode, Mode::partial);
            EXPECT_EQ(b->text, listed ? "" : "w.0 title=\"menu\"\nw.1 title=\"item\"");
            listed = true;
            auto again = differ.context(withoutMenu, "s", endedShort(session(n++), 0, cut));
            EXPECT_EQ(again->text, "") << "nothing removed, nothing listed twice";
        }
        // A later complete traversal diffs against the last complete tree only.
        auto done = differ.context(withoutMenu, "s", chunk(session(n++), 0, true));
        if (c.knownFirst)
            EXPECT_EQ(done->text, "- title=\"item\"\n- title=\"menu\"");
        else
            EXPECT_EQ(done->mode, Mode::full);
    }
}

TEST(AccessibilityTreeDifferTest, ScopeMemoryIsBoundedLeastRecentlyUsedFirst) {
    AccessibilityTreeDiffer differ(3);
    for (const char* scope : {"a", "b", "c"}) differ.context(kTree, scope, std::nullopt);
    EXPECT_EQ(differ.context(kTree, "a", std::nullopt), std::nullopt);  // "a" is now the most recent
    differ.context(kTree, "d", std::nullopt);                           // evicts "b"
    EXPECT_EQ(differ.scopeCount(), 3u);
    EXPECT_TRUE(differ.isKnown("a"));
    EXPECT_FALSE(differ.isKnown("b"));
    EXPECT_EQ(differ.context(kTree, "b", std::nullopt)->mode, Mode::full);  // recorded in full again
    EXPECT_FALSE(differ.isKnown("c"));
    EXPECT_EQ(differ.scopeCount(), 3u);

    AccessibilityTreeDiffer defaults;
    for (int i = 0; i < 1000; ++i) defaults.context(kTree, "scope " + std::to_string(i), std::nullopt);
    EXPECT_EQ(defaults.scopeCount(), AccessibilityTreeDiffer::kDefaultMaximumScopes);
}

}  // namespace
}  // namespace quenby
