#include "QuenbyApp/home/views/AmbrelHomeView.h"

#include <QVBoxLayout>

#include "QuenbyApp/home/AmbrelHomePresentation.h"
#include "QuenbyApp/period/sheets/AmbrelPeriodSheet.h"
#include "QuenbyApp/period/views/AmbrelPeriodHomeView.h"

namespace quenby::app {

AmbrelHomeView::AmbrelHomeView(AmbrelHomePresentation& model, Scheduler& main, PeriodSheetServices sheets,
                               QWidget* parent)
    : QWidget(parent) {
    setObjectName("homePage");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The controller installs the review before any view sees the
    // presentation; without one the page stays empty.
    AmbrelPeriodPresentation* period = model.period();
    if (!period) return;
    periodPage_ = new AmbrelPeriodHomeView(model, *period, main, this);
    column->addWidget(periodPage_);
    periodPage_->setSheetPresenter([this, period, sheets = std::move(sheets)](
                                       QWidget* page, std::function<void()> dismissed) {
        // One sheet at a time: one still closing goes first.
        if (sheet_) {
            sheet_->disconnect(this);
            sheet_->hide();
            sheet_->deleteLater();
        }
        auto* sheet = new AmbrelPeriodSheet(*period, sheets, page->window());
        sheet_ = sheet;
        connect(sheet, &QDialog::finished, this, [sheet, dismissed = std::move(dismissed)] {
            sheet->deleteLater();
            dismissed();
        });
        sheet->open();
    });
}

AmbrelHomeView::~AmbrelHomeView() = default;

}  // namespace quenby::app
