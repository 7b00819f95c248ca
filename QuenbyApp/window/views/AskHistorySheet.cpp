#include "QuenbyApp/window/views/AskHistorySheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "QuenbyApp/window/kit/AmbrelActionButton.h"
#include "QuenbyApp/window/kit/AmbrelPaintedWidget.h"
#include "QuenbyApp/window/kit/AmbrelBusyIndicator.h"
#include "QuenbyApp/window/kit/AmbrelDivider.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelSheetParts.h"

namespace quenby::app {

namespace {

namespace T = AskHistoryText;

}  // namespace

AskHistorySheet::AskHistorySheet(std::function<void(const std::string&)> ask, QWidget* parent)
    : QDialog(parent), ask_(std::move(ask)) {
    setObjectName("askHistorySheet");
    setWindowTitle(T::kTitle);
    setMinimumSize(680, 500);
    setFont(kit::font(13));
    const QColor secondary = kit::tint(KitTint::secondary, palette());
    QVBoxLayout* column = kit::sheetColumn(this);
    QWidget* ground = column->parentWidget();

    // Title bar with "完成".
    auto* titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(16, 10, 12, 10);
    titleBar->addWidget(kit::plainLabel(T::kTitle, kit::font(13, QFont::DemiBold), kit::primary(palette()), ground));
    titleBar->addStretch(1);
    auto* done = new kit::AmbrelActionButton(T::kDone, kit::AmbrelActionButton::Style::bordered, ground);
    done->setObjectName("doneButton");
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    titleBar->addWidget(done);
    column->addLayout(titleBar);
    column->addWidget(new kit::AmbrelDivider(0.55, 0, ground));

    // The question bar.
    auto* bar = kit::AmbrelPaintedWidget::materialBand(kit::Material::thin, ground);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(14, 14, 14, 14);
    barRow->setSpacing(10);
    auto* glass = new QLabel(bar);
    glass->setPixmap(kit::symbolPixmap("text.magnifyingglass", secondary, 15, 2.0));
    barRow->addWidget(glass);
    question_ = new QLineEdit(bar);
    question_->setObjectName("questionField");
    question_->setFrame(false);
    question_->setPlaceholderText(T::kPrompt);
    question_->setFont(kit::font(14));
    question_->setStyleSheet("QLineEdit { background: transparent; }");
    connect(question_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(question_, &QLineEdit::returnPressed, this, [this] { submit(); });
    barRow->addWidget(question_, 1);
    askButton_ = new kit::AmbrelActionButton(T::kAsk, kit::AmbrelActionButton::Style::prominent, bar);
    askButton_->setObjectName("askSubmit");
    connect(askButton_, &QAbstractButton::clicked, this, [this] { submit(); });
    barRow->addWidget(askButton_);
    spinner_ = new kit::AmbrelBusyIndicator(16, bar);
    spinner_->hide();
    barRow->addWidget(spinner_);
    column->addWidget(bar);
    column->addWidget(new kit::AmbrelDivider(0.55, 0, ground));

    // The answer area.
    area_ = new QStackedWidget(ground);
    QWidget* empty = kit::emptyStateView(T::kEmptySymbol, T::kEmptyTitle, T::kEmptyDescription, area_);
    empty->setObjectName("askEmpty");
    area_->addWidget(empty);

    auto* scroll = new QScrollArea(area_);
    scroll->setObjectName("answerScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(24, 24, 24, 24);
    auto* answerHost = new QWidget(canvas);
    answerHost->setMaximumWidth(820);
    auto* answerColumn = new QVBoxLayout(answerHost);
    answerColumn->setContentsMargins(0, 0, 0, 0);
    answerColumn->setSpacing(14);
    answerQuestion_ = kit::plainLabel(QString(), kit::font(20, QFont::Bold), kit::primary(palette()), answerHost);
    answerQuestion_->setObjectName("answerQuestion");
    answerQuestion_->setWordWrap(true);
    answerColumn->addWidget(answerQuestion_);
    answerText_ = kit::plainLabel(QString(), kit::font(14), kit::primary(palette()), answerHost);
    answerText_->setObjectName("answerText");
    answerText_->setWordWrap(true);
    // Plain text, as received: Markdown, links and markup are never interpreted.
    answerText_->setTextFormat(Qt::PlainText);
    answerText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    answerColumn->addWidget(answerText_);
    citations_ = new QWidget(answerHost);
    auto* citationColumn = new QVBoxLayout(citations_);
    citationColumn->setContentsMargins(0, 0, 0, 0);
    citationColumn->setSpacing(14);
    citationColumn->addWidget(new kit::AmbrelDivider(0.55, 0, citations_));
    citationLine_ = kit::plainLabel(QString(), kit::font(11), secondary, citations_);
    citationLine_->setObjectName("citationLine");
    citationColumn->addWidget(citationLine_);
    answerColumn->addWidget(citations_);
    answerColumn->addStretch(1);
    centring->addWidget(answerHost, 1);
    centring->addStretch(0);
    scroll->setWidget(canvas);
    canvas->setAutoFillBackground(false);  // setWidget turns it on
    area_->addWidget(scroll);
    column->addWidget(area_, 1);
    refresh();
}

void AskHistorySheet::setState(bool isAgentWorking, const std::optional<HistoryAnswer>& answer) {
    isAgentWorking_ = isAgentWorking;
    answer_ = answer;
    refresh();
}

void AskHistorySheet::submit() {
    const auto question = askHistorySubmission(question_->text().toStdString());
    if (!question || isAgentWorking_) return;
    if (ask_) ask_(*question);
}

void AskHistorySheet::refresh() {
    content_ = askHistoryContent(question_->text().toStdString(), isAgentWorking_, answer_);
    askButton_->setEnabled(content_.askEnabled);
    spinner_->setVisible(content_.showsSpinner);
    area_->setCurrentIndex(content_.showsAnswer ? 1 : 0);
    answerQuestion_->setText(QString::fromStdString(content_.answerQuestion));
    answerText_->setText(QString::fromStdString(content_.answerText));
    citations_->setVisible(content_.citationLine.has_value());
    citationLine_->setText(QString::fromStdString(content_.citationLine.value_or("")));
}

}  // namespace quenby::app
