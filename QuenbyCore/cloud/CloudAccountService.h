#pragma once

// The cloud account of one data root: its settings file, the session in the
// keychain, the last capabilities and account record, the commit guard, the
// request journal and the transport. One per data root for the life of the
// process (CloudAccountServices).
//
// Operations are blocking calls made on worker threads. One mutex covers the
// state, file and keychain steps; it is released around every network request
// and every shared wait, and what an operation started from (the session
// revision, the endpoint, changingAccess) is checked again after each wait.
// The change notification is posted only once the mutex is released.
// rootPath(), authorizationGuard() and allowsDevelopment() are fixed and need
// no lock; invalidateForUserAction() takes only the guard's lock. Those may be
// called on the main thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "QuenbyCore/agents/CloudAuthorizationGuard.h"
#include "QuenbyCore/agents/CloudModelProvider.h"
#include "QuenbyCore/agents/CloudServices.h"
#include "QuenbyCore/agents/ModelExecutionResult.h"
#include "QuenbyCore/cloud/CloudAccountSnapshot.h"
#include "QuenbyCore/cloud/CloudCommerceRecords.h"
#include "QuenbyCore/cloud/CloudHTTPFailure.h"
#include "QuenbyCore/cloud/CloudJournalRecord.h"
#include "QuenbyCore/cloud/CloudKeychain.h"
#include "QuenbyCore/cloud/CloudLocalRecords.h"
#include "QuenbyCore/cloud/CloudPurchaseStore.h"
#include "QuenbyCore/cloud/CloudReplyRecords.h"
#include "QuenbyCore/cloud/CloudTransport.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/HttpClient.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/NotificationCenter.h"
#include "QuenbyCore/foundation/Sleeper.h"
#include "QuenbyCore/foundation/Uuid.h"
#include "QuenbyCore/platform/DeviceNameSource.h"
#include "QuenbyCore/platform/SecretStore.h"

namespace quenby {

class CloudRequestStore;

// The process environment, name to value.
using CloudEnvironment = std::map<std::string, std::string>;

// What a service uses besides its root and configuration. The pointers outlive
// every service built with them.
struct CloudAccountSupport {
    SecretStore* secrets = nullptr;  // required
    const Clock* clock = &SystemClock::shared();
    NotificationCenter* notifications = &NotificationCenter::shared();
    // The transport's HTTP policy; absent: the production one.
    std::optional<HttpClientPolicy> http;
    // The pauses between polls of a model job.
    Sleeper* sleeper = &SystemSleeper::shared();
    // The computer's name sent at sign-in; absent: the system reports none.
    DeviceNameSource* deviceName = nullptr;
};

// The model router's account (CloudModelAccount); shared, so that results can
// report back to the service that produced them.
class CloudAccountService : public CloudModelAccount, public std::enable_shared_from_this<CloudAccountService> {
public:
    // Touches no file, keychain or network. `installationBaseURL` is the
    // address the installation was configured with (absent when none); the
    // environment's "AMBREL_CLOUD_URL", when present, wins even when empty,
    // and also over an address stored by an earlier run (see loadSettings()).
    CloudAccountService(const std::filesystem::path& root, const CloudEnvironment& environment,
                        const std::optional<std::string>& installationBaseURL, CloudAccountSupport support);
    virtual ~CloudAccountService();
    CloudAccountService(const CloudAccountService&) = delete;
    CloudAccountService& operator=(const CloudAccountService&) = delete;

    // The absolute, lexically normal path without a trailing slash: the
    // registry's key, the notification's object and the keychain service's seed.
    static std::string standardizedPath(const std::filesystem::path& root);
    // "com.quenby.cloud." + the hex digest of the standardized root path.
    static std::string keychainService(const std::string& standardizedRoot);
    // The keychain account of an endpoint's session.
    static std::string sessionItemName(const std::string& endpoint);

    // Fixed; any thread.
    const std::string& rootPath() const { return rootPath_; }
    const std::shared_ptr<CloudAuthorizationGuard>& authorizationGuard() const { return authorizationGuard_; }
    bool allowsDevelopment() const { return allowsDevelopment_; }
    const std::optional<std::string>& defaultEndpoint() const { return defaultEndpoint_; }
    const std::filesystem::path& settingsPath() const { return settingsPath_; }
    // Far above any settings file: a few hundred bytes.
    static constexpr uint64_t kMaxSettingsBytes = 1u << 20;

    // The overridable operations, for the application's controller tests.
    // Raises the guard's generation and clears its identity; never fails.
    virtual void invalidateForUserAction();
    // Reads or creates the settings file, once successfully per process; a
    // link (never followed), a folder or a file over kMaxSettingsBytes in its
    // place is moved aside (logged) and counts as no file. A stored address stays, whatever the installation says now, unless the
    // environment names another: then that one is stored and this computer is
    // signed out of the old one here at once, and there in the background.
    virtual void loadSettings();
    // loadSettings(), then the stored session, once successfully per process.
    virtual void load();
    virtual void persistSettings();
    virtual void persistCredentials(const CloudCredentials& credentials);
    virtual bool isCloudSelected();
    virtual bool consentIsCurrent() const;
    virtual std::optional<std::string> identity() const;
    virtual void updateGuard();
    // The account as it stands; the journal's count is taken after the state
    // is let go, so no other operation waits for the journal.
    virtual CloudAccountSnapshot snapshot(std::stop_token stop = {});
    virtual void selectMode(ModelExecutionMode mode);
    // A token to send: the stored one, or a rotated one when it is about to
    // expire or equals `replacing` (the token the server just refused).
    virtual std::string accessToken(const std::optional<std::string>& replacing, std::stop_token stop = {});
    virtual void rotateSession(std::stop_token stop = {});
    virtual void handleConsentFailure(const CloudHTTPFailure& failure);
    // Signs this device out locally.
    virtual void dropLocalSession();
    // Allowed only while the snapshot says journalNeedsReset: invalidates the
    // guard, cancels running model calls and moves the unreadable journal
    // files aside so the next request starts a new journal.
    virtual void resetRequestJournal();

    // Account refresh, consent, the connection check, sign-in and sign-out.
    // Fetches the capabilities and the account record, drops a consent whose
    // privacy version or scope the service no longer publishes, updates the
    // guard and resends pending acknowledgements. Signed out: only posts.
    virtual void refreshAccount(std::stop_token stop = {});
    // The binding one cloud model call runs under; sends nothing, changes nothing.
    virtual CloudBinding binding(bool requireVerified);
    // A refreshed account's model provider under its verified binding.
    std::unique_ptr<CloudModelProvider> provider(std::stop_token stop = {});
    // Grants consent for exactly the capabilities the user reviewed; any
    // precondition that fails is refused as service("CONSENT_VERSION_MISMATCH").
    virtual void authorize(const CloudCapabilities& reviewed, std::stop_token stop = {});
    // Withdraws consent here first (guard, running calls, settings, the user's
    // journal content), then on the server.
    virtual void revokeContent(std::stop_token stop = {});
    // Runs the synthetic probe once and records when the cloud model answered
    // it exactly; does nothing more once verified.
    virtual void verifyConnection(std::stop_token stop = {});
    // Asks the service to text a sign-in code to `phone`, an eleven-digit
    // mainland mobile number; the challenge the code belongs to.
    virtual Uuid requestCode(const std::string& phone, std::stop_token stop = {});
    // Signs in with the code the user typed; consent has to be granted anew.
    virtual void login(const Uuid& challengeId, const std::string& code, const std::string& accountLabel,
                       std::stop_token stop = {});
    // Signs out here (session, the user's journal content), then tells the server.
    virtual void logout(std::stop_token stop = {});
    // Development only: points the service at another address, signing out first.
    virtual void configureDevelopmentEndpoint(const std::string& value, std::stop_token stop = {});

    // Model jobs, cancellation and acknowledgement.
    // Runs `request` as a cloud model job under `binding`: one execution per
    // journal key, run by the caller that started it under a stop its own
    // `stop` feeds; callers of the same key wait for that execution's result,
    // and their `stop` ends only their wait (CancellationError). Throws
    // CloudServiceError, or CancellationError when the caller was cancelled.
    ModelExecutionResult complete(const ModelRequest& request, const CloudBinding& binding,
                                  std::stop_token stop = {}) override;
    // Asks the server to cancel the job of `request`'s record; never throws.
    void cancel(const ModelRequest& request, const CloudBinding& binding) noexcept override;
    // Marks the result's record applied or discarded and reports that to the
    // server; never throws.
    void acknowledge(const CloudResultTicket& ticket, bool applied) noexcept override;
    // Asks the server to cancel the job of the record `key` while the binding's
    // account, device and consent are current; never throws.
    void cancelRecord(const std::string& key, const CloudBinding& binding, std::stop_token stop = {}) noexcept;
    // Sends the apply statuses still pending in the readable journal records,
    // one at a time; never throws.
    void flushAcknowledgements(std::stop_token stop = {}) noexcept;
    // Fetches the account record again, quietly; never throws.
    virtual void refreshEntitlements(std::stop_token stop = {}) noexcept;
    // Stops the service's own background requests and waits for them; none
    // is started afterwards. Called before the program ends.
    void stopBackgroundWork();

    // The authorised call: the reply's JSON of `path` relative to the endpoint,
    // sent with the session's access token, rotated once after a 401.
    Json api(const std::string& path, const std::string& method, const std::optional<std::string>& body,
             const std::optional<ModelCommitAuthorization>& authorization, std::stop_token stop = {});
    template <class T, class Decode>
    T api(const std::string& path, const std::string& method, const std::optional<std::string>& body,
          const std::optional<ModelCommitAuthorization>& authorization, Decode decode, std::stop_token stop = {}) {
        return decode(api(path, method, body, authorization, std::move(stop)));
    }

    // Security verification, devices, deletion, invitations, plans and orders.
    using InvitationReceipt = CloudInvitationReceipt;
    // Redeems the code (trimmed), then refreshes the account; the refresh's
    // error is reported although the service has granted the code.
    virtual InvitationReceipt redeemInvitation(const std::string& code, std::stop_token stop = {});
    // Plans, devices, entitlements and the order of the stored purchase, if any.
    virtual CloudCommerceOverview commerceOverview(std::stop_token stop = {});
    // The order of the stored purchase intent; none without one.
    virtual std::optional<CloudPurchaseOrder> recoverPurchase(std::stop_token stop = {});
    // Buys `plan` as reviewed with `reviewed`: one order per intent, however
    // often it is asked for.
    virtual CloudPurchaseOrder startPurchase(const CloudPlan& plan, const CloudCapabilities& reviewed,
                                             std::stop_token stop = {});
    // An SMS code for the signed-in user; returns the challenge to verify.
    virtual Uuid requestSecurityCode(const std::string& phone, CloudSecurityPurpose purpose, std::stop_token stop = {});
    // A phone change with `newPhone` relabels the session.
    virtual void verifySecurityCode(const Uuid& challengeId, const std::string& code, CloudSecurityPurpose purpose,
                                    const std::optional<std::string>& newPhone, std::stop_token stop = {});
    // Signs another device out; this device's own id signs this one out.
    virtual void revokeDevice(const Uuid& id, std::stop_token stop = {});
    // closeAccount() once `confirmation` is exactly "注销".
    virtual void deleteAccount(const std::string& confirmation, std::stop_token stop = {});
    // Clears the consent and the user's journal content, then asks the service
    // to delete the account, once.
    virtual void closeAccount(std::stop_token stop = {});

    // Copies of the state, for readers that are not operations of the service.
    std::optional<CloudCredentials> currentCredentials() const;
    CloudLocalSettings currentSettings() const;
    uint64_t currentSessionRevision() const;

protected:
    // One operation's hold on the state. A change noted while it is held is
    // posted when the hold is released (around a wait, or at its end), never
    // under the mutex.
    class Hold {
    public:
        explicit Hold(const CloudAccountService& service);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        // Lets other operations run (a request, a shared wait); posts what is due.
        void release();
        void reacquire();
        bool held() const { return lock_.owns_lock(); }
        void noteChange() { changed_ = true; }

    private:
        const CloudAccountService& service_;
        std::unique_lock<std::mutex> lock_;
        bool changed_ = false;
    };

    // The operations above with the mutex already held by `hold`.
    void loadSettings(Hold& hold);
    void load(Hold& hold);
    void persistSettings(Hold& hold);
    void persistCredentials(Hold& hold, const CloudCredentials& credentials);
    bool consentIsCurrent(const Hold& hold) const;
    std::optional<std::string> identity(const Hold& hold) const;
    void updateGuard(Hold& hold);
    void dropLocalSession(Hold& hold);
    std::string accessToken(Hold& hold, const std::optional<std::string>& replacing, std::stop_token stop);
    void rotateSession(Hold& hold, std::stop_token stop);
    void handleConsentFailure(Hold& hold, const CloudHTTPFailure& failure);
    Json api(Hold& hold, const std::string& path, const std::string& method, const std::optional<std::string>& body,
             const std::optional<ModelCommitAuthorization>& authorization, std::stop_token stop);
    // Asks every running model call to stop; the entries stay for their runner to remove.
    void cancelOperations(Hold& hold);
    // Posts the change notification now; the caller holds no lock.
    void postChange() const;
    // A validated endpoint: the transport's check with this service's loopback permission.
    std::string checkedEndpoint(const std::string& endpoint) const;
    // Stores `endpoint` in place of the one an earlier run stored, signed out
    // of that one locally.
    void replaceStoredEndpoint(Hold& hold, const std::string& endpoint);

    // Account refresh, consent, the connection check, sign-in and sign-out.
    void refreshAccount(Hold& hold, std::stop_token stop);
    CloudBinding binding(const Hold& hold, bool requireVerified) const;
    void logout(Hold& hold, std::stop_token stop);
    // The name this computer goes by at sign-in, read now.
    std::string deviceName() const;

    // Model jobs, cancellation and acknowledgement.
    // The state machine of one request, as the body of its one execution.
    ModelExecutionResult execute(const CloudJournalRecord& record, const CloudBinding& binding, std::stop_token stop);
    // The result handed to callers for the reply `text` of `record`.
    ModelExecutionResult execution(const CloudJournalRecord& record, const std::string& text,
                                   const CloudBinding& binding, double duration);
    // Sends the record's pending apply status. Throws the call's, the
    // decoding's and the journal's failures, and resultUnavailable when the
    // server did not acknowledge.
    void sendAcknowledgement(const CloudJournalRecord& record, std::stop_token stop);
    // The stored credentials are of `userId` and `deviceId` and the settings hold the consent `consentId`.
    bool accountMatches(Hold& hold, const std::string& userId, const std::string& deviceId,
                        const std::string& consentId);
    // Starts cancelRecord on a thread the service owns (stopBackgroundWork joins it).
    void startCancelRecord(const std::string& key, const CloudBinding& binding);
    // Runs `work` on a thread the service owns; it must not throw, and must
    // take the state only through Hold. Nothing once stopBackgroundWork() ran.
    void startBackground(Hold& hold, std::function<void(std::stop_token)> work);
    // What logout() does for a session whose address is no longer the
    // service's: the user's journal content goes, then the old service is
    // told, with a token rotated there when the stored one is about to expire.
    // Best effort; never throws.
    void signOutOfReplacedEndpoint(const std::string& endpoint, const CloudCredentials& session,
                                   std::stop_token stop) noexcept;

    // Security verification, devices, deletion, invitations, plans and orders.
    // The signed-in account an operation started from.
    struct AccountContext {
        CloudCredentials credentials;
        std::string endpoint;
        uint64_t sessionRevision = 0;
    };
    // Loads; throws signedOut without a session or an endpoint.
    AccountContext account(Hold& hold);
    // Throws authorizationChanged unless the session, user, device and endpoint are still the context's.
    void checkAccount(const Hold& hold, const AccountContext& context) const;
    // `keepDamaged`: an intent file that cannot be read gives no order instead of the error.
    std::optional<CloudPurchaseOrder> recoverStoredOrder(Hold& hold, bool keepDamaged, std::stop_token stop);
    CloudPurchaseOrder obtainOrder(Hold& hold, const CloudPurchaseIntent& intent, const AccountContext& context,
                                   std::stop_token stop);
    // The store of "cloud/purchases" under the data root.
    CloudPurchaseStore purchaseStore() const;

    // Fixed at construction.
    const std::string rootPath_;
    const std::shared_ptr<CloudAuthorizationGuard> authorizationGuard_;
    const bool allowsDevelopment_;
    const CloudAccountSupport support_;
    const CloudKeychain vault_;
    const std::shared_ptr<CloudRequestStore> journal_;
    const CloudTransport transport_;
    const std::filesystem::path settingsPath_;
    const std::optional<std::string> defaultEndpoint_;
    // defaultEndpoint_ is this run's environment's, not the installation's.
    const bool endpointFromEnvironment_;

    // Everything below only under mutex_.
    mutable std::mutex mutex_;
    bool loaded_ = false;
    bool sessionLoaded_ = false;
    bool changingAccess_ = false;  // a logout or account closure is running
    CloudLocalSettings settings_ = CloudLocalSettings::fresh();
    std::optional<CloudCredentials> credentials_;
    std::optional<CloudCapabilities> capabilities_;
    std::optional<CloudMe> me_;
    uint64_t sessionRevision_ = 0;  // raised by every sign-in and local sign-out
    // The one session rotation in flight; its callers all wait on it.
    std::optional<std::shared_future<void>> refreshTask_;
    // The cloud model calls in flight, by operation, and the same calls by journal key.
    std::map<Uuid, std::stop_source> operations_;
    std::map<std::string, std::shared_future<ModelExecutionResult>> flights_;

    // Model jobs, cancellation and acknowledgement.
    // Woken when an execution ends or a caller joins one.
    std::condition_variable_any flightsChanged_;
    uint64_t flightJoins_ = 0;  // callers that joined another caller's execution, ever
    struct BackgroundJob {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::list<BackgroundJob> backgroundJobs_;
    bool backgroundStopped_ = false;
};

}  // namespace quenby
