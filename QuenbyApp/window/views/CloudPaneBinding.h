#pragma once

// What the three cloud panes share with their pane models: the model is told
// when the pane comes on screen and leaves it (its own show and hide, not the
// window's), the pane redraws after every change of the model, and a sheet of
// the pane is kept open exactly while the presentation asks for it.
//
// Main thread only. Declare the binding after the pane model it watches, so
// that it lets go of the model before the model goes.

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace quenby::app {

class CloudPaneBinding final : public QObject {
public:
    // `Model` has appear(), disappear(), addChangeObserver() and removeChangeObserver().
    template <class Model>
    CloudPaneBinding(QWidget& pane, Model& model, std::function<void()> redraw)
        : CloudPaneBinding(pane, [&model] { model.appear(); }, [&model] { model.disappear(); },
                           model.addChangeObserver(std::move(redraw)),
                           [&model](uint64_t token) { model.removeChangeObserver(token); }) {}
    ~CloudPaneBinding() override;
    CloudPaneBinding(const CloudPaneBinding&) = delete;
    CloudPaneBinding& operator=(const CloudPaneBinding&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CloudPaneBinding(QWidget& pane, std::function<void()> appear, std::function<void()> disappear, uint64_t observer,
                     std::function<void(uint64_t)> removeObserver);

    std::function<void()> appear_;
    std::function<void()> disappear_;
    uint64_t observer_;
    std::function<void(uint64_t)> removeObserver_;
};

// Keeps `sheet` open exactly while `wanted`: `make` builds it the first time
// (a window-modal dialog that deletes itself when it closes), `update` draws
// it on every call while wanted (before it first opens too), and once no
// longer wanted it is closed. `sheet` empties itself however the sheet went.
template <class Sheet>
void keepSheetOpenWhile(QPointer<Sheet>& sheet, bool wanted, const std::function<Sheet*()>& make,
                        const std::function<void(Sheet&)>& update = {}) {
    if (!wanted) {
        if (Sheet* closing = sheet.data()) {
            sheet.clear();
            if (closing->isVisible()) closing->close();
        }
        return;
    }
    if (!sheet) sheet = make();
    if (update) update(*sheet);
    // QDialog's own open(): a sheet type may hide it behind a static one.
    if (!sheet->isVisible()) static_cast<QDialog&>(*sheet).open();
}

}  // namespace quenby::app
