#pragma once

// The ask-your-history sheet: a question bar (field, "询问", a spinner while
// an agent job runs) over the answer area, which shows the empty state or the
// answer as plain, selectable text with the count of cited resources. It only
// edits its question and hands it to `ask`; what it shows comes from setState.

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

#include "QuenbyApp/window/AskHistoryPresentation.h"

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace quenby::app {

namespace kit {
class AmbrelActionButton;
class AmbrelBusyIndicator;
}  // namespace kit

class AskHistorySheet final : public QDialog {
public:
    // `ask` gets the trimmed question.
    AskHistorySheet(std::function<void(const std::string&)> ask, QWidget* parent = nullptr);
    void setState(bool isAgentWorking, const std::optional<HistoryAnswer>& answer);
    const AskHistoryContent& content() const { return content_; }
    QLineEdit* questionField() const { return question_; }
    // Sends the current question when it is not blank.
    void submit();

private:
    void refresh();

    std::function<void(const std::string&)> ask_;
    bool isAgentWorking_ = false;
    std::optional<HistoryAnswer> answer_;
    AskHistoryContent content_;
    QLineEdit* question_;
    kit::AmbrelActionButton* askButton_;
    kit::AmbrelBusyIndicator* spinner_;
    QStackedWidget* area_;
    QLabel* answerQuestion_;
    QLabel* answerText_;
    QWidget* citations_;
    QLabel* citationLine_;
};

}  // namespace quenby::app
