#pragma once

// An application's icon and display name on one line. Without an icon it shows
// the "app" symbol when asked to, else the name alone. The tooltip is the
// application id, or the caller's text exactly as given when there is none.

#include <QFont>
#include <QWidget>

#include <string>

namespace quenby::app {
class LocalApplicationIdentityResolver;
}

namespace quenby::app::kit {

class LocalApplicationLabelView final : public QWidget {
public:
    LocalApplicationLabelView(const std::string& identifierOrName, int iconSize, const QFont& font,
                              bool showsFallbackSymbol, QWidget* parent = nullptr,
                              LocalApplicationIdentityResolver* resolver = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LocalApplicationIdentityResolver& resolver() const;
    std::string identifierOrName_;
    int iconSize_;
    QFont font_;
    bool showsFallbackSymbol_;
    LocalApplicationIdentityResolver* resolver_;
};

}  // namespace quenby::app::kit
