#pragma once

// Panel actions that record each call, in order, for the radar's widget tests.

#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelPanelActions.h"

namespace ambrel::radar_testing {

class RadarRecordingActions : public AmbrelPanelActions {
public:
    std::vector<std::string> calls;
    std::vector<quenby::ActiveWorkOrganizationAction> lastOrganization;
    quenby::ActiveWorkItem lastItem;
    quenby::ActiveWorkItem lastTarget;
    std::vector<std::pair<double, bool>> resizes;

    void start() override { calls.push_back("start"); }
    void refreshActiveWork(bool force) override { calls.push_back(force ? "refresh(force)" : "refresh"); }
    void applyDisposition(quenby::ActiveWorkItemDispositionKind kind, const quenby::ActiveWorkItem& item) override {
        lastItem = item;
        calls.push_back(kind == quenby::ActiveWorkItemDispositionKind::completed ? "complete " + item.stableKey
                                                                                 : "notAnItem " + item.stableKey);
    }
    void undoLastItemAction() override { calls.push_back("undoLastItemAction"); }
    void correctStatus(quenby::ActiveWorkItemStatus status, const quenby::ActiveWorkItem& item) override {
        calls.push_back("correctStatus " + std::string(quenby::rawValue(status)) + " " + item.stableKey);
    }
    void restoreAutomaticStatus(const quenby::ActiveWorkItem& item) override {
        calls.push_back("restoreAutomaticStatus " + item.stableKey);
    }
    void restoreCompleted(const AmbrelPanelState::ArchivedCompletedItem& item) override {
        calls.push_back("restoreCompleted " + item.id());
    }
    void setShelved(bool shelved, const quenby::ActiveWorkItem& item) override {
        calls.push_back(std::string(shelved ? "shelve " : "resume ") + item.stableKey);
    }
    void groupItem(const quenby::ActiveWorkItem& item, const quenby::ActiveWorkItem& target) override {
        lastItem = item;
        lastTarget = target;
        calls.push_back("group " + item.stableKey + " into " + target.stableKey);
    }
    void performOrganization(const std::vector<quenby::ActiveWorkOrganizationAction>& actions) override {
        lastOrganization = actions;
        calls.push_back("performOrganization " + std::to_string(actions.size()));
    }
    void undoOrganization() override { calls.push_back("undoOrganization"); }
    void setCompletedArchiveExpanded(bool expanded) override {
        calls.push_back(expanded ? "expandCompleted" : "collapseCompleted");
    }
    void collapse(bool promote) override { calls.push_back(promote ? "collapse(promote)" : "collapse"); }
    void openMainInterface() override { calls.push_back("openMainInterface"); }
    void resizeWorkRadar(double translation, bool ended) override { resizes.emplace_back(translation, ended); }
};

}  // namespace ambrel::radar_testing
