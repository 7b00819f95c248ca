#include "QuenbyApp/window/views/ConnectorPlannedDetail.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "QuenbyApp/connectors/ConnectorsPagePresentation.h"
#include "QuenbyApp/window/kit/AmbrelActionButton.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelSheetParts.h"
#include "QuenbyApp/window/views/ConnectorIcon.h"

namespace quenby::app {

namespace T = ConnectorsPageText;

ConnectorPlannedDetail::ConnectorPlannedDetail(ConnectorProvider provider, QWidget* parent)
    : QDialog(parent), provider_(provider) {
    const ConnectorCardRow card = plannedConnectorCard(provider);
    setObjectName("plannedDetail");
    setWindowTitle(QString::fromStdString(card.title));
    setFixedWidth(kWidth);
    setFont(kit::font(13));
    QVBoxLayout* sheet = kit::sheetColumn(this);
    QWidget* ground = sheet->parentWidget();
    auto* body = new QVBoxLayout;
    body->setContentsMargins(28, 28, 28, 28);
    body->setSpacing(20);
    auto* head = new QHBoxLayout;
    head->setSpacing(14);
    head->addWidget(new ConnectorIcon(provider, ground));
    QLabel* title = kit::plainLabel(QString::fromStdString(card.title), kit::font(22, QFont::Bold),
                                    kit::primary(palette()), ground);
    title->setObjectName("plannedTitle");
    head->addWidget(title);
    head->addStretch(1);
    body->addLayout(head);
    QLabel* summary = kit::plainLabel(QString::fromStdString(card.summary), kit::font(14), kit::primary(palette()), ground);
    summary->setWordWrap(true);
    body->addWidget(summary);
    QLabel* notice = kit::plainLabel(T::kPlannedNotice, kit::font(13), kit::tint(KitTint::secondary, palette()), ground);
    notice->setObjectName("plannedNotice");
    notice->setWordWrap(true);
    body->addWidget(notice);
    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    auto* done = new kit::AmbrelActionButton(T::kDone, kit::AmbrelActionButton::Style::prominent, ground);
    done->setObjectName("doneButton");
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    foot->addWidget(done);
    body->addLayout(foot);
    sheet->addLayout(body);
    adjustSize();
}

void ConnectorPlannedDetail::keyPressEvent(QKeyEvent* event) {
    // "完成" is the default action.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace quenby::app
