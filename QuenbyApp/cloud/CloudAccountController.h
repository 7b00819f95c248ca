#pragma once

// The interface side of one data root's cloud account: the last snapshot,
// whether one has loaded, whether an operation runs, one line of feedback and
// when a new sign-in code may be asked for. Operations may overlap: each raises
// the operation revision, and only the newest one clears the busy flag, shows
// its error and reloads the snapshot; an older one's outcome is dropped. The
// snapshot is also reloaded whenever the service announces a change of this
// controller's own data root.
//
// Main-thread object. Each service call runs as an owned job and resumes on
// the main scheduler; invalidateForUserAction() is the one synchronous call.
// Operations never throw: they report through the published values.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "QuenbyApp/cloud/CloudChangeObservers.h"
#include "QuenbyApp/common/BackgroundJobs.h"
#include "QuenbyApp/common/CloudAccountAccess.h"
#include "QuenbyApp/common/OwnedJobs.h"
#include "QuenbyCore/cloud/CloudAccountService.h"
#include "QuenbyCore/foundation/NotificationCenter.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby::app {

struct CloudAccountControllerDependencies {
    std::shared_ptr<CloudAccountService> service;  // required
    Scheduler& main;
    // Runs the service calls; must outlive the controller.
    BackgroundJobs& jobs;
    NotificationCenter& center = NotificationCenter::shared();
};

class CloudAccountController final : public CloudAccountAccess {
public:
    using Done = std::function<void()>;

    static constexpr double kResendWaitSeconds = 60;
    static constexpr const char* kDevelopmentCodeMessage = "开发服务已生成模拟验证码，不会发送短信。";
    static constexpr const char* kCodeSentMessage = "验证码已发送。";
    static constexpr const char* kChallengeMissingMessage = "请先为当前手机号获取验证码。";
    static constexpr const char* kConnectionVerifiedMessage = "模型连接已验证，合成检查未读取本机工作内容。";
    static constexpr const char* kAccountDeletedMessage =
        "云账号已注销，全部设备的云端登录和内容授权已撤销。本机历史、记忆和 Agent 配置仍保留在这台电脑上。";
    static constexpr const char* kUnreachableMessage = "暂时无法连接云服务，账号与任务状态尚未确认，请稍后刷新。";

    // Registers for the service's change notification; loads nothing.
    explicit CloudAccountController(CloudAccountControllerDependencies deps);
    // Removes the registration; outcomes still under way publish nothing.
    ~CloudAccountController() override;
    CloudAccountController(const CloudAccountController&) = delete;
    CloudAccountController& operator=(const CloudAccountController&) = delete;

    // ---- Published ----
    CloudAccountSnapshot snapshot() const override { return snapshot_; }
    const CloudAccountSnapshot& currentSnapshot() const { return snapshot_; }
    bool hasLoaded() const override { return hasLoaded_; }
    bool isBusy() const override { return isBusy_; }
    const std::optional<std::string>& message() const { return message_; }
    // When the page may ask the service address the snapshot shows for a new
    // sign-in code; the distant past until a code request there succeeded.
    // Each address keeps its own wait. Published, not enforced.
    Timestamp resendAvailableAt() const;

    // ---- Fixed ----
    const std::shared_ptr<CloudAccountService>& service() const { return deps_.service; }
    bool allowsDevelopment() const { return deps_.service->allowsDevelopment(); }
    Scheduler& mainScheduler() const { return deps_.main; }
    BackgroundJobs& jobs() const { return deps_.jobs; }
    // The main scheduler's clock now.
    Timestamp now() const { return deps_.main.clock().now(); }

    // `observer` runs on the main thread after any published value changed.
    uint64_t addChangeObserver(std::function<void()> observer) { return observers_.add(std::move(observer)); }
    void removeChangeObserver(uint64_t token) { observers_.remove(token); }
    // The application model's callback, after every snapshot load.
    void setOnChange(std::function<void()> callback) override { onChange_ = std::move(callback); }

    // ---- Operations; `done` runs on the main thread once it has ended ----
    // Nothing at all when `mode` is the snapshot's; otherwise invalidates,
    // switches, and for cloud refreshes the account.
    void selectMode(ModelExecutionMode mode, Done done = {}) override;
    // For the phone trimmed; on success keeps the challenge and moves
    // resendAvailableAt 60 seconds ahead, both for the address shown.
    void requestCode(const std::string& phone, Done done = {});
    // Needs the challenge of the same trimmed phone, asked from the address
    // the snapshot shows, else only the message.
    void login(const std::string& phone, const std::string& code, Done done = {});
    void refresh(Done done = {}) override;
    // refresh(), telling `done` whether it succeeded and was still the newest operation.
    void refreshAccount(std::function<void(bool refreshed)> done);
    // The account was deleted elsewhere on the page: the feedback line says
    // so, and what stays on this computer, until the next operation.
    void noteAccountDeleted();
    void logout(Done done = {});
    void revokeContent(Done done = {});
    void verifyConnection(Done done = {});
    void authorize(const CloudCapabilities& reviewed, Done done = {});
    // The address as typed; the service trims and checks it.
    void configureEndpoint(const std::string& endpoint, Done done = {});
    // Moves the unreadable request journal aside (only while the snapshot
    // says journalNeedsReset).
    void resetRequestJournal(Done done = {});
    // Synchronous: cloud results under way can no longer be committed.
    void invalidateForUserAction() override;

    // The sign-in challenge of the address the snapshot shows, for tests and diagnostics.
    std::optional<Uuid> challengeId() const;
    std::optional<std::string> challengePhone() const;

private:
    // Runs `operation` as a job under a new revision and hands its value to
    // `then` only when it succeeded and is still the newest.
    template <class R>
    void perform(const char* name, std::function<R(CloudAccountService&, std::stop_token)> operation,
                 std::function<void(std::optional<R>)> then);
    // perform() of a call without a value; `done` runs once it has ended.
    void performCall(const char* name, std::function<void(CloudAccountService&, std::stop_token)> call, Done done);
    void reloadSnapshot(Done done);
    void changed();
    // The code request of the address the snapshot shows; none before one succeeded there.
    struct CodeRequest;
    const CodeRequest* shownCodeRequest() const;
    // The text a failure shows.
    static std::string userMessage(const std::exception_ptr& error);

    CloudAccountControllerDependencies deps_;
    OwnedJobs jobs_;
    std::string rootPath_;

    CloudAccountSnapshot snapshot_ = CloudAccountSnapshot::empty();
    bool hasLoaded_ = false;
    bool isBusy_ = false;
    std::optional<std::string> message_;

    std::function<void()> onChange_;
    // A challenge holds only on the service that issued it, and each service
    // keeps its own resend wait: switching development services back and
    // forth within the minute loses neither.
    struct CodeRequest {
        std::optional<Uuid> challengeId;  // cleared by a sign-in and by logout()
        std::string phone;                // trimmed
        Timestamp resendAvailableAt;
    };
    // By the address shown when the code was asked for (empty: none shown).
    std::map<std::string, CodeRequest> codeRequests_;
    int64_t operationRevision_ = 0;

    NotificationCenter::Subscription observer_;
    CloudChangeObservers observers_;
};

}  // namespace quenby::app
