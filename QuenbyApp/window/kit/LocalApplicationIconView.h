#pragma once

// An application's icon on a small tile, or a fallback symbol when the
// application has none; its display name as the tooltip. Resolves through
// the shared identity resolver each time it is drawn.

#include <QIcon>
#include <QWidget>

#include <string>

namespace quenby::app {
class LocalApplicationIdentityResolver;
}

namespace quenby::app::kit {

class LocalApplicationIconView final : public QWidget {
public:
    LocalApplicationIconView(int size, QWidget* parent = nullptr);
    void set(const std::string& identifierOrName, const std::string& fallbackSymbol);
    // The resolver to ask; the shared one unless set (tests).
    void setResolver(LocalApplicationIdentityResolver* resolver);
    // Whether the last drawing showed an application icon.
    bool showsApplicationIcon() const { return showsIcon_; }
    // The icon of an identity's icon value: a theme name or an absolute path; null when none is found.
    static QIcon iconOf(const std::string& icon);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
    std::string identifier_;
    std::string fallbackSymbol_;
    LocalApplicationIdentityResolver* resolver_ = nullptr;
    bool showsIcon_ = false;
};

}  // namespace quenby::app::kit
