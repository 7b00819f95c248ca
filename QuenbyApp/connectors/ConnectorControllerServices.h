#pragma once

// What the connector controller works through: the suite's API, the browser
// authorisation, the secret-store item of the suite credentials and the
// runtime switch. Each is an interface so the controller can be driven by
// fakes; the make... functions give the real ones.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "QuenbyApp/connectors/TidewellAuthorizationFlow.h"
#include "QuenbyCore/connectors/ConnectorState.h"
#include "QuenbyCore/connectors/TidewellConnectorClient.h"
#include "QuenbyCore/connectors/TidewellCredentials.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"
#include "QuenbyCore/platform/SecretStore.h"

namespace quenby {
class AmbrelRuntime;
class DesktopOpener;
class Scheduler;
}

namespace quenby::app {

// Thrown by a connector job that was abandoned (the user's cancel, the
// runtime switched off under an automatic sync). Never shown, never stored.
class ConnectorJobCancelled : public std::runtime_error {
public:
    ConnectorJobCancelled() : std::runtime_error("connector job cancelled") {}
};

// The suite's open-platform API. Every call blocks and runs on a job thread;
// `stop` ends a running transfer. Errors as TidewellConnectorClient throws them.
class TidewellSuiteAccess {
public:
    virtual ~TidewellSuiteAccess() = default;
    virtual TidewellCredentials exchange(const std::string& code, const std::string& verifier,
                                         const TidewellCredentials& credentials,
                                         const std::vector<std::string>& scopes, std::stop_token stop) = 0;
    virtual TidewellCredentials refresh(const TidewellCredentials& credentials, std::stop_token stop) = 0;
    virtual ConnectorAccount account(const TidewellCredentials& credentials, std::stop_token stop) = 0;
    virtual std::vector<ConnectorCalendar> calendars(const std::string& token, std::stop_token stop) = 0;
    virtual ConnectorSnapshot sync(const ConnectorAccount& account, const ConnectorSelection& selection,
                                   const std::vector<ConnectorCalendar>& calendars, const std::string& token,
                                   Timestamp now, std::stop_token stop) = 0;
};

// The real client over `configuration`.
std::shared_ptr<TidewellSuiteAccess> makeTidewellSuiteAccess(TidewellClientConfiguration configuration);

// The authorisation code the browser returned and the PKCE verifier of its attempt.
struct TidewellAuthorizationCode {
    std::string code;
    std::string verifier;
};

// One browser authorisation attempt. authorize() blocks on a job thread until
// the browser comes back, the attempt fails (ConnectorError with the text to
// show) or `stop` is requested (the user's cancel: the attempt is torn down
// and any exception may be thrown; the controller drops it).
class TidewellAuthorizer {
public:
    virtual ~TidewellAuthorizer() = default;
    virtual TidewellAuthorizationCode authorize(const std::string& appID, const std::vector<std::string>& scopes,
                                                std::stop_token stop) = 0;
};

// A new attempt per connect.
using TidewellAuthorizerFactory = std::function<std::unique_ptr<TidewellAuthorizer>()>;

// Attempts of the loopback authorisation flow: the browser through `opener`,
// the wait's time-out on `scheduler`, the authorisation page and callback port
// of `configuration`. Both references must outlive every attempt.
TidewellAuthorizerFactory makeTidewellAuthorizer(DesktopOpener& opener, Scheduler& scheduler,
                                                 TidewellAuthorizationFlow::Configuration configuration = {});

// The suite credentials' secret-store item. Blocking (a bus round trip): the
// controller calls it only on its serial writer. Errors as
// ConnectorCredentialStore throws them.
class ConnectorCredentialAccess {
public:
    virtual ~ConnectorCredentialAccess() = default;
    virtual std::optional<TidewellCredentials> load() = 0;
    virtual void save(const TidewellCredentials& credentials) = 0;
    // A missing item is no error.
    virtual void remove() = 0;
};

// The item named after the connector folder `rootPath` in `secrets`, which must
// outlive what is returned.
std::shared_ptr<ConnectorCredentialAccess> makeConnectorCredentialAccess(const std::filesystem::path& rootPath,
                                                                         SecretStore& secrets);

// What the controller asks of the runtime switch; the controller observes its
// change notification (AmbrelRuntime::didChange) on the notification center it
// is given. Called on the main thread, except isPreparingForTermination(),
// which the writer also asks right before a connect's commit: thread-safe.
class ConnectorRuntimeAccess {
public:
    virtual ~ConnectorRuntimeAccess() = default;
    virtual bool isEnabled() const = 0;
    virtual bool isPreparingForTermination() const = 0;
    virtual bool allowsAutomaticWork() const = 0;
    // The operation registry: an open operation keeps the application from quitting.
    virtual Uuid beginOperation(bool automatic) = 0;
    virtual void finishOperation(const Uuid& id) = 0;
};

// The process's runtime, which must outlive what is returned.
std::shared_ptr<ConnectorRuntimeAccess> makeConnectorRuntimeAccess(AmbrelRuntime& runtime);

}  // namespace quenby::app
