// The privacy page's application chooser as data: the installed applications
// of every XDG data folder, the user's and the Flatpak exports included, one
// row per id, with the entries a menu hides left out.

#include <gtest/gtest.h>

#include <fstream>

#include "QuenbyApp/window/ApplicationChoices.h"
#include "support/TempDir.h"

using namespace quenby;
using namespace quenby::app;
using quenby::testing::ScopedEnv;
using quenby::testing::TempDir;

namespace {

void entry(const std::filesystem::path& file, const std::string& body) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "[Desktop Entry]\nType=Application\nExec=true\n" << body;
}

std::vector<std::string> ids(const std::vector<ApplicationChoice>& choices) {
    std::vector<std::string> out;
    for (const auto& c : choices) out.push_back(c.id);
    return out;
}

TEST(ApplicationChoicesTest, EveryDataFolderOneRowPerIdWithoutTheEntriesMenusHide) {
    TempDir dir;
    const auto user = dir / "data", system = dir / "usr" / "share";
    ScopedEnv home("XDG_DATA_HOME", user.string());
    ScopedEnv dirs("XDG_DATA_DIRS", system.string());
    const auto apps = system / "applications";
    entry(user / "flatpak/exports/share/applications/org.example.Flat.desktop",
          "Name=Flat Notes\nName[zh_CN]=扁平笔记\nIcon=org.example.Flat\n");
    entry(apps / "org.gnome.TextEditor.desktop", "Name=Text Editor\nIcon=org.gnome.TextEditor\n");
    entry(user / "applications/org.gnome.TextEditor.desktop", "Name=My Editor\n");  // the user's wins
    entry(apps / "helper.desktop", "Name=Helper\nNoDisplay=true\n");
    entry(apps / "retired.desktop", "Name=Retired\n");
    entry(user / "applications/retired.desktop", "Name=Retired\nHidden=true\n");
    entry(apps / "kde-only.desktop", "Name=KDE Only\nOnlyShowIn=KDE;\n");
    entry(apps / "not-gnome.desktop", "Name=Not GNOME\nNotShowIn=GNOME;\n");
    entry(apps / "gnome-only.desktop", "Name=GNOME Only\nOnlyShowIn=XFCE;GNOME;\n");
    entry(apps / "com.quenby.app.desktop", "Name=Ambrel\n");
    entry(apps / "link.desktop", "Name=Link\nType=Link\n");
    entry(apps / "sub/nested.desktop", "Name=Nested\n");

    const auto choices = applicationChoices(platform::DesktopEntryIndex::loadFromSystem(), {"ubuntu", "GNOME"},
                                            "com.quenby.app");
    EXPECT_EQ(ids(choices), (std::vector<std::string>{"gnome-only", "org.gnome.TextEditor", "sub-nested",
                                                      "org.example.Flat"}));
    ASSERT_EQ(choices.size(), 4u);
    EXPECT_EQ(choices[1].name, "My Editor");
    EXPECT_EQ(choices[3].name, "扁平笔记");
    EXPECT_EQ(choices[3].icon, "org.example.Flat");

    EXPECT_EQ(ids(matchingApplicationChoices(choices, " 笔记 ")), std::vector<std::string>{"org.example.Flat"});
    EXPECT_EQ(ids(matchingApplicationChoices(choices, "EDITOR")), std::vector<std::string>{"org.gnome.TextEditor"});
    EXPECT_EQ(ids(matchingApplicationChoices(choices, "gnome")),
              (std::vector<std::string>{"gnome-only", "org.gnome.TextEditor"}));
    EXPECT_EQ(matchingApplicationChoices(choices, "").size(), 4u);
    EXPECT_TRUE(matchingApplicationChoices(choices, "nothing like it").empty());
}

}  // namespace
