#pragma once

// A collapsible group: a chevron and a title that toggle the content below.
// Starts collapsed; keeps its state while the widget lives.

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace ambrel {

class WorkRadarDisclosure : public QWidget {
public:
    WorkRadarDisclosure(const QFont& font, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    // Where the content goes; shown only while expanded.
    QVBoxLayout* contentLayout() const { return contentLayout_; }
    QToolButton* toggleButton() const { return toggle_; }
    // Called after each toggle by the user.
    void onToggled(std::function<void(bool)> handler) { onToggled_ = std::move(handler); }

    // A collapsed "判断依据" group holding `quote` as selectable plain text.
    static WorkRadarDisclosure* proof(const QString& quote, QWidget* parent);

private:
    void refresh();

    QToolButton* toggle_;
    QLabel* chevron_;
    QWidget* content_;
    QVBoxLayout* contentLayout_;
    bool expanded_ = false;
    std::function<void(bool)> onToggled_;
};

}  // namespace ambrel
