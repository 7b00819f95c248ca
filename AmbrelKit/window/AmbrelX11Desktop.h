#pragma once

// The X11 window state the toolkit does not set for the panel's windows:
// shown on every desktop (sticky, desktop 0xFFFFFFFF), kept out of the
// taskbar and the pager; and whether a compositor runs (the owner of the
// _NET_WM_CM_S<screen> selection), without which translucent windows need an
// opaque shape. Atoms and the compositor are looked up once on a thread of
// this object's own, over a connection of its own, so the main thread never
// waits on the server. Nothing happens off X11. Main thread only.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/Scheduler.h"

class QRect;
class QRegion;
class QWidget;

namespace ambrel {

class AmbrelX11Desktop final : public QObject {
    Q_OBJECT

public:
    explicit AmbrelX11Desktop(quenby::Scheduler& main, QObject* parent = nullptr);
    ~AmbrelX11Desktop() override;

    // Marks `window` for every desktop and no taskbar or pager entry: on the
    // unmapped window before it is shown, and again once the lookup finished.
    void prepare(QWidget* window);
    // None until the lookup finished (and always off X11).
    std::optional<bool> isComposited() const { return composited_; }

    // Lets only `region` (logical points of the window) take the pointer, so
    // clicks on the transparent rest reach the window below: the SHAPE
    // extension's input shape, in the window's device pixels. A one-way
    // request on the toolkit's connection; nothing off X11 or before the
    // window exists natively.
    static void setInputShape(QWidget* window, const QRegion& region);
    // The region in device pixels at `ratio`, each rectangle rounded outwards.
    static std::vector<QRect> devicePixelRects(const QRegion& region, double ratio);

signals:
    void compositingKnown();

private:
    struct Atoms {
        uint32_t state = 0, sticky = 0, skipTaskbar = 0, skipPager = 0, desktop = 0;
    };
    void apply(QWidget* window);

    quenby::Scheduler& main_;
    std::optional<Atoms> atoms_;
    std::optional<bool> composited_;
    std::vector<QPointer<QWidget>> windows_;
    quenby::OwnerGuard alive_;
    std::unique_ptr<quenby::ThreadScheduler> worker_;  // declared last: joined first
};

}  // namespace ambrel
