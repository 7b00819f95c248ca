#include "QuenbyApp/connectors/ConnectorsPagePresentation.h"

#include <algorithm>

#include "QuenbyApp/window/LocalTimeText.h"

namespace quenby::app {

namespace T = ConnectorsPageText;

namespace {

std::vector<std::string> contentTexts(ConnectorProvider p) {
    switch (p) {
        case ConnectorProvider::tidewell: return {"日历 · 待办", "只读"};
        case ConnectorProvider::wecom:
        case ConnectorProvider::dingtalk: return {"日历 · 待办"};
        case ConnectorProvider::systemCalendar: return {"日历 · 提醒事项"};
    }
    return {};
}

ConnectorCardRow baseCard(ConnectorProvider p) {
    ConnectorCardRow row;
    row.provider = p;
    row.identifier = Json(p).get<std::string>();
    row.title = std::string(connectorProviderTitle(p));
    row.summary = std::string(connectorProviderSummary(p));
    row.symbol = std::string(connectorProviderSymbol(p));
    row.accessibilityLabel = row.title + T::kAccessibilitySuffix;
    row.contentTexts = contentTexts(p);
    return row;
}

}  // namespace

ConnectorCardRow plannedConnectorCard(ConnectorProvider provider) {
    ConnectorCardRow row = baseCard(provider);
    row.status = T::kPlannedStatus;
    row.buttonTitle = T::kPlannedButton;
    return row;
}

ConnectorsPageContent connectorsPageContent(const ConnectorPublished& published, const LocalTimeText& time) {
    ConnectorsPageContent content;
    content.banner = published.errorMessage;
    const bool connected = published.state.account.has_value();
    content.showsConnectedCount = connected;
    content.showsReload = !published.isLoaded;
    for (ConnectorProvider p : allConnectorProviders()) {
        if (p != ConnectorProvider::tidewell) {
            content.cards.push_back(plannedConnectorCard(p));
            continue;
        }
        ConnectorCardRow row = baseCard(p);
        row.status = published.statusTitle;
        row.statusAccent = connected;
        row.showsProgress = published.operation.has_value();
        row.caption = published.state.snapshot ? T::kLastSync + time.shortTime(published.state.snapshot->fetchedAt)
                                               : std::string(T::kSelfBuilt);
        row.buttonTitle = connected ? T::kManage : T::kConnect;
        row.buttonAccent = true;
        row.buttonEnabled = published.isLoaded;
        content.cards.push_back(std::move(row));
    }
    return content;
}

int connectorGridColumns(int width, int minimum, int spacing) {
    if (minimum <= 0) return 1;
    return std::max(1, (width + spacing) / (minimum + spacing));
}

}  // namespace quenby::app
