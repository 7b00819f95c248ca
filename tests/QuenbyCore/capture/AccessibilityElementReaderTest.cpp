#include <gtest/gtest.h>

#include <string>

#include "support/FakeAccessibility.h"
#include "QuenbyCore/capture/AccessibilityElementReader.h"
#include "QuenbyCore/capture/AccessibilityValuePolicy.h"

namespace quenby {
namespace {

using testing::FakeAccessibilityElement;
using Reader = AccessibilityElementReader;
using OptText = std::optional<std::string>;

TEST(AccessibilityValuePolicyTest, SecureAndEditableRolesTable) {
    struct Case {
        OptText role;
        OptText subrole;
        bool secure;
        bool withoutEditable;
        bool withEditable;
    };
    const Case cases[] = {
        {"AXTextField", "AXSecureTextField", true, false, false},
        {"AXSecureTextField", std::nullopt, true, false, false},
        {std::nullopt, "PasswordEntry", true, false, false},
        {"AXTextField", std::nullopt, false, false, true},
        {"AXTextArea", std::nullopt, false, false, true},
        {"AXWebArea", "AXTextView", false, false, true},
        {"AXSearchField", std::nullopt, false, false, true},
        {"AXComboBox", std::nullopt, false, false, true},
        {"axtextfield", std::nullopt, false, false, true},
        {"AXStaticText", std::nullopt, false, true, true},
        {"AXButton", std::nullopt, false, true, true},
        {"AXCheckBox", std::nullopt, false, true, true},
        {std::nullopt, std::nullopt, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role.value_or("-") + "/" + c.subrole.value_or("-"));
        EXPECT_EQ(AccessibilityValuePolicy::isSecure(c.role, c.subrole), c.secure);
        EXPECT_EQ(AccessibilityValuePolicy::mayCaptureValue(c.role, c.subrole, false), c.withoutEditable);
        EXPECT_EQ(AccessibilityValuePolicy::mayCaptureValue(c.role, c.subrole, true), c.withEditable);
    }
}

// Browsers and editors put U+FFFC where a link, image or widget sits in a
// text; such placeholders (and the annotation marks beside them) are no text.
TEST(AccessibilityElementReaderTest, ObjectReplacementCharactersAreDropped) {
    struct Case {
        std::string stored;
        std::string read;
    };
    const Case cases[] = {
        {"see \uFFFC here", "see  here"},
        {"\uFFFC\uFFFC\uFFFC", ""},
        {"a\uFFF9b\uFFFAc\uFFFBd", "abcd"},
        {"keep \uFFFD and \uFFFE?", "keep \uFFFD and \uFFFE?"},
        {"中\uFFFC文", "中文"},
    };
    for (const auto& c : cases) {
        auto e = FakeAccessibilityElement::make();
        e->set("AXValue", c.stored);
        EXPECT_EQ(Reader::stringAttribute(e->ref(), "AXValue", 100), c.read) << c.stored;
    }
    // The cap counts what is left.
    auto e = FakeAccessibilityElement::make();
    e->set("AXValue", std::string("\uFFFC\uFFFCabc"));
    EXPECT_EQ(Reader::stringAttribute(e->ref(), "AXValue", 2), "ab");
}

TEST(AccessibilityElementReaderTest, HiddenOnlyWhenTheElementSaysSo) {
    auto e = FakeAccessibilityElement::make({{"AXRole", "AXGroup"}});
    EXPECT_FALSE(Reader::isHidden(e->ref()));
    e->set("AXHidden", AccessibilityNumber{true});
    EXPECT_TRUE(Reader::isHidden(e->ref()));
    e->set("AXHidden", AccessibilityNumber{false});
    EXPECT_FALSE(Reader::isHidden(e->ref()));
    e->set("AXHidden", std::string("yes"));  // not a Boolean: shown
    EXPECT_FALSE(Reader::isHidden(e->ref()));
    EXPECT_FALSE(Reader::isHidden(AccessibilityElementRef()));
}

TEST(AccessibilityElementReaderTest, StringAttributeConvertsAndCaps) {
    auto e = FakeAccessibilityElement::make();
    e->set("text", std::string("plain"));
    e->set("empty", std::string());
    e->set("url", AccessibilityURL{"https://example.com/a?b=1"});
    e->set("on", AccessibilityNumber{true});
    e->set("off", AccessibilityNumber{false});
    e->set("int", AccessibilityNumber{int64_t{42}});
    e->set("real", AccessibilityNumber{0.5});
    e->set("integral", AccessibilityNumber{3.0});
    e->set("point", AccessibilityOtherValue{"AXPoint"});
    e->set("element", FakeAccessibilityElement::make()->ref());
    e->set("long", std::string(5000, 'x'));
    // Each flag is one user-perceived character of eight bytes.
    std::string flags;
    for (int i = 0; i < 5; ++i) flags += "\U0001F1E8\U0001F1F3";
    e->set("flags", flags);
    e->set("cjk", std::string("中文标题"));
    e->set("broken", std::string("ok\xff"));

    const auto ref = e->ref();
    auto read = [&](const char* name, size_t cap = 100) { return Reader::stringAttribute(ref, name, cap); };
    EXPECT_EQ(read("text"), "plain");
    EXPECT_EQ(read("empty"), "");
    EXPECT_EQ(read("url"), "https://example.com/a?b=1");
    EXPECT_EQ(read("on"), "1");
    EXPECT_EQ(read("off"), "0");
    EXPECT_EQ(read("int"), "42");
    EXPECT_EQ(read("real"), "0.5");
    EXPECT_EQ(read("integral"), "3");
    EXPECT_EQ(read("point"), std::nullopt);
    EXPECT_EQ(read("element"), std::nullopt);
    EXPECT_EQ(read("missing"), std::nullopt);
    EXPECT_EQ(read("long", Reader::kTitleCap)->size(), 4096u);
    EXPECT_EQ(read("flags", 2), "\U0001F1E8\U0001F1F3\U0001F1E8\U0001F1F3");
    EXPECT_EQ(read("cjk", 2), "中文");
    EXPECT_EQ(read("broken"), "ok\xEF\xBF\xBD");
    EXPECT_EQ(Reader::stringAttribute(AccessibilityElementRef(), "text", 10), std::nullopt);
}

TEST(AccessibilityElementReaderTest, ElementReadersKeepOnlyElements) {
    auto e = FakeAccessibilityElement::make();
    auto a = FakeAccessibilityElement::make();
    auto b = FakeAccessibilityElement::make();
    e->set("AXChildren", AccessibilityArray{a->ref(), std::string("noise"), AccessibilityNumber{int64_t{1}}, b->ref()});
    e->set("AXFocusedWindow", a->ref());
    e->set("AXTitle", std::string("not an element"));

    auto children = Reader::elementArrayAttribute(e->ref(), "AXChildren");
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], a->ref());
    EXPECT_EQ(children[1], b->ref());
    EXPECT_TRUE(Reader::elementArrayAttribute(e->ref(), "AXTitle").empty());
    EXPECT_TRUE(Reader::elementArrayAttribute(e->ref(), "AXContents").empty());
    EXPECT_EQ(Reader::copyElement(e->ref(), "AXFocusedWindow"), a->ref());
    EXPECT_EQ(Reader::copyElement(e->ref(), "AXTitle"), std::nullopt);
    EXPECT_EQ(Reader::copyElement(e->ref(), "AXFocusedUIElement"), std::nullopt);
}

TEST(AccessibilityElementReaderTest, SecureFieldValueIsNeverRequested) {
    for (bool includeEditable : {false, true}) {
        auto e = FakeAccessibilityElement::make(
            {{"AXRole", "AXTextField"}, {"AXSubrole", "AXSecureTextField"}, {"AXValue", "hunter2"}, {"AXTitle", "密码"}});
        auto c = Reader::elementContext(e->ref(), includeEditable);
        EXPECT_TRUE(c.isSecureTextField);
        EXPECT_EQ(c.value, std::nullopt);
        EXPECT_EQ(c.title, "密码");
        EXPECT_EQ(e->readCount("AXValue"), 0);
        EXPECT_EQ(Reader::renderedLine("p", c).find("hunter2"), std::string::npos);
    }
}

TEST(AccessibilityElementReaderTest, ElementContextAppliesValuePolicyAndCaps) {
    auto area = FakeAccessibilityElement::make({{"AXRole", "AXTextArea"}});
    area->set("AXValue", std::string(20000, 'v'));
    EXPECT_EQ(Reader::elementContext(area->ref(), false).value, std::nullopt);
    EXPECT_EQ(area->readCount("AXValue"), 0);
    EXPECT_EQ(Reader::elementContext(area->ref(), true).value->size(), 16384u);

    auto label = FakeAccessibilityElement::make({{"AXRole", "AXStaticText"}, {"AXValue", "Hello"}});
    EXPECT_EQ(Reader::elementContext(label->ref(), false).value, "Hello");

    auto bare = FakeAccessibilityElement::make({{"AXValue", "anything"}});
    EXPECT_EQ(Reader::elementContext(bare->ref(), false).value, "anything");

    auto box = FakeAccessibilityElement::make({{"AXRole", "AXCheckBox"}});
    box->set("AXValue", AccessibilityNumber{true});
    EXPECT_EQ(Reader::elementContext(box->ref(), false).value, "1");

    auto full = FakeAccessibilityElement::make({{"AXRole", "AXButton"},
                                                {"AXSubrole", "AXCloseButton"},
                                                {"AXDescription", "关闭"},
                                                {"AXPlaceholderValue", "ph"},
                                                {"AXIdentifier", std::string(600, 'i')}});
    full->set("AXTitle", std::string(5000, 't'));
    auto c = Reader::elementContext(full->ref(), false);
    EXPECT_EQ(c.role, "AXButton");
    EXPECT_EQ(c.subrole, "AXCloseButton");
    EXPECT_EQ(c.title, std::string(4096, 't'));
    EXPECT_EQ(c.elementDescription, "关闭");
    EXPECT_EQ(c.placeholder, "ph");
    EXPECT_EQ(c.identifier, std::string(512, 'i'));
    EXPECT_FALSE(c.isSecureTextField);
}

TEST(AccessibilityElementReaderTest, RenderedLineTable) {
    struct Case {
        const char* name;
        AccessibilityElementContext context;
        std::string expected;
    };
    AccessibilityElementContext all{"r", "s", "t", "d", "v", "p", "i", false};
    AccessibilityElementContext secure{"AXTextField", "AXSecureTextField", std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt, true};
    const Case cases[] = {
        {"no fields", {}, "window.3.0 "},
        {"role and title", {"AXButton", std::nullopt, "Send"}, "window.3.0 role=\"AXButton\" title=\"Send\""},
        {"every field in order", all,
         "window.3.0 role=\"r\" subrole=\"s\" title=\"t\" description=\"d\" value=\"v\" placeholder=\"p\" "
         "identifier=\"i\""},
        {"empty field", {std::nullopt, std::nullopt, ""}, "window.3.0 title=\"\""},
        {"line feed and quote escaped, others kept",
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "a\nb \"q\" c\\d\r\te"},
         "window.3.0 value=\"a\\nb \\\"q\\\" c\\d\r\te\""},
        {"secure flag never written", secure,
         "window.3.0 role=\"AXTextField\" subrole=\"AXSecureTextField\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Reader::renderedLine("window.3.0", c.context), c.expected);
    }
}

}  // namespace
}  // namespace quenby
