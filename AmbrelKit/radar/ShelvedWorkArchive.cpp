#include "AmbrelKit/radar/ShelvedWorkArchive.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/radar/WorkItemRow.h"
#include "AmbrelKit/radar/WorkRadarArchives.h"
#include "AmbrelKit/radar/WorkRadarDisclosure.h"
#include "AmbrelKit/radar/WorkRadarStyle.h"

namespace ambrel {

ShelvedWorkArchive::ShelvedWorkArchive(AmbrelPanelActions& actions, quenby::Scheduler& main, QWidget* parent)
    : QWidget(parent), actions_(actions), main_(main) {
    setObjectName(QStringLiteral("shelved-work-archive"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    group_ = new WorkRadarDisclosure(AmbrelPanelAppearance::font(13, QFont::Medium), this);
    layout->addWidget(group_);
    hide();
}

WorkItemRow* ShelvedWorkArchive::row(const quenby::Uuid& id) const {
    const auto found = entries_.find(id);
    return found == entries_.end() ? nullptr : found->second.row;
}

QAbstractButton* ShelvedWorkArchive::resumeButton(const quenby::Uuid& id) const {
    const auto found = entries_.find(id);
    return found == entries_.end() ? nullptr : found->second.resume;
}

void ShelvedWorkArchive::setInput(const WorkRadarInput& input, quenby::Timestamp now) {
    const auto& items = input.shelvedItems;
    setVisible(!items.empty());
    group_->setTitle(qs(WorkRadarArchives::shelvedTitle(items.size())));
    std::map<quenby::Uuid, Entry> kept;
    auto* layout = group_->contentLayout();
    for (const auto& item : items) {
        Entry entry{};
        if (auto found = entries_.find(item.id); found != entries_.end()) {
            entry = found->second;
            entries_.erase(found);
        } else {
            entry.widget = new QWidget;
            auto* box = new QVBoxLayout(entry.widget);
            box->setContentsMargins(0, 8, 0, 0);
            box->setSpacing(6);
            entry.row = new WorkItemRow(actions_, main_, entry.widget);
            entry.row->setReduceMotion(reduceMotion_);
            box->addWidget(entry.row);
            entry.resume = WorkRadarStyle::textButton(QString::fromUtf8(WorkRadarArchives::resumeTitle), AmbrelPanelAppearance::font(11),
                                                      WorkRadarStyle::color(WorkRadarTone::accent), entry.widget);
            box->addWidget(entry.resume, 0, Qt::AlignLeft);
        }
        entry.row->setItem(item, input, now);
        QObject::disconnect(entry.resume, nullptr, this, nullptr);
        QObject::connect(entry.resume, &QAbstractButton::clicked, this, [this, item] { actions_.setShelved(false, item); });
        layout->removeWidget(entry.widget);
        layout->addWidget(entry.widget);  // in list order
        kept.emplace(item.id, entry);
    }
    for (auto& [id, gone] : entries_) WorkRadarStyle::retire(gone.widget);
    entries_ = std::move(kept);
}

void ShelvedWorkArchive::setScrolling(bool scrolling) {
    for (auto& [id, entry] : entries_) entry.row->setScrolling(scrolling);
}

void ShelvedWorkArchive::setReduceMotion(bool reduce) {
    reduceMotion_ = reduce;
    for (auto& [id, entry] : entries_) entry.row->setReduceMotion(reduce);
}

}  // namespace ambrel
