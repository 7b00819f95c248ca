#include "AmbrelKit/radar/WorkRadarDisclosure.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/radar/WorkRadarStyle.h"

namespace ambrel {

WorkRadarDisclosure::WorkRadarDisclosure(const QFont& font, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(5);
    chevron_ = new QLabel(this);
    chevron_->setFixedSize(10, 10);
    toggle_ = WorkRadarStyle::textButton(QString(), font, WorkRadarStyle::label(0.85), this);
    header->addWidget(chevron_);
    header->addWidget(toggle_);
    header->addStretch(1);
    layout->addLayout(header);
    content_ = new QWidget(this);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(15, 0, 0, 0);
    contentLayout_->setSpacing(0);
    layout->addWidget(content_);
    QObject::connect(toggle_, &QToolButton::clicked, this, [this] {
        setExpanded(!expanded_);
        if (onToggled_) onToggled_(expanded_);
    });
    refresh();
}

void WorkRadarDisclosure::setTitle(const QString& title) { toggle_->setText(title); }

QString WorkRadarDisclosure::title() const { return toggle_->text(); }

void WorkRadarDisclosure::setExpanded(bool expanded) {
    expanded_ = expanded;
    refresh();
}

WorkRadarDisclosure* WorkRadarDisclosure::proof(const QString& quote, QWidget* parent) {
    auto* group = new WorkRadarDisclosure(AmbrelPanelAppearance::font(11), parent);
    group->setTitle(QStringLiteral("判断依据"));
    auto* text = WorkRadarStyle::plainLabel(quote, AmbrelPanelAppearance::font(11), WorkRadarStyle::label(0.85), group);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    group->contentLayout()->addWidget(text);
    return group;
}

void WorkRadarDisclosure::refresh() {
    chevron_->setPixmap(WorkRadarStyle::symbol(expanded_ ? "chevron.down" : "chevron.right", WorkRadarStyle::label(0.6), 10));
    content_->setVisible(expanded_);
}

}  // namespace ambrel
