#include <gtest/gtest.h>

#include "QuenbyCore/foundation/SearchTerms.h"

using namespace quenby;

TEST(SearchTerms, OptionsChooseLimitStopWordsAndOrder) {
    using V = std::vector<std::string>;
    using Order = text::SearchTermOptions::Order;
    const std::unordered_set<std::string> stop{"zeta", "据库"};
    const std::string query = "zeta 数据库, alpha zeta x";
    struct Case {
        text::SearchTermOptions options;
        V terms;
    } cases[] = {
        {{}, {"zeta", "数据库", "alpha", "数据", "据库"}},  // words first, then ideograph pairs
        {{.order = Order::sorted}, {"alpha", "zeta", "据库", "数据", "数据库"}},
        {{.stopWords = &stop}, {"数据库", "alpha", "数据"}},
        {{.limit = 2}, {"zeta", "数据库"}},
        {{.limit = 2, .order = Order::sorted}, {"alpha", "zeta"}},  // the limit applies to the order
    };
    for (const auto& c : cases) EXPECT_EQ(text::searchTerms(query, c.options), c.terms);
    EXPECT_TRUE(text::searchTerms("", {}).empty());
}
