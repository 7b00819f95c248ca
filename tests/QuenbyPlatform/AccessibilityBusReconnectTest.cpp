// The accessibility bus's address served by something that takes each
// connection and refuses it before its handshake completes, as another
// user's bus listening at that address does: the program tries it again only at the back-off's pace,
// and never calls it trusted. A launcher of the test's own gives that address
// on a private session bus.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "QuenbyCore/foundation/WakeFd.h"
#include "QuenbyPlatform/atspi/AccessibilityBusStatus.h"
#include "QuenbyPlatform/atspi/AtspiThread.h"
#include "support/PrivateDesktop.h"

using namespace quenby;
using namespace quenby::platform::atspi;

namespace {

// Accepts every connection at a socket path and refuses its authentication.
class DroppingListener {
public:
    explicit DroppingListener(const std::filesystem::path& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
              ::listen(fd_, 64) == 0;
        thread_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                pollfd fds[] = {{fd_, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
                if (::poll(fds, 2, -1) <= 0 || fds[1].revents) continue;
                const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) continue;
                ++accepted_;
                // The client's greeting, then the refusal of a bus that does
                // not take this user, then the end.
                pollfd greeting{client, POLLIN, 0};
                char bytes[256];
                if (::poll(&greeting, 1, 1000) > 0 && ::read(client, bytes, sizeof(bytes)) > 0)
                    (void)::send(client, "REJECTED EXTERNAL\r\n", 19, MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    ~DroppingListener() {
        thread_.request_stop();
        wake_.wake();
        thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return ok_; }
    int accepted() const { return accepted_.load(); }

private:
    int fd_ = -1;
    bool ok_ = false;
    std::atomic<int> accepted_{0};
    WakeFd wake_;
    std::jthread thread_;
};

}  // namespace

TEST(AccessibilityBusReconnect, ABusThatDropsEveryConnectionIsTriedAtTheBackOffsPace) {
    quenby::testing::TempDir dir;
    DroppingListener impostor(dir / "bus");
    ASSERT_TRUE(impostor.ok());
    quenby::testing::PrivateBus session;
    ASSERT_FALSE(session.address().empty());
    quenby::testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", session.address());
    // libatspi asks the session bus too, not the display's property.
    quenby::testing::ScopedEnv display("DISPLAY", "");
    quenby::testing::Subprocess launcher(
        {"/usr/bin/python3", quenby::testing::fixture("atspi/fake-bus-launcher.py").string(),
         "unix:path=" + (dir / "bus").string()},
        true);
    ASSERT_TRUE(launcher.waitForOutput("ready", 20)) << "the fake launcher did not come up";

    AtspiThread::shared().call([] { AccessibilityBusStatus::shared().startWatching(); });
    const int atStart = impostor.accepted();
    EXPECT_GE(atStart, 1) << "the address was not tried";
    std::this_thread::sleep_for(std::chrono::milliseconds(3'500));
    // Tries a second and then two more after the first: two in these 3.5 s,
    // where a retry at once would make hundreds.
    const int tries = impostor.accepted() - atStart;
    EXPECT_GE(tries, 1);
    EXPECT_LE(tries, 3);
    EXPECT_FALSE(AccessibilityBusStatus::shared().trusted());
}
