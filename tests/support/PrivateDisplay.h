#pragma once

// An X server of the test's own, so keys typed by tests running beside it
// neither reach the code under test nor receive its keys or grabs.
// "-terminate" ends the server with its last client should the test itself be
// killed. $DISPLAY names it while this lives.

#include <optional>
#include <string>

#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace quenby::testing {

class PrivateDisplay {
public:
    PrivateDisplay()
        : server_({"Xvfb", "-displayfd", "1", "-terminate", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}) {
        if (server_.waitForOutput("\n", 20)) {
            name_ = ":" + server_.output().substr(0, server_.output().find('\n'));
            env_.emplace("DISPLAY", name_);
        }
    }
    // Empty when the server did not start.
    const std::string& name() const { return name_; }
    // The server's process, for tests that take the display away.
    pid_t serverPid() const { return server_.pid(); }

private:
    Subprocess server_;
    std::string name_;
    std::optional<ScopedEnv> env_;
};

}  // namespace quenby::testing
