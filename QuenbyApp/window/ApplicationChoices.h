#pragma once

// The installed applications the privacy page's chooser offers: one row per
// desktop-file id of the menus' entries (NoDisplay, Hidden, OnlyShowIn and
// NotShowIn honoured), by name, searchable. Pure functions; thread-safe.

#include <string>
#include <vector>

#include "QuenbyPlatform/DesktopEntryIndex.h"

namespace quenby::app {

struct ApplicationChoice {
    std::string id;    // the desktop-file id, the rule's identifier
    std::string name;  // the Chinese name when the entry has one
    std::string icon;  // an icon-theme name or an absolute path; may be empty

    friend bool operator==(const ApplicationChoice&, const ApplicationChoice&) = default;
};

// The parts of XDG_CURRENT_DESKTOP ("ubuntu:GNOME" gives both).
std::vector<std::string> currentDesktopNames();

// The listed applications of `index`, leaving out `ownID` (this program),
// sorted by name without regard to case, equal names by id.
std::vector<ApplicationChoice> applicationChoices(const platform::DesktopEntryIndex& index,
                                                  const std::vector<std::string>& currentDesktops,
                                                  const std::string& ownID);

// The choices whose name or id holds `search` (trimmed; case ignored); all of
// them for an empty search.
std::vector<ApplicationChoice> matchingApplicationChoices(const std::vector<ApplicationChoice>& choices,
                                                          const std::string& search);

}  // namespace quenby::app
