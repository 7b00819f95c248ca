#pragma once

// The short notice that confirms a work marker (or reports its failure) near
// the top of the screen holding the pointer: a small window that takes no
// focus and no clicks, on every desktop, and hides itself after 1.6 seconds
// (3 seconds for an error). A newer notice replaces the text, moves to the
// pointer's current screen and restarts the full time. Main thread only.

#include <QPointF>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelPanelTimer.h"
#include "AmbrelKit/window/AmbrelPanelGeometry.h"
#include "QuenbyCore/foundation/Scheduler.h"

class QLabel;

namespace ambrel {

class AmbrelX11Desktop;

class WorkMarkerReceiptPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 340;
    static constexpr int height = 62;
    static constexpr double cornerRadius = 16;
    static constexpr double displayDuration = 1.6;
    static constexpr double errorDisplayDuration = 3;

    // `desktop` (optional) puts the notice on every desktop.
    WorkMarkerReceiptPanel(quenby::Scheduler& main, AmbrelX11Desktop* desktop = nullptr);
    ~WorkMarkerReceiptPanel() override;

    void show(const std::string& text, bool isError);
    bool isShowingError() const { return isError_; }
    QString text() const;

    // The notice's top-left corner: centred on the available area of the first
    // screen holding `pointer` (else the first screen), 20 below its top.
    static std::optional<QPointF> placement(const std::vector<AmbrelScreen>& screens, const QPointF& pointer);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    quenby::Scheduler& main_;
    AmbrelX11Desktop* desktop_;
    AmbrelPanelTimer dismissal_;
    QLabel* label_;
    bool isError_ = false;
};

}  // namespace ambrel
