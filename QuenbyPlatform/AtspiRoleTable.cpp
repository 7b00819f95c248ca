#include "QuenbyPlatform/AtspiRoleTable.h"

#include <array>

namespace quenby::platform {

namespace {

struct RoleRow {
    std::string_view atspi;
    std::string_view role;
    std::string_view subrole;  // empty: none
};

// Single-line and multi-line text roles are decided by state, below.
constexpr std::array<RoleRow, 66> kRoles{{
    {"password text", "AXTextField", "AXSecureTextField"},
    {"terminal", "AXTextArea", "AXTerminal"},
    {"document web", "AXWebArea", ""},
    {"document text", "AXTextArea", ""},
    {"document email", "AXWebArea", ""},
    {"document frame", "AXGroup", ""},
    {"document spreadsheet", "AXTable", ""},
    {"document presentation", "AXGroup", ""},
    {"push button", "AXButton", ""},
    {"button", "AXButton", ""},
    {"push button menu", "AXMenuButton", ""},
    {"toggle button", "AXCheckBox", "AXToggle"},
    {"check box", "AXCheckBox", ""},
    {"radio button", "AXRadioButton", ""},
    {"combo box", "AXComboBox", ""},
    {"spin button", "AXIncrementor", ""},
    {"slider", "AXSlider", ""},
    {"progress bar", "AXProgressIndicator", ""},
    {"level bar", "AXLevelIndicator", ""},
    {"scroll bar", "AXScrollBar", ""},
    {"label", "AXStaticText", ""},
    {"static", "AXStaticText", ""},
    {"caption", "AXStaticText", ""},
    {"heading", "AXHeading", ""},
    {"link", "AXLink", ""},
    {"image", "AXImage", ""},
    {"icon", "AXImage", ""},
    {"frame", "AXWindow", "AXStandardWindow"},
    {"window", "AXWindow", "AXStandardWindow"},
    {"dialog", "AXWindow", "AXDialog"},
    {"alert", "AXWindow", "AXDialog"},
    {"file chooser", "AXWindow", "AXDialog"},
    {"color chooser", "AXWindow", "AXDialog"},
    {"font chooser", "AXWindow", "AXDialog"},
    {"application", "AXApplication", ""},
    {"menu bar", "AXMenuBar", ""},
    {"menu", "AXMenu", ""},
    {"popup menu", "AXMenu", ""},
    {"menu item", "AXMenuItem", ""},
    {"check menu item", "AXMenuItem", ""},
    {"radio menu item", "AXMenuItem", ""},
    {"tearoff menu item", "AXMenuItem", ""},
    {"tool bar", "AXToolbar", ""},
    {"table", "AXTable", ""},
    {"tree table", "AXOutline", ""},
    {"tree", "AXOutline", ""},
    {"list", "AXList", ""},
    {"list box", "AXList", ""},
    {"table cell", "AXCell", ""},
    {"tree item", "AXRow", "AXOutlineRow"},
    {"table row", "AXRow", ""},
    {"table column header", "AXCell", ""},
    {"table row header", "AXCell", ""},
    {"page tab list", "AXTabGroup", ""},
    {"page tab", "AXRadioButton", "AXTabButton"},
    {"scroll pane", "AXScrollArea", ""},
    {"split pane", "AXSplitGroup", ""},
    {"tool tip", "AXHelpTag", ""},
    {"tooltip", "AXHelpTag", ""},
    {"separator", "AXSplitter", ""},
    {"panel", "AXGroup", ""},
    {"filler", "AXGroup", ""},
    {"section", "AXGroup", ""},
    {"grouping", "AXGroup", ""},
    {"form", "AXGroup", ""},
    {"paragraph", "AXGroup", ""},
}};

bool isPlainText(std::string_view name) { return name == "text" || name == "entry"; }

bool isMenu(std::string_view name) { return name == "menu" || name == "popup menu"; }

struct EventRow {
    std::string_view prefix;  // matched as the event type or a prefix of it ending at ':'
    std::string_view notification;
};

// Event types as libatspi reports them; a row matches the exact type or any
// type with further ':'-separated detail.
constexpr std::array<EventRow, 17> kEvents{{
    {"object:text-changed", "AXValueChanged"},
    {"object:property-change:accessible-value", "AXValueChanged"},
    {"object:text-selection-changed", "AXSelectedTextChanged"},
    {"object:selection-changed", "AXSelectedChildrenChanged"},
    {"object:property-change:accessible-name", "AXTitleChanged"},
    {"object:children-changed:add", "AXCreated"},
    {"object:children-changed", "AXLayoutChanged"},
    {"object:model-changed", "AXRowCountChanged"},
    {"object:row-inserted", "AXRowCountChanged"},
    {"object:row-deleted", "AXRowCountChanged"},
    {"object:active-descendant-changed", "AXSelectedRowsChanged"},
    {"window:create", "AXWindowCreated"},
    {"window:activate", "AXFocusedWindowChanged"},
    {"window:move", "AXMoved"},
    {"window:resize", "AXResized"},
    {"document:load-complete", "AXDocumentChanged"},
    {"document:reload", "AXDocumentChanged"},
}};

bool matchesPrefix(std::string_view type, std::string_view prefix) {
    if (type.size() < prefix.size() || type.substr(0, prefix.size()) != prefix) return false;
    return type.size() == prefix.size() || type[prefix.size()] == ':';
}

}  // namespace

MappedRole AtspiRoleTable::map(std::string_view atspiRoleName, const AtspiRoleFacts& facts) {
    if (isPlainText(atspiRoleName)) return {facts.multiLine ? "AXTextArea" : "AXTextField", std::nullopt};
    for (const auto& row : kRoles) {
        if (row.atspi != atspiRoleName) continue;
        MappedRole mapped{std::string(row.role), std::nullopt};
        if (!row.subrole.empty()) mapped.subrole = std::string(row.subrole);
        return mapped;
    }
    return {"AXUnknown", std::nullopt};
}

bool AtspiRoleTable::isPassword(std::string_view atspiRoleName) { return atspiRoleName == "password text"; }

bool AtspiRoleTable::isTerminal(std::string_view atspiRoleName) { return atspiRoleName == "terminal"; }

bool AtspiRoleTable::isWindow(std::string_view atspiRoleName) {
    return map(atspiRoleName, {}).role == "AXWindow";
}

bool AtspiRoleTable::isWebDocument(std::string_view atspiRoleName) {
    return atspiRoleName == "document web" || atspiRoleName == "document email";
}

std::vector<std::string> AtspiRoleTable::notifications(std::string_view eventType, int detail1,
                                                       std::string_view sourceRoleName) {
    std::vector<std::string> names;
    if (matchesPrefix(eventType, "object:state-changed:focused")) {
        if (detail1 != 0) names.emplace_back("AXFocusedUIElementChanged");
        return names;
    }
    if (matchesPrefix(eventType, "object:state-changed:showing")) {
        if (isMenu(sourceRoleName)) names.emplace_back(detail1 != 0 ? "AXMenuOpened" : "AXMenuClosed");
        return names;
    }
    for (const auto& row : kEvents) {
        if (!matchesPrefix(eventType, row.prefix)) continue;
        names.emplace_back(row.notification);
        // Adding children both creates elements and changes the layout.
        if (row.prefix == "object:children-changed:add") names.emplace_back("AXLayoutChanged");
        break;
    }
    return names;
}

// Not object:bounds-changed: a toolkit sends it for every widget that moves,
// twenty times a keystroke in an editor, and each one wakes the program.
const std::vector<std::string>& AtspiRoleTable::listenedEventTypes() {
    static const std::vector<std::string> types = {
        "object:state-changed:focused",
        "object:state-changed:showing",
        "object:text-changed",
        "object:property-change:accessible-value",
        "object:property-change:accessible-name",
        "object:text-selection-changed",
        "object:selection-changed",
        "object:children-changed",
        "object:model-changed",
        "object:row-inserted",
        "object:row-deleted",
        "object:active-descendant-changed",
        "window:create",
        "window:activate",
        "window:move",
        "window:resize",
        "document:load-complete",
        "document:reload",
    };
    return types;
}

}  // namespace quenby::platform
