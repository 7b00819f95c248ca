#pragma once

// Panel actions that record each call, in order, for the radar's widget tests.

#include <functional>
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
    // Run after each recorded call, as a model publishing at once would.
    std::function<void()> afterCall;

    void record(std::string call) {
        calls.push_back(std::move(call));
        if (afterCall) afterCall();
    }

    void start() override { record("start"); }
    void refreshActiveWork(bool force) override { record(force ? "refresh(force)" : "refresh"); }
    void applyDisposition(quenby::ActiveWorkItemDispositionKind kind, const quenby::ActiveWorkItem& item) override {
        lastItem = item;
        record(kind == quenby::ActiveWorkItemDispositionKind::completed ? "complete " + item.stableKey
                                                                                 : "notAnItem " + item.stableKey);
    }
    void undoLastItemAction() override { record("undoLastItemAction"); }
    void correctStatus(quenby::ActiveWorkItemStatus status, const quenby::ActiveWorkItem& item) override {
        record("correctStatus " + std::string(quenby::rawValue(status)) + " " + item.stableKey);
    }
    void restoreAutomaticStatus(const quenby::ActiveWorkItem& item) override {
        record("restoreAutomaticStatus " + item.stableKey);
    }
    void restoreCompleted(const AmbrelPanelState::ArchivedCompletedItem& item) override {
        record("restoreCompleted " + item.id());
    }
    void setShelved(bool shelved, const quenby::ActiveWorkItem& item) override {
        record(std::string(shelved ? "shelve " : "resume ") + item.stableKey);
    }
    void groupItem(const quenby::ActiveWorkItem& item, const quenby::ActiveWorkItem& target) override {
        lastItem = item;
        lastTarget = target;
        record("group " + item.stableKey + " into " + target.stableKey);
    }
    void performOrganization(const std::vector<quenby::ActiveWorkOrganizationAction>& actions) override {
        lastOrganization = actions;
        record("performOrganization " + std::to_string(actions.size()));
    }
    void undoOrganization() override { record("undoOrganization"); }
    void setCompletedArchiveExpanded(bool expanded) override {
        record(expanded ? "expandCompleted" : "collapseCompleted");
    }
    void collapse(bool promote) override { record(promote ? "collapse(promote)" : "collapse"); }
    void openMainInterface() override { record("openMainInterface"); }
    void resizeWorkRadar(double translation, bool ended) override { resizes.emplace_back(translation, ended); }
    void dragWindow(double dx, double dy) override {
        record("dragWindow " + std::to_string(static_cast<int>(dx)) + "," + std::to_string(static_cast<int>(dy)));
    }
    void endWindowDrag() override { record("endWindowDrag"); }
};

}  // namespace ambrel::radar_testing
