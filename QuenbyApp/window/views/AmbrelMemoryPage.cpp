#include "QuenbyApp/window/views/AmbrelMemoryPage.h"

#include <QVBoxLayout>

#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyApp/window/LocalTimeText.h"
#include "QuenbyApp/window/MemoryPagesModelInput.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelPageHeader.h"
#include "QuenbyApp/window/views/AmbrelPipelineStrip.h"
#include "QuenbyApp/window/views/AskHistorySheet.h"
#include "QuenbyApp/window/views/SummariesView.h"

namespace quenby::app {

AmbrelMemoryPage::AmbrelMemoryPage(AppModel& model, const AgentController& agents, MemoryController* memory,
                                   WorkMarkerController* markers, Now now, QWidget* parent)
    : QWidget(parent), model_(model), agents_(agents), memory_(memory), markers_(markers), now_(std::move(now)) {
    setObjectName("memoryPage");
    setMinimumWidth(720);
    const QColor secondary = kit::tint(KitTint::secondary, palette());
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new kit::AmbrelPageHeader(MemoryPageText::kTitle, MemoryPageText::kSubtitle,
                                              MemoryPageText::kSymbol, secondary, kit::font(12, QFont::Medium),
                                              secondary, this));
    auto* stripHost = new QWidget(this);
    auto* stripRow = new QVBoxLayout(stripHost);
    stripRow->setContentsMargins(24, 0, 24, 15);
    strip_ = new AmbrelPipelineStrip(stripHost);
    stripRow->addWidget(strip_);
    page->addWidget(stripHost);

    SummariesView::Handlers h;
    h.reload = [this] {
        if (memory_) memory_->refreshMemories([] {});
    };
    h.revealFolder = [this] { revealMemoriesFolder(); };
    h.summarize = [this](int minutes, ManualSummaryDone done) {
        if (memory_)
            memory_->summarizeNow(minutes, std::move(done));
        else
            done({});
    };
    h.ask = [this] { openAskSheet(); };
    if (markers_) h.showMarkers = [this] { openMarkerHistory(); };
    summaries_ = new SummariesView(std::move(h), this);
    page->addWidget(summaries_, 1);

    observer_ = model_.addChangeObserver([this] { refresh(); });
    refresh();
}

AmbrelMemoryPage::~AmbrelMemoryPage() { model_.removeChangeObserver(observer_); }

void AmbrelMemoryPage::openAskSheet() {
    // Each opening is a new sheet with an empty question, on its empty state.
    if (sheet_) {
        if (sheet_->isVisible()) return;
        sheet_->deleteLater();
    }
    sheet_ = new AskHistorySheet(
        [this](const std::string& question) {
            if (memory_) memory_->askHistory(question, [] {});
        },
        this);
    if (memory_) memory_->clearHistoryAnswer();
    sheet_->setState(agents_.isAgentWorking(), historyAnswer(memory_));
    sheet_->open();
}

void AmbrelMemoryPage::openMarkerHistory() {
    if (!markers_) return;
    if (!markerHistory_) markerHistory_ = new WorkMarkerHistory(*markers_, this);
    markerHistory_->refresh();
    markerHistory_->open();
}

void AmbrelMemoryPage::refresh() {
    static const LocalTimeText time;
    const Timestamp now = now_();
    strip_->setCards(pipelineStripCards(pipelineStripInput(model_, agents_, memory_, now), time));
    summaries_->setInput(memoryHistoryInput(agents_, memory_, now));
    if (sheet_) sheet_->setState(agents_.isAgentWorking(), historyAnswer(memory_));
    // A closed sheet is brought up to date when it opens.
    if (markerHistory_ && markerHistory_->isVisible()) markerHistory_->refresh();
}

void AmbrelMemoryPage::revealMemoriesFolder() {
    // The file manager shows the folder; a failure reaches the page's banner.
    model_.revealMemoriesFolder();
}

}  // namespace quenby::app
