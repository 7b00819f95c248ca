#pragma once

// The main window's "账号与云服务" page: the page header and, in a scrolling
// column at most 920 wide, the cloud account pane. Each time the page appears
// the account is refreshed.

#include <QWidget>

#include "QuenbyApp/window/views/CloudAccountPane.h"

namespace quenby::app {

class CloudAccountView final : public QWidget {
public:
    // `controller` outlives the page.
    CloudAccountView(CloudAccountController& controller, CloudAccountPane::OpenLink openLink,
                     QWidget* parent = nullptr);

    CloudAccountPane* pane() const { return pane_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CloudAccountController& controller_;
    CloudAccountPane* pane_;
};

}  // namespace quenby::app
