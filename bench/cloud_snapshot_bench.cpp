// The cloud account snapshot, which the interface takes after every change
// notice, against a request journal of 10,000 records, as a ratio to the same
// snapshot against a journal of 10 (goal: at most 2x). Both services are past
// their first snapshot, which reads the journal once per session; that first
// read is shown on its own line.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "QuenbyCore/cloud/CloudAccountService.h"
#include "QuenbyCore/cloud/CloudRequestStore.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "RatioReporter.h"
#include "support/FakeSecretStore.h"
#include "support/TempDir.h"

namespace {

using namespace quenby;
namespace fs = std::filesystem;

constexpr const char* kEndpoint = "https://cloud.example.test/";
constexpr int kSnapshotsPerRound = 200;

std::string& summary() {
    static std::string text;
    return text;
}

double secondsOf(const auto& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A signed-in data root in cloud mode whose journal holds `records` requests,
// half of them the signed-in account's, as an earlier run left them.
class Account {
public:
    explicit Account(int records) : root_(dir_.path() / "data") {
        CloudLocalSettings settings = CloudLocalSettings::fresh();
        settings.mode = ModelExecutionMode::cloud;
        settings.endpoint = kEndpoint;
        settings.sessionCleared = false;
        createPrivateDirectories(root_ / "cloud");
        writeFileAtomically(root_ / "cloud" / "settings.json", encodeJSON(settings));
        CloudCredentials session;
        session.accessToken = "access";
        session.refreshToken = "refresh";
        session.accessExpiresAt = clock_.now().addingSeconds(900);
        session.refreshExpiresAt = clock_.now().addingSeconds(30 * 86'400);
        session.userId = Uuid::random();
        session.deviceId = Uuid::random();
        session.accountLabel = "尾号 5678 的账号";
        const std::string keychain = CloudAccountService::keychainService(CloudAccountService::standardizedPath(root_));
        const std::string item = encodeJSON(session);
        secrets_.items[{keychain, CloudAccountService::sessionItemName(kEndpoint)}] =
            SecretBytes(item.begin(), item.end());

        CloudRequestStore journal(root_ / "cloud" / "requests", CloudKeychain(keychain, secrets_), clock_);
        const Uuid other = Uuid::random();
        for (int n = 0; n < records; ++n) {
            CloudBinding binding;
            binding.userId = (n % 2 == 0 ? session.userId : other).string();
            binding.deviceId = session.deviceId.string();
            binding.workspaceId = settings.workspaceId.string();
            binding.consent = Uuid::random().string();
            ModelRequest request{ModelPurpose::memoryTenMinutes, "memory-" + std::to_string(n), "source",
                                 std::string(2'000, 'p'), "memory.v3", std::nullopt};
            journal.prepare(request, binding);
        }
        expectedOpen_ = (records + 1) / 2;
    }

    // A service as the program starts it; its first snapshot reads the journal.
    void startService() {
        service_ = std::make_shared<CloudAccountService>(
            root_, CloudEnvironment{}, std::nullopt,
            CloudAccountSupport{.secrets = &secrets_, .clock = &clock_, .notifications = &center_});
    }
    bool countsRight() const { return service_->snapshot().pendingRequestCount == expectedOpen_; }
    CloudAccountService& service() { return *service_; }

private:
    quenby::testing::TempDir dir_;
    fs::path root_;
    quenby::testing::FakeSecretStore secrets_;
    ManualClock clock_;
    NotificationCenter center_;
    std::shared_ptr<CloudAccountService> service_;
    int64_t expectedOpen_ = 0;
};

struct Accounts {
    Account small{10};
    Account large{10'000};
    double firstRead = 0;
    bool right = false;

    Accounts() {
        small.startService();
        large.startService();
        firstRead = secondsOf([&] { benchmark::DoNotOptimize(large.service().snapshot()); });
        right = small.countsRight() && large.countsRight();
    }
};

// Built once: benchmark may call the function more than once.
Accounts& accounts() {
    static Accounts built;
    return built;
}

// Each iteration takes a round of snapshots of each account back to back, so
// both see the same machine load; the ratio compares the fastest round of each.
void SnapshotOfALargeJournalVersusASmallOne(benchmark::State& state) {
    Accounts& a = accounts();
    Account& small = a.small;
    Account& large = a.large;
    if (!a.right) {
        state.SkipWithError("the snapshot miscounts the open requests");
        return;
    }
    double bestSmall = std::numeric_limits<double>::infinity();
    double bestLarge = bestSmall;
    for (auto _ : state) {
        const double s = secondsOf([&] {
            for (int i = 0; i < kSnapshotsPerRound; ++i) benchmark::DoNotOptimize(small.service().snapshot());
        });
        const double l = secondsOf([&] {
            for (int i = 0; i < kSnapshotsPerRound; ++i) benchmark::DoNotOptimize(large.service().snapshot());
        });
        bestSmall = std::min(bestSmall, s);
        bestLarge = std::min(bestLarge, l);
        state.SetIterationTime(s + l);
    }
    const double small1 = bestSmall / kSnapshotsPerRound;
    const double large1 = bestLarge / kSnapshotsPerRound;
    state.counters["small_us"] = small1 * 1e6;
    state.counters["large_us"] = large1 * 1e6;
    char line[300];
    std::snprintf(line, sizeof line,
                  "CloudSnapshot: %.2f us with 10,000 journal records, %.2f us with 10; time ratio %.2fx (goal <= "
                  "2.00x)\nCloudSnapshot first of a session (reads the 10,000 records once): %.0f ms",
                  large1 * 1e6, small1 * 1e6, large1 / small1, a.firstRead * 1e3);
    summary() = line;
}
BENCHMARK(SnapshotOfALargeJournalVersusASmallOne)->MinTime(2.0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quenby::bench::runBenchmarks(argc, argv)) return 1;
    if (!summary().empty()) std::printf("%s\n", summary().c_str());
    return 0;
}
