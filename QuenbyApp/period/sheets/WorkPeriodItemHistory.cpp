#include "QuenbyApp/period/sheets/WorkPeriodItemHistory.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/views/PeriodCardBase.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "AmbrelKit/panel/AmbrelSelectableText.h"

namespace quenby::app {

namespace {

using Role = WorkPeriodStyle::Role;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Full width, as tall as the width makes it.
void fillWidth(QWidget& widget, QSizePolicy::Policy vertical) {
    QSizePolicy policy(QSizePolicy::Expanding, vertical);
    policy.setHeightForWidth(true);
    widget.setSizePolicy(policy);
}

// Selectable text in a role's colour for the palette in force.
ambrel::AmbrelSelectableText* selectableText(const std::string& text, const QFont& font, Role role, qreal lineSpacing,
                                          QWidget* parent) {
    return new ambrel::AmbrelSelectableText(
        q(text), font, [role](const QPalette& palette) { return periodColor(role, palette); }, lineSpacing, parent);
}

// One state card on the card surface: its label and the state in the state's colour.
class StateCard final : public QWidget {
public:
    StateCard(const WorkItemHistoryCard& card, const char* name, QWidget* parent) : QWidget(parent) {
        setObjectName(name);
        setAccessibleName(q(card.label + "：" + card.title));
        fillWidth(*this, QSizePolicy::Preferred);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(periodcard::cardMargins(18));
        column->setSpacing(10);
        column->addWidget(periodText(card.label, kit::font(12), Role::secondary, 0, this, "itemHistoryCardLabel"));
        column->addWidget(
            periodText(card.title, kit::font(16, QFont::DemiBold), card.role, 0, this, "itemHistoryCardState"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        periodcard::paintCard(p, *this, 12);
    }
};

// The timing block on the inset colour.
class TimingBlock final : public QWidget {
public:
    TimingBlock(const WorkItemHistoryTiming& timing, QWidget* parent) : QWidget(parent) {
        setObjectName("itemHistoryTiming");
        fillWidth(*this, QSizePolicy::Preferred);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(18, 18, 18, 18);
        column->setSpacing(14);
        auto* figures = new QHBoxLayout;
        figures->setSpacing(24);
        const auto figure = [&](const char* label, const std::string& value, const char* name) {
            auto* stack = new QVBoxLayout;
            stack->setSpacing(8);
            stack->addWidget(periodText(label, kit::font(13), Role::secondary, 0, this));
            stack->addWidget(periodText(value, kit::font(16, QFont::DemiBold), Role::ink, 0, this, name));
            figures->addLayout(stack);
        };
        figure(workItemHistory::spanLabel, timing.span, "itemHistorySpan");
        figure(workItemHistory::waitingLabel, timing.waiting, "itemHistoryWaiting");
        figures->addStretch(1);
        column->addLayout(figures);
        column->addWidget(periodText(timing.range, kit::font(13), Role::secondary, 0, this, "itemHistoryRange"));
        column->addWidget(periodText(timing.note, kit::font(13), Role::secondary, 5, this, "itemHistoryNote"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(periodColor(Role::inset, palette()));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// The label that opens and closes a row's citations: a chevron and the text.
class DisclosureButton final : public periodcard::PeriodCardButton {
public:
    DisclosureButton(const std::string& label, QWidget* parent)
        : PeriodCardButton("itemHistoryCitations", label, std::string(), parent) {
        setText(q(label));
        setCheckable(true);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(kit::font(13));
        return {static_cast<int>(std::ceil(kChevron + kGap + metrics.horizontalAdvance(text()))) + 2,
                static_cast<int>(std::ceil(metrics.height())) + 4};
    }
    QSize minimumSizeHint() const override { return {kChevron + kGap + 20, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = periodColor(Role::secondary, palette());
        const QPixmap chevron =
            kit::symbolPixmap(isChecked() ? "chevron.down" : "chevron.right", color, kChevron, devicePixelRatioF());
        p.drawPixmap(QPointF(0, (height() - kChevron) / 2.0), chevron);
        p.setFont(kit::font(13));
        p.setPen(color);
        const QRectF textRect(kChevron + kGap, 0, width() - kChevron - kGap, height());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(text(), Qt::ElideRight, static_cast<int>(textRect.width())));
        paintFocus(p, 4);
    }

private:
    static constexpr int kChevron = 10;
    static constexpr int kGap = 6;
};

// One saved change: when and what kind, its text, and its citations behind a disclosure.
class EventRow final : public QWidget {
public:
    EventRow(const WorkItemHistoryRow& row, bool open, std::function<void(bool)> toggled, QWidget* parent)
        : QWidget(parent) {
        setObjectName("itemHistoryRow");
        fillWidth(*this, QSizePolicy::Preferred);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(10);
        column->addWidget(periodText(row.heading, kit::font(12), Role::secondary, 0, this, "itemHistoryRowHeading"));
        auto* text = selectableText(row.text, kit::font(14), Role::ink, 6, this);
        text->setObjectName("itemHistoryEventText");
        column->addWidget(text);
        if (!row.citationsLabel) return;

        auto* button = new DisclosureButton(*row.citationsLabel, this);
        column->addWidget(button, 0, Qt::AlignLeft);
        auto* list = new QWidget(this);
        list->setObjectName("itemHistoryCitationList");
        auto* lines = new QVBoxLayout(list);
        // 3 above and below each line.
        lines->setContentsMargins(0, 3, 0, 3);
        lines->setSpacing(6);
        for (const std::string& citation : row.citations) {
            auto* line = selectableText(citation, kit::font(12), Role::ink, 0, list);
            line->setObjectName("itemHistoryCitation");
            lines->addWidget(line);
        }
        column->addWidget(list);
        button->setChecked(open);
        list->setVisible(open);
        QObject::connect(button, &QAbstractButton::toggled, this, [list, toggled = std::move(toggled)](bool on) {
            list->setVisible(on);
            toggled(on);
        });
    }
};

}  // namespace

WorkPeriodItemHistory::WorkPeriodItemHistory(AmbrelPeriodPresentation& period, std::string itemID, Timestamp through,
                                             QWidget* parent)
    : QWidget(parent),
      period_(period),
      itemID_(std::move(itemID)),
      through_(through),
      follower_(period, [this] { refresh(false); }) {
    setObjectName("periodItemHistory");
    fillWidth(*this, QSizePolicy::Preferred);
    refresh(true);
}

WorkPeriodItemHistory::~WorkPeriodItemHistory() = default;

void WorkPeriodItemHistory::refresh(bool force) {
    WorkItemHistory next = workItemHistory::make(period_, itemID_, through_);
    if (!force && next == shown_) return;  // keeps a selection in progress
    shown_ = std::move(next);
    content_ = periodcard::replaceContent(*this, content_, [this](QWidget* content) { build(content); });
}

void WorkPeriodItemHistory::build(QWidget* content) {
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    column->addWidget(periodText(shown_.asOf, kit::font(13), Role::secondary, 0, content, "itemHistoryAsOf"));
    column->addWidget(
        periodText(shown_.title, kit::font(24, QFont::DemiBold), Role::ink, 0, content, "itemHistoryTitle"));
    // The cards' surfaces leave room for their shadows at the sides: 12 apart as drawn.
    auto* cards = new QHBoxLayout;
    cards->setSpacing(0);
    cards->addWidget(new StateCard(shown_.cards[0], "itemHistoryThen", content), 1);
    cards->addWidget(new StateCard(shown_.cards[1], "itemHistoryNow", content), 1);
    column->addLayout(cards);
    if (shown_.timing) column->addWidget(new TimingBlock(*shown_.timing, content));

    const auto rows = [&](const std::vector<WorkItemHistoryRow>& list) {
        for (const WorkItemHistoryRow& row : list) {
            const Uuid id = row.id;
            column->addWidget(new EventRow(row, openCitations_.count(id) > 0,
                                           [this, id](bool open) {
                                               if (open) {
                                                   openCitations_.insert(id);
                                               } else {
                                                   openCitations_.erase(id);
                                               }
                                           },
                                           content));
        }
    };
    column->addWidget(periodText(workItemHistory::rowsHeading, kit::font(14, QFont::DemiBold), Role::ink, 0, content,
                                "itemHistoryRowsHeading"));
    rows(shown_.rows);
    if (shown_.laterRows) {
        QWidget* divider = periodcard::divider(content);
        divider->setObjectName("itemHistoryDivider");
        column->addWidget(divider);
        column->addWidget(periodText(workItemHistory::laterHeading, kit::font(14, QFont::DemiBold), Role::ink, 0,
                                    content, "itemHistoryLaterHeading"));
        rows(*shown_.laterRows);
    }
    column->addStretch(1);
}

}  // namespace quenby::app
