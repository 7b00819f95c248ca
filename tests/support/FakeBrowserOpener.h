#pragma once

// A desktop opener that plays the user's browser for loopback authorisations:
// it records every address it is asked to open and, when `respond` is set,
// fetches the callback target that `respond` derives from the address on a
// thread of its own, from the loopback port the address's redirect_uri names,
// as a browser following the suite's redirect would.
// Thread-safe; the threads are joined when the opener goes away.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "QuenbyCore/foundation/LoopbackHttpListener.h"
#include "QuenbyCore/platform/DesktopOpener.h"
#include "support/LoopbackClient.h"

namespace quenby::testing {

class FakeBrowserOpener final : public DesktopOpener {
public:
    // Given the opened address, the request target to fetch from the
    // redirect's port ("/connectors/tidewell/callback?code=...&state=...");
    // none: fetch nothing.
    using Respond = std::function<std::optional<std::string>(const std::string& url)>;

    FakeBrowserOpener() = default;
    ~FakeBrowserOpener() override {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (auto& t : threads) t.join();
    }

    void setOpens(bool opens) {
        std::lock_guard lock(mutex_);
        opens_ = opens;
    }
    void setRespond(Respond respond) {
        std::lock_guard lock(mutex_);
        respond_ = std::move(respond);
    }

    bool openURL(const std::string& url) override {
        std::lock_guard lock(mutex_);
        urls_.push_back(url);
        changed_.notify_all();
        if (!opens_) return false;
        if (respond_) {
            threads_.emplace_back([this, target = respond_(url), port = redirectPort(url)] {
                if (!target) return;
                LoopbackClient client(port);
                std::optional<std::string> reply;
                if (client.send("GET " + *target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) reply = client.readToEnd();
                std::lock_guard lock(mutex_);
                replies_.push_back(reply.value_or(""));
                changed_.notify_all();
            });
        }
        return true;
    }
    bool openURLAndWait(const std::string& url, std::chrono::milliseconds, std::stop_token) override {
        return openURL(url);
    }
    bool openFileAndWait(const std::filesystem::path&, std::chrono::milliseconds, std::stop_token) override {
        return false;
    }
    bool openApplication(const std::string&) override { return false; }
    bool runInTerminal(const std::filesystem::path&) override { return false; }

    // The `index`th address opened, waiting for it up to `limit`.
    std::optional<std::string> waitForURL(std::size_t index = 0,
                                          std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, limit, [&] { return urls_.size() > index; })) return std::nullopt;
        return urls_[index];
    }
    // The `index`th reply the browser received ("" when the server closed
    // without one), waiting for it up to `limit`.
    std::optional<std::string> waitForReply(std::size_t index = 0,
                                            std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, limit, [&] { return replies_.size() > index; })) return std::nullopt;
        return replies_[index];
    }
    std::vector<std::string> urls() const {
        std::lock_guard lock(mutex_);
        return urls_;
    }

    // The port of the "http://127.0.0.1:<port>/..." redirect_uri of an address; 0 without one.
    static uint16_t redirectPort(const std::string& url) {
        const auto query = url.find('?');
        if (query == std::string::npos) return 0;
        const auto request = LoopbackHttpRequest::parse("GET /" + url.substr(query) + " HTTP/1.1\r\n\r\n");
        const auto redirects = request.queryItems("redirect_uri");
        if (redirects.size() != 1 || !redirects[0]->value) return 0;
        const std::string_view prefix = "http://127.0.0.1:";
        const std::string& redirect = *redirects[0]->value;
        if (!redirect.starts_with(prefix)) return 0;
        return static_cast<uint16_t>(std::strtoul(redirect.c_str() + prefix.size(), nullptr, 10));
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool opens_ = true;
    Respond respond_;
    std::vector<std::string> urls_;
    std::vector<std::string> replies_;
    std::vector<std::thread> threads_;
};

}  // namespace quenby::testing
