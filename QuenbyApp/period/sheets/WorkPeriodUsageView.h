#pragma once

// How the shown period's foreground time was recorded: the summary, one bar
// per day, the legend, the applications by time and the counting rules.
// Redraws on each change of the period state. Main thread only.

#include <QWidget>

#include <optional>
#include <string>

#include "QuenbyApp/period/WorkPeriodUsageContent.h"
#include "QuenbyApp/period/views/PeriodCardBase.h"

class QAbstractButton;
class QVBoxLayout;

namespace quenby::app {

class AmbrelPeriodPresentation;

class WorkPeriodUsageView final : public QWidget {
public:
    // `period` must outlive the view.
    explicit WorkPeriodUsageView(AmbrelPeriodPresentation& period, QWidget* parent = nullptr);
    ~WorkPeriodUsageView() override;

    bool showsAllApplications() const { return showsAllApplications_; }
    bool showsDefinitions() const { return showsDefinitions_; }
    // What the view shows now.
    const WorkPeriodUsageContent& content() const { return content_; }
    // "查看全部 n 个 App" / "收起"; null below six applications.
    QAbstractButton* applicationsToggle() const;
    // The "统计口径" disclosure.
    QAbstractButton* definitionsToggle() const;
    // The counting rules under the disclosure (hidden while it is closed).
    QWidget* definitions() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();
    void rebuild();
    void build(QWidget* body);
    void buildRecorded(QWidget* parent, QVBoxLayout* column);
    void toggleApplications();
    void toggleDefinitions();

    AmbrelPeriodPresentation& period_;
    bool showsAllApplications_ = false;
    bool showsDefinitions_ = false;
    std::optional<std::string> usageKey_;  // the key last shown, to collapse the list when it changes
    WorkPeriodUsageContent content_;
    QWidget* body_ = nullptr;
    periodcard::PeriodChangeFollower follower_;
};

}  // namespace quenby::app
