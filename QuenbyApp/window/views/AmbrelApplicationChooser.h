#pragma once

// The privacy page's application chooser: the installed applications by name
// and icon, one row per desktop-file id, with a search field, over the page's
// window and modal to it. The desktop entries are read on a thread of the
// chooser's own; the rows appear when they are read.

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "QuenbyApp/window/ApplicationChoices.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quenby::app {

class AmbrelApplicationChooser final : public QDialog {
public:
    using Loader = std::function<platform::DesktopEntryIndex()>;

    // `load` reads the desktop entries (absent: the system's folders);
    // `ownID` is left out of the list.
    explicit AmbrelApplicationChooser(QWidget* parent, Loader load = {}, std::string ownID = "com.quenby.app");
    // Waits for the reading to end.
    ~AmbrelApplicationChooser() override;

    // The application chosen when the dialog was accepted.
    std::optional<std::string> chosenID() const;
    bool isLoaded() const { return loaded_; }
    // The rows shown now (after the search), in order.
    const std::vector<ApplicationChoice>& shownChoices() const { return shown_; }
    QLineEdit* searchField() const { return search_; }
    QListWidget* list() const { return list_; }
    QPushButton* confirmButton() const { return confirm_; }

private:
    void setChoices(std::vector<ApplicationChoice> choices);
    void showMatches();

    std::vector<ApplicationChoice> all_;
    std::vector<ApplicationChoice> shown_;
    bool loaded_ = false;
    QLineEdit* search_;
    QListWidget* list_;
    QLabel* status_;
    QPushButton* confirm_;
    std::jthread loader_;
};

}  // namespace quenby::app
