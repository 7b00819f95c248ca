#include "QuenbyApp/period/views/WorkPeriodAnalysisView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/PeriodCardContent.h"
#include "QuenbyApp/period/views/PeriodCardBase.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app {

namespace {

using Role = WorkPeriodStyle::Role;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The header: the symbol and the period's kind in the accent, the review's kind at the far end.
class AnalysisHeader final : public QWidget {
public:
    AnalysisHeader(const WorkPeriodAnalysisContent& content, QWidget* parent)
        : QWidget(parent), leading_(q(content.header)), trailing_(q(content.headerTrailing)) {
        setFixedHeight(static_cast<int>(std::ceil(QFontMetricsF(kit::font(13)).height())));
        setMinimumWidth(static_cast<int>(16 + 6 +
                                         QFontMetricsF(kit::font(13, QFont::DemiBold)).horizontalAdvance(leading_) +
                                         12 + QFontMetricsF(kit::font(13)).horizontalAdvance(trailing_)));
        setAccessibleName(leading_ + "，" + trailing_);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = periodColor(Role::accent, palette());
        const QPixmap symbol = kit::symbolPixmap("chart.bar.xaxis", accent, 14, devicePixelRatioF());
        p.drawPixmap(QPointF(0, (height() - 14) / 2.0), symbol);
        p.setFont(kit::font(13, QFont::DemiBold));
        p.setPen(accent);
        p.drawText(QRectF(20, 0, width() - 20, height()), Qt::AlignLeft | Qt::AlignVCenter, leading_);
        p.setFont(kit::font(13));
        p.setPen(periodColor(Role::secondary, palette()));
        p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, trailing_);
    }

private:
    QString leading_;
    QString trailing_;
};

// A 1-point rule across the card.
class AnalysisRule final : public QWidget {
public:
    explicit AnalysisRule(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), periodColor(Role::border, palette())); }
};

// A symbol in the finding's colour on a tile of that colour at 0.09, or the
// chevron at the row's end.
class AnalysisSymbol final : public QWidget {
public:
    AnalysisSymbol(std::string symbol, Role role, int pixels, bool tile, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), role_(role), pixels_(pixels), tile_(tile) {
        const int side = tile ? 34 : pixels;
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (tile_) {
            p.setPen(Qt::NoPen);
            p.setBrush(periodColor(role_, palette(), 0.09));
            p.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        const QPixmap symbol = kit::symbolPixmap(symbol_, periodColor(role_, palette()), pixels_, devicePixelRatioF());
        p.drawPixmap(QPointF((width() - pixels_) / 2.0, (height() - pixels_) / 2.0), symbol);
    }

private:
    std::string symbol_;
    Role role_;
    int pixels_;
    bool tile_;
};

// One finding: icon tile, title, text, evidence line and chevron; the whole row is the button.
class AnalysisFindingRow final : public periodcard::PeriodCardButton {
public:
    AnalysisFindingRow(const WorkPeriodFindingRow& row, QWidget* parent)
        : PeriodCardButton("finding-" + row.id, row.title + "，" + row.evidence, row.text, parent) {
        setText(q(row.title));
        setAccessibleDescription(q(row.text));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(14);
        line->addWidget(new AnalysisSymbol(row.symbol, row.role, 16, true, this), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(10);
        for (PeriodTextBlock* block :
             {periodText(row.title, kit::font(15, QFont::DemiBold), Role::ink, 0, this),
              periodText(row.text, kit::font(14), Role::secondary, 5, this, nullptr, 2),
              periodText(row.evidence, kit::font(12, QFont::Medium), Role::accent, 0, this)}) {
            block->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(block);
        }
        line->addLayout(texts, 1);
        line->addWidget(new AnalysisSymbol("chevron.right", Role::secondary, 12, false, this), 0, Qt::AlignVCenter);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(periodColor(Role::ink, palette(), 0.03));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        paintFocus(p, 8);
    }
};

}  // namespace

WorkPeriodAnalysisView::WorkPeriodAnalysisView(AmbrelPeriodPresentation& period, QWidget* parent)
    : PeriodCardView(period, "periodAnalysisCard", 0, parent) {
    observe();
}

WorkPeriodAnalysisView::~WorkPeriodAnalysisView() = default;

bool WorkPeriodAnalysisView::takeContent() {
    return periodcard::takeChanged(shown_, analysisContent(period_));
}

void WorkPeriodAnalysisView::build(QWidget* content, QVBoxLayout* column) {
    const WorkPeriodAnalysisContent& analysis = *shown_;
    column->setContentsMargins(periodcard::cardMargins(26));
    column->setSpacing(20);

    column->addWidget(new AnalysisHeader(analysis, content));
    auto* headline = periodText(analysis.headline, kit::font(24, QFont::DemiBold), Role::ink, 0, content);
    headline->setObjectName("analysisHeadline");
    column->addWidget(headline);
    if (analysis.insight) {
        auto* insight = periodText(*analysis.insight, kit::font(14), Role::secondary, 6, content, nullptr, 5);
        insight->setObjectName("analysisInsight");
        column->addWidget(insight);
    }
    continuity_ = new PeriodTextBlock(kit::font(14), Role::secondary, 6, 0, content);
    continuity_->setObjectName("analysisContinuity");
    continuity_->setRuns(periodTextRuns(analysis.continuity));
    continuity_->setLinkHandler([this](const std::string& address) { openPeriodLink(period_, address); });
    column->addWidget(continuity_);

    if (!analysis.findings.empty()) {
        // Each rule and row is an element of the card: 20 apart as well.
        auto* findings = new QVBoxLayout;
        findings->setSpacing(20);
        for (const WorkPeriodFindingRow& row : analysis.findings) {
            findings->addWidget(new AnalysisRule(content));
            auto* button = new AnalysisFindingRow(row, content);
            const std::string id = row.id;
            QObject::connect(button, &QAbstractButton::clicked, this, [this, id] { openFindingSheet(period_, id); });
            findings->addWidget(button);
        }
        column->addLayout(findings);
    }
}

}  // namespace quenby::app
