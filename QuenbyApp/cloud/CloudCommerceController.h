#pragma once

// Everything the cloud account offers beyond sign-in and consent: the commerce
// overview (devices, entitlements, plans, the order in progress), SMS security
// verification, device revocation, account deletion, purchases and invitation
// codes. One call at a time: a call made while another runs is turned away
// without effect. reset() starts a new generation, whose published values no
// reply of an older call touches.
//
// Main-thread object over the same service as the account controller, with a
// busy flag, message and generation of its own. Service calls run as owned
// jobs and resume on the main scheduler. Operations never throw.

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
#include "QuenbyApp/cloud/CloudCommerceAction.h"
#include "QuenbyApp/common/BackgroundJobs.h"
#include "QuenbyApp/common/OwnedJobs.h"
#include "QuenbyCore/cloud/CloudAccountService.h"
#include "QuenbyCore/cloud/CloudCommerceRecords.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby::app {

struct CloudCommerceControllerDependencies {
    std::shared_ptr<CloudAccountService> service;  // required
    Scheduler& main;
    // Runs the service calls; must outlive the controller.
    BackgroundJobs& jobs;
};

class CloudCommerceController {
public:
    using Done = std::function<void()>;

    static constexpr double kResendWaitSeconds = 60;
    // How long the service honours a re-authentication, as its message says.
    static constexpr double kSecurityVerificationSeconds = 600;
    static constexpr const char* kDevelopmentCodeMessage = "开发服务已生成模拟验证码，不会发送短信。";
    static constexpr const char* kCodeSentMessage = "验证码已发送。";
    static constexpr const char* kChallengeMissingMessage = "请先为当前号码和操作获取验证码。";
    static constexpr const char* kReauthenticatedMessage = "安全验证已完成，十分钟内有效。";
    static constexpr const char* kPhoneChangedMessage = "绑定号码已更新，其他设备需重新登录。";
    static constexpr const char* kInvitationRedeemedMessage = "邀请码已兑换，内测权益已到账。";
    static constexpr const char* kInvitationAlreadyRedeemedMessage = "此邀请码已兑换，已刷新原权益。";
    static constexpr const char* kOutcomeOpenMessage =
        "服务状态暂未确认，请刷新原账号或原订单；没有自动创建替代订单。";

    // Loads nothing: the overview stays empty until the first refresh().
    explicit CloudCommerceController(CloudCommerceControllerDependencies deps);
    ~CloudCommerceController();
    CloudCommerceController(const CloudCommerceController&) = delete;
    CloudCommerceController& operator=(const CloudCommerceController&) = delete;

    // ---- Published ----
    const CloudCommerceOverview& overview() const { return overview_; }
    bool isBusy() const { return isBusy_; }
    const std::optional<std::string>& message() const { return message_; }
    // The action the message answers: that of the last call accepted (a
    // purchase and refresh() are the overview's).
    CloudCommerceAction messageAction() const { return messageAction_; }
    const std::optional<Timestamp>& securityVerifiedAt() const { return securityVerifiedAt_; }
    // Whether the last re-authentication still holds at `at` (ten minutes
    // from its success). Shown, not enforced: the service decides. Observers
    // are told when it runs out.
    bool securityVerificationHolds(Timestamp at) const;
    // From when a new code may be asked for `phone` (trimmed); the distant past
    // when none was asked for it since the reset.
    Timestamp resendAt(const std::string& phone) const;

    const std::shared_ptr<CloudAccountService>& service() const { return deps_.service; }
    Scheduler& mainScheduler() const { return deps_.main; }
    // The main scheduler's clock now.
    Timestamp now() const { return deps_.main.clock().now(); }

    // `observer` runs on the main thread after any published value changed.
    uint64_t addChangeObserver(std::function<void()> observer) { return observers_.add(std::move(observer)); }
    void removeChangeObserver(uint64_t token) { observers_.remove(token); }

    // Whole seconds before a new code may be asked for `phone` (trimmed) at
    // `at`; 0 when none are left or no code was asked for that number. Each
    // number keeps its own wait.
    int resendSeconds(const std::string& phone, Timestamp at) const;

    // ---- Operations; `done` runs on the main thread once it has ended ----
    void requestCode(const std::string& phone, CloudSecurityPurpose purpose, Done done = {});
    void verifyCode(const std::string& phone, const std::string& code, CloudSecurityPurpose purpose, Done done = {});
    // Refreshes the overview after a successful revocation.
    void revokeDevice(const CloudDevice& device, Done done = {});
    // Invalidates in-flight cloud results at once, even when the deletion
    // itself is then turned away; resets after a successful deletion, then
    // calls the account-deleted callback.
    void deleteAccount(const std::string& confirmation, Done done = {});
    // Runs on the main thread after a deletion succeeded: this controller's
    // panes are gone with the account, so the page says it elsewhere.
    void setOnAccountDeleted(std::function<void()> callback) { onAccountDeleted_ = std::move(callback); }
    // Refreshes after the order was created; the order shown comes from the overview.
    void purchase(const CloudPlan& plan, const CloudCapabilities& reviewed, Done done = {});
    // `done` gets true when the code was redeemed.
    void redeem(const std::string& code, std::function<void(bool)> done = {});
    void refresh(Done done = {});
    // Synchronous: every published value back to its first one; calls under
    // way change nothing when they end.
    void reset();

private:
    struct Challenge {
        Uuid id;
        std::string phone;
        CloudSecurityPurpose purpose = CloudSecurityPurpose::reauthenticate;
    };

    // Runs `operation` as a job unless busy; `then` gets its value, or none
    // when it failed, was turned away or belongs to an older generation.
    template <class R>
    void perform(const char* name, CloudCommerceAction action,
                 std::function<R(CloudAccountService&, std::stop_token)> operation,
                 std::function<void(std::optional<R>)> then);
    // refresh() on behalf of `action`, whose message its failure becomes.
    void reload(CloudCommerceAction action, Done done);
    void changed();
    static std::string userMessage(const std::exception_ptr& error);

    CloudCommerceControllerDependencies deps_;
    OwnedJobs jobs_;

    CloudCommerceOverview overview_ = CloudCommerceOverview::empty();
    bool isBusy_ = false;
    std::optional<std::string> message_;
    CloudCommerceAction messageAction_ = CloudCommerceAction::overview;
    std::optional<Timestamp> securityVerifiedAt_;

    int64_t revision_ = 0;
    std::optional<Challenge> challenge_;
    // The resend wait of each number asked for (trimmed): a code for the new
    // number leaves the bound number's wait running.
    std::map<std::string, Timestamp> resendAt_;
    // Tells the observers when the re-authentication runs out.
    std::optional<TaskId> verificationExpiry_;

    std::function<void()> onAccountDeleted_;
    CloudChangeObservers observers_;
};

}  // namespace quenby::app
