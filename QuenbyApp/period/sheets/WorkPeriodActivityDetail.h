#pragma once

// One row of the period's work review: its attributed time, its linked item
// and every activity behind it, each with a way back to its memory file, and
// the item's history and work context. Main thread only.

#include <QWidget>

#include <optional>
#include <string>

#include "QuenbyApp/period/PeriodActivityContent.h"
#include "QuenbyApp/period/PeriodSheetServices.h"
#include "QuenbyApp/period/views/PeriodCardBase.h"
#include "QuenbyCore/activework/review/WorkActivityReview.h"

class QVBoxLayout;

namespace quenby::app {

class AmbrelPeriodPresentation;
class PeriodTextBlock;

class WorkPeriodActivityDetail final : public QWidget {
public:
    // `period` must outlive the view.
    WorkPeriodActivityDetail(AmbrelPeriodPresentation& period, WorkActivityReview::Row row,
                             PeriodSheetServices services, QWidget* parent = nullptr);
    ~WorkPeriodActivityDetail() override;

    // The last failure text of an opening action; none at first.
    const std::optional<std::string>& openIssue() const { return openIssue_; }
    bool showsRules() const { return showsRules_; }

private:
    // Draws the content anew when what it shows changed.
    void refresh();
    void build(QWidget* content, const PeriodActivityContent& shown);
    void openMemory(const std::string& memoryPath);
    void restoreContext(const WorkContextTarget& target);
    void fail(const char* text);

    AmbrelPeriodPresentation& period_;
    WorkActivityReview::Row row_;
    PeriodSheetServices services_;
    std::optional<PeriodActivityContent> shown_;
    std::optional<std::string> openIssue_;
    bool showsRules_ = false;
    QWidget* content_ = nullptr;
    PeriodTextBlock* issueText_ = nullptr;
    QWidget* rulesText_ = nullptr;
    periodcard::PeriodChangeFollower follower_;
};

}  // namespace quenby::app
