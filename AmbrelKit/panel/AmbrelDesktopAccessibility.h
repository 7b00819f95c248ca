#pragma once

// The desktop's motion and contrast settings, for the panel: GNOME's
// "enable-animations" off means reduced motion, its accessibility
// "high-contrast" means high contrast. Desktops without those settings get
// the defaults (motion, normal contrast). The settings are read on a thread
// worker (a thread of the reader's own unless one is given) and published
// on the main scheduler, so the main thread never reads the settings
// database. Main thread only.

#include <QObject>

#include <functional>
#include <memory>

#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel {

struct AmbrelAccessibilitySettings {
    bool reduceMotion = false;
    bool highContrast = false;
    friend bool operator==(const AmbrelAccessibilitySettings&, const AmbrelAccessibilitySettings&) = default;
};

class AmbrelDesktopAccessibility final : public QObject {
    Q_OBJECT

public:
    using Reader = std::function<AmbrelAccessibilitySettings()>;

    // Starts the first read at once. `reader` (blocking, run on `worker`)
    // defaults to the desktop's settings; `worker` to a thread of its own.
    explicit AmbrelDesktopAccessibility(quenby::Scheduler& main, quenby::Scheduler* worker = nullptr,
                                        Reader reader = {}, QObject* parent = nullptr);
    // Joins its own worker; a result still on its way is dropped.
    ~AmbrelDesktopAccessibility() override;

    const AmbrelAccessibilitySettings& settings() const { return settings_; }
    // Reads the settings again (the panel calls this when it is shown).
    void refresh();

    // GSettings' values; defaults where a schema or key is missing. Blocking.
    static AmbrelAccessibilitySettings readDesktopSettings();

signals:
    void changed();

private:
    quenby::Scheduler& main_;
    Reader reader_;
    AmbrelAccessibilitySettings settings_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<quenby::ThreadScheduler> ownWorker_;  // declared last: joined first
    quenby::Scheduler& worker_;
};

}  // namespace ambrel
