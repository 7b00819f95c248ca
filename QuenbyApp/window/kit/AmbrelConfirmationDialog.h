#pragma once

// The one confirmation of every page: a title, a message and two choices,
// "取消" and the page's choice (destructive or not). The safe choice is the
// default, so Return and Escape both cancel; the page's action runs only on
// its own button. Window-modal to the page's window; deletes itself when it
// closes.

#include <QDialog>

#include <functional>

class QPushButton;

namespace quenby::app::kit {

class AmbrelConfirmationDialog final : public QDialog {
public:
    struct Texts {
        QString title;
        QString message;
        QString confirm;  // the page's choice
        bool destructive = true;
    };

    // Opens the dialog over `parent`'s window and returns it; `action` runs
    // when the page's choice is clicked, after the dialog has closed.
    static AmbrelConfirmationDialog* open(QWidget* parent, const Texts& texts, std::function<void()> action);

    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    AmbrelConfirmationDialog(QWidget* parent, const Texts& texts, std::function<void()> action);

    std::function<void()> action_;
    QPushButton* confirm_;
    QPushButton* cancel_;
};

}  // namespace quenby::app::kit
