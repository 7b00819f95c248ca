#pragma once

// The connectors page as data: the banner, the account line, one card per
// provider (status, colours, progress, caption, button) and the reload
// button, all derived from the connector controller's published values.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/connectors/ConnectorViewSource.h"
#include "QuenbyCore/connectors/ConnectorState.h"

namespace quenby::app {

class LocalTimeText;

namespace ConnectorsPageText {
inline constexpr const char* kTitle = "连接器";
inline constexpr const char* kSubtitle = "关联常用软件，为Ambrel补充日程与任务上下文";
inline constexpr const char* kSymbol = "point.3.connected.trianglepath.dotted";
inline constexpr const char* kBannerSymbol = "exclamationmark.circle";
inline constexpr const char* kCommonApps = "常用应用";
inline constexpr const char* kConnectedCount = "已连接 1 个应用";
inline constexpr const char* kNoteSymbol = "lock.shield";
inline constexpr const char* kNote = "由你选择读取范围。连接成功后，可单独允许当前 Agent 使用这些内容。";
inline constexpr const char* kReload = "重新读取连接器记录";
inline constexpr const char* kPlannedStatus = "尚未接入";
inline constexpr const char* kPlannedButton = "查看详情";
inline constexpr const char* kManage = "管理连接";
inline constexpr const char* kConnect = "连接";
inline constexpr const char* kLastSync = "上次同步 ";
inline constexpr const char* kSelfBuilt = "企业自建应用";
inline constexpr const char* kAccessibilitySuffix = "连接器";
inline constexpr const char* kPlannedNotice =
    "此连接器尚未提供连接功能。接入完成后，你可以在这里授权、选择范围和管理同步。";
inline constexpr const char* kDone = "完成";
}  // namespace ConnectorsPageText

// Least width of a grid column and the gaps between columns and rows.
inline constexpr int kConnectorCardMinimumWidth = 285;
inline constexpr int kConnectorGridSpacing = 16;

struct ConnectorCardRow {
    ConnectorProvider provider = ConnectorProvider::tidewell;
    std::string identifier;  // the provider's raw value
    std::string title;
    std::string summary;
    std::string symbol;
    std::string accessibilityLabel;        // the title followed by "连接器"
    std::vector<std::string> contentTexts;  // side by side
    std::string status;
    bool statusAccent = false;  // accent colour, else secondary
    bool showsProgress = false;
    std::optional<std::string> caption;
    std::string buttonTitle;
    bool buttonAccent = false;
    bool buttonEnabled = true;

    friend bool operator==(const ConnectorCardRow&, const ConnectorCardRow&) = default;
};

struct ConnectorsPageContent {
    std::optional<std::string> banner;
    bool showsConnectedCount = false;
    std::vector<ConnectorCardRow> cards;  // in provider order
    bool showsReload = false;
};

// The page from the controller's values; `time` formats the last fetch as a
// short time of day.
ConnectorsPageContent connectorsPageContent(const ConnectorPublished& published, const LocalTimeText& time);

// The planned-provider sheet's card for `provider` (any provider but the suite).
ConnectorCardRow plannedConnectorCard(ConnectorProvider provider);

// How many columns of at least `minimum` fit in `width` with `spacing` between them; at least 1.
int connectorGridColumns(int width, int minimum = kConnectorCardMinimumWidth, int spacing = kConnectorGridSpacing);

}  // namespace quenby::app
