#include <gtest/gtest.h>

#include "QuenbyCore/capture/WorkActivityContext.h"

namespace quenby {
namespace {

ApplicationContext app(std::optional<std::string> bundle) {
    ApplicationContext a;
    a.name = "App";
    a.bundleIdentifier = std::move(bundle);
    return a;
}

WindowContext window(std::optional<std::string> title, std::optional<std::string> url,
                     std::optional<uint32_t> id = std::nullopt) {
    return WindowContext{std::move(title), std::move(url), id};
}

TEST(WorkActivityContextTest, AbsentWithoutAnIdentifiableContext) {
    struct Case {
        const char* name;
        std::optional<ApplicationContext> application;
        std::optional<WindowContext> window;
    };
    const Case cases[] = {
        {"no application", std::nullopt, window("Inbox", std::nullopt)},
        {"no bundle identifier", app(std::nullopt), window("Inbox", std::nullopt)},
        {"empty bundle identifier", app(""), window("Inbox", std::nullopt)},
        {"no window", app("com.example.app"), std::nullopt},
        {"neither title nor address", app("com.example.app"), window(std::nullopt, std::nullopt, 7)},
        {"only white space", app("com.example.app"), window(" \n\t", "\u3000 ", 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkActivityContext::identifier(c.application, c.window), std::nullopt);
    }
}

// Expected digests computed independently, e.g.
// printf '%s' '["a","b","",""]' | sha256sum
TEST(WorkActivityContextTest, DigestOfTheEscapedCompactArray) {
    struct Case {
        std::optional<ApplicationContext> application;
        WindowContext window;
        const char* hex;
    };
    const Case cases[] = {
        {app("a"), window("b", std::nullopt), "27cac759db46dfc514502a353dd3b8a30b42fa784b9902ab66389e2722172195"},
        // Trimmed title, slashes escaped, window id in decimal.
        {app("com.example.app"), window(" Inbox \n", "https://example.com/a", 42),
         "a5d0aa136d02245980cc09c899f66ed67cfa7d2bb0c71c558b9f5a99b5176640"},
        // Non-ASCII as UTF-8, quotes escaped.
        {app("org.gnome.TextEditor"), window("笔记 \"草稿\"", ""),
         "34611b2262c9db2bf3d3c89926c95d8c249859e06ea1b9aef3086f638d55008f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorkActivityContext::identifier(c.application, c.window), std::optional<std::string>(c.hex));
    }
}

TEST(WorkActivityContextTest, WindowIdentifierAndNameMatter) {
    auto base = WorkActivityContext::identifier(app("com.example.app"), window("Inbox", std::nullopt));
    auto withID = WorkActivityContext::identifier(app("com.example.app"), window("Inbox", std::nullopt, 1));
    ApplicationContext renamed = app("com.example.app");
    renamed.name = "Other";
    renamed.processIdentifier = 99;
    EXPECT_NE(base, withID);
    EXPECT_EQ(base, WorkActivityContext::identifier(renamed, window("Inbox", std::nullopt)));
}

}  // namespace
}  // namespace quenby
