#include "QuenbyPlatform/SecretServiceStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <memory>

#include "QuenbyCore/connectors/ConnectorCredentialStore.h"
#include "QuenbyCore/connectors/ConnectorState.h"
#include "support/FakeSecretStore.h"
#include "support/PrivateDesktop.h"

namespace quenby::platform {
namespace {

using quenby::testing::eventually;
using quenby::testing::runProgram;
using quenby::testing::ScopedEnv;
using quenby::testing::Subprocess;
using quenby::testing::TempDir;
namespace status = secret_status;

SecretBytes bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The system's keyring daemon, by its absolute path: whatever else is on PATH
// is never run.
constexpr const char* kKeyringDaemon = "/usr/bin/gnome-keyring-daemon";

// gnome-keyring-daemon's secrets on a private bus, over a keyring folder of
// the test's own, its login keyring unlocked with a known password: the
// user's keyring is never touched.
class PrivateKeyring {
public:
    PrivateKeyring()
        : data_("XDG_DATA_HOME", (dir_.path() / "data").string()),
          runtime_("XDG_RUNTIME_DIR", (dir_.path() / "runtime").string()),
          session_("DBUS_SESSION_BUS_ADDRESS", bus_.address()) {
        std::filesystem::create_directories(dir_.path() / "data" / "keyrings");
        std::filesystem::create_directories(dir_.path() / "runtime");
        std::filesystem::permissions(dir_.path() / "runtime", std::filesystem::perms::owner_all);
        daemon_ = std::make_unique<Subprocess>(std::vector<std::string>{
            "/bin/sh", "-c", "echo -n pw | exec " + std::string(kKeyringDaemon) +
                                 " --foreground --unlock --components=secrets"});
        ready_ = eventually([&] { return defaultCollection() != ""; }, 20);
    }
    bool ready() const { return ready_; }

    // The object path of the default collection; empty while there is none.
    std::string defaultCollection() const {
        std::string out;
        if (bus_.send({"--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                       "org.freedesktop.Secret.Service.ReadAlias", "string:default"},
                      &out) != 0)
            return {};
        const auto at = out.find("/org/freedesktop/secrets/collection/");
        if (at == std::string::npos) return {};
        return out.substr(at, out.find('"', at) - at);
    }

    bool lockDefaultCollection() const {
        return bus_.send({"--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                          "org.freedesktop.Secret.Service.Lock", "array:objpath:" + defaultCollection()}) == 0;
    }

    bool collectionLocked() const {
        std::string out;
        bus_.send({"--dest=org.freedesktop.secrets", defaultCollection(), "org.freedesktop.DBus.Properties.Get",
                   "string:org.freedesktop.Secret.Collection", "string:Locked"},
                  &out);
        return out.find("boolean true") != std::string::npos;
    }

    // The items of the pair the service holds, locked ones included.
    int itemCount(const std::string& service, const std::string& account) const {
        std::string out;
        if (bus_.send({"--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                       "org.freedesktop.Secret.Service.SearchItems",
                       "dict:string:string:service," + service + ",account," + account},
                      &out) != 0)
            return -1;
        int count = 0;
        for (auto at = out.find("object path"); at != std::string::npos; at = out.find("object path", at + 1))
            ++count;
        return count;
    }

private:
    TempDir dir_;
    quenby::testing::PrivateBus bus_;
    ScopedEnv data_;
    ScopedEnv runtime_;
    ScopedEnv session_;
    std::unique_ptr<Subprocess> daemon_;
    bool ready_ = false;
};

bool keyringInstalled() { return std::filesystem::exists(kKeyringDaemon); }

// Runs `steps` in a child process and answers the lines it reported, then
// "exit N". libsecret reaches the session bus through the process's one
// shared connection, fixed at its first use; a child per test gives each
// test the bus it set up.
std::vector<std::string> inChild(const std::function<std::vector<std::string>()>& steps) {
    int fds[2];
    if (pipe(fds) != 0) return {"no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string text;
        for (const auto& line : steps()) text += line + "\n";
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    lines.push_back("exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status)));
    return lines;
}

std::string text(const std::optional<SecretBytes>& b) { return b ? std::string(b->begin(), b->end()) : "(none)"; }
std::string line(const std::string& what, int32_t status) { return what + " " + std::to_string(status); }

class SecretServiceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!keyringInstalled()) GTEST_SKIP() << "gnome-keyring-daemon is not installed";
        keyring_ = std::make_unique<PrivateKeyring>();
        ASSERT_TRUE(keyring_->ready()) << "the private keyring did not start";
    }
    std::unique_ptr<PrivateKeyring> keyring_;
};

TEST_F(SecretServiceStoreTest, AddUpdateReadAndDelete) {
    const auto& k = *keyring_;
    const auto lines = inChild([&] {
        SecretServiceStore store;
        std::vector<std::string> out;
        out.push_back(line("read missing", store.read("ambrel-cloud", "session-a").status));
        out.push_back(line("add", store.write("ambrel-cloud", "session-a", bytes("first"))));
        out.push_back(line("count", k.itemCount("ambrel-cloud", "session-a")));
        out.push_back(line("update", store.write("ambrel-cloud", "session-a", bytes("second"))));
        out.push_back(line("count", k.itemCount("ambrel-cloud", "session-a")));
        // Items of another account or service are apart.
        out.push_back(line("other account", store.write("ambrel-cloud", "session-b", bytes("other"))));
        out.push_back(line("other service", store.write("other-root", "session-a", bytes("root"))));
        const SecretRead read = store.read("ambrel-cloud", "session-a");
        out.push_back(line("read", read.status) + " " + text(read.bytes));
        out.push_back(line("delete", store.remove("ambrel-cloud", "session-a")));
        out.push_back(line("count", k.itemCount("ambrel-cloud", "session-a")));
        out.push_back(line("read deleted", store.read("ambrel-cloud", "session-a").status));
        out.push_back(line("delete missing", store.remove("ambrel-cloud", "session-a")));
        out.push_back("others " + text(store.read("ambrel-cloud", "session-b").bytes) + " " +
                      text(store.read("other-root", "session-a").bytes));
        return out;
    });
    const std::vector<std::string> expected = {
        "read missing -25300", "add 0",         "count 1", "update 0", "count 1",
        "other account 0",     "other service 0", "read 0 second", "delete 0", "count 0",
        "read deleted -25300", "delete missing 0", "others other root", "exit 0"};
    EXPECT_EQ(lines, expected);
}

TEST_F(SecretServiceStoreTest, RandomBytesWithNulsRoundTrip) {
    const SecretBytes key = quenby::testing::binaryKey();
    const auto lines = inChild([&] {
        std::vector<std::string> out;
        out.push_back(line("write", SecretServiceStore().write("ambrel-cloud", "request-encryption-key", key)));
        // A second store: the bytes come from the service, not from a cache.
        const SecretRead read = SecretServiceStore().read("ambrel-cloud", "request-encryption-key");
        out.push_back(line("read", read.status) + (read.bytes == key ? " same" : " different"));
        return out;
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"write 0", "read 0 same", "exit 0"}));
}

TEST_F(SecretServiceStoreTest, ALockedCollectionRefusesEveryCallWithoutAPrompt) {
    const auto& k = *keyring_;
    const auto lines = inChild([&] {
        SecretServiceStore store;
        std::vector<std::string> out;
        out.push_back(line("add", store.write("ambrel-cloud", "session-a", bytes("kept"))));
        out.push_back(std::string("locked ") + (k.lockDefaultCollection() && k.collectionLocked() ? "yes" : "no"));
        out.push_back(line("read", store.read("ambrel-cloud", "session-a").status));
        out.push_back(line("update", store.write("ambrel-cloud", "session-a", bytes("new"))));
        out.push_back(line("add", store.write("ambrel-cloud", "session-new", bytes("new"))));
        out.push_back(line("delete", store.remove("ambrel-cloud", "session-a")));
        return out;
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"add 0", "locked yes", "read -25308", "update -25308", "add -25308",
                                               "delete -25308", "exit 0"}));
    // A prompt would have waited for an answer nobody gives, or unlocked it.
    EXPECT_TRUE(keyring_->collectionLocked()) << "nothing unlocked it";
    EXPECT_EQ(keyring_->itemCount("ambrel-cloud", "session-a"), 1);
    EXPECT_EQ(keyring_->itemCount("ambrel-cloud", "session-new"), 0);
}

// The suite connector's credentials on the real service: one item per
// connector folder, update else add, and a locked keyring as its error.
TEST_F(SecretServiceStoreTest, ConnectorCredentialsKeepOneItemAndFailOnALockedKeyring) {
    const auto& k = *keyring_;
    const auto lines = inChild([&] {
        SecretServiceStore secrets;
        const ConnectorCredentialStore store("/data/Quenby/connectors", secrets);
        std::vector<std::string> out;
        auto attempt = [&](const std::string& what, const std::function<std::string()>& step) {
            try {
                out.push_back(what + " " + step());
            } catch (const ConnectorError& e) {
                out.push_back(what + " keychain " + std::to_string(e.status().value_or(0)) + " " + e.what());
            }
        };
        attempt("load missing", [&] { return std::string(store.load() ? "found" : "none"); });
        TidewellCredentials credentials("cli_app", "secret");
        credentials.accessToken = "first";
        attempt("save", [&] { store.save(credentials); return std::string("ok"); });
        credentials.accessToken = "second";
        attempt("save again", [&] { store.save(credentials); return std::string("ok"); });
        out.push_back(line("count", k.itemCount(store.service(), "enterprise-app")));
        attempt("load", [&] { return store.load()->accessToken; });
        attempt("delete", [&] { store.remove(); return std::string("ok"); });
        attempt("delete again", [&] { store.remove(); return std::string("ok"); });
        out.push_back(line("count", k.itemCount(store.service(), "enterprise-app")));
        attempt("save", [&] { store.save(credentials); return std::string("ok"); });
        out.push_back(std::string("locked ") + (k.lockDefaultCollection() && k.collectionLocked() ? "yes" : "no"));
        attempt("load locked", [&] { return std::string(store.load() ? "found" : "none"); });
        return out;
    });
    const std::string message = "无法访问连接器凭据，请检查钥匙串是否已解锁后重试。";
    EXPECT_EQ(lines, (std::vector<std::string>{"load missing none", "save ok", "save again ok", "count 1",
                                               "load second", "delete ok", "delete again ok", "count 0", "save ok",
                                               "locked yes", "load locked keychain -25308 " + message, "exit 0"}));
    EXPECT_TRUE(keyring_->collectionLocked()) << "nothing unlocked it";
}

TEST(SecretServiceStoreNoServiceTest, ABusWithoutTheServiceOrNoBusFails) {
    quenby::testing::TempDir dir;
    quenby::testing::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    const std::pair<std::string, std::string> buses[] = {
        {"bus without the service", bus.address()},
        {"no bus", "unix:path=" + (dir.path() / "no-bus").string()},
    };
    for (const auto& [name, address] : buses) {
        ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", address);
        const auto lines = inChild([] {
            SecretServiceStore store;
            return std::vector<std::string>{line("read", store.read("ambrel-cloud", "session-a").status),
                                            line("write", store.write("ambrel-cloud", "session-a", bytes("x"))),
                                            line("delete", store.remove("ambrel-cloud", "session-a"))};
        });
        EXPECT_EQ(lines, (std::vector<std::string>{"read -25291", "write -25291", "delete -25291", "exit 0"})) << name;
    }
}

}  // namespace
}  // namespace quenby::platform
