#pragma once

// The update prompt as a small non-modal window in the manner of an alert:
// the update symbol, the message in bold, the explanation and release notes as
// plain text, and the two buttons. It never runs modally; closing it acts as
// the second button and leaves the closing to that action.

#include <QWidget>

#include "QuenbyApp/update/AmbrelUpdatePrompt.h"

class QLabel;
class QPushButton;

namespace quenby::app {

class AmbrelUpdatePromptView final : public QWidget, public AmbrelUpdatePromptWindow {
    Q_OBJECT

public:
    explicit AmbrelUpdatePromptView(Actions actions, QWidget* parent = nullptr);

    // The factory the driver is given.
    static AmbrelUpdatePrompt::WindowFactory factory();

    // AmbrelUpdatePromptWindow
    void present(const AmbrelUpdatePromptContent& content, bool focus) override;
    void dismiss() override;

    // Fills the widgets without showing the window (also for renders).
    void setContent(const AmbrelUpdatePromptContent& content);
    QPushButton* installButton() const { return install_; }
    QPushButton* laterButton() const { return later_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintSymbol();

    Actions actions_;
    QLabel* symbol_;
    QLabel* message_;
    QLabel* informative_;
    QPushButton* install_;
    QPushButton* later_;
    std::string symbolName_ = "arrow.up.circle.fill";
};

}  // namespace quenby::app
