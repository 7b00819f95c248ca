#include "QuenbyApp/connectors/ConnectorControllerServices.h"

#include <utility>

#include "QuenbyApp/connectors/TidewellAuthorizationFlow.h"
#include "QuenbyCore/capture/AmbrelRuntime.h"
#include "QuenbyCore/connectors/ConnectorCredentialStore.h"

namespace quenby::app {

namespace {

class ClientSuiteAccess final : public TidewellSuiteAccess {
public:
    explicit ClientSuiteAccess(TidewellClientConfiguration configuration) : client_(std::move(configuration)) {}

    TidewellCredentials exchange(const std::string& code, const std::string& verifier,
                                 const TidewellCredentials& credentials, const std::vector<std::string>& scopes,
                                 std::stop_token stop) override {
        return client_.exchange(code, verifier, credentials, scopes, std::move(stop));
    }
    TidewellCredentials refresh(const TidewellCredentials& credentials, std::stop_token stop) override {
        return client_.refresh(credentials, std::move(stop));
    }
    ConnectorAccount account(const TidewellCredentials& credentials, std::stop_token stop) override {
        return client_.account(credentials, std::move(stop));
    }
    std::vector<ConnectorCalendar> calendars(const std::string& token, std::stop_token stop) override {
        return client_.calendars(token, std::move(stop));
    }
    ConnectorSnapshot sync(const ConnectorAccount& account, const ConnectorSelection& selection,
                           const std::vector<ConnectorCalendar>& calendars, const std::string& token, Timestamp now,
                           std::stop_token stop) override {
        return client_.sync(account, selection, calendars, token, now, std::move(stop));
    }

private:
    TidewellConnectorClient client_;
};

class StoreCredentialAccess final : public ConnectorCredentialAccess {
public:
    StoreCredentialAccess(const std::filesystem::path& rootPath, SecretStore& secrets) : store_(rootPath, secrets) {}
    std::optional<TidewellCredentials> load() override { return store_.load(); }
    void save(const TidewellCredentials& credentials) override { store_.save(credentials); }
    void remove() override { store_.remove(); }

private:
    ConnectorCredentialStore store_;
};

class ProcessRuntimeAccess final : public ConnectorRuntimeAccess {
public:
    explicit ProcessRuntimeAccess(AmbrelRuntime& runtime) : runtime_(runtime) {}
    bool isEnabled() const override { return runtime_.isEnabled(); }
    bool isPreparingForTermination() const override { return runtime_.isPreparingForTermination(); }
    bool allowsAutomaticWork() const override { return runtime_.allowsAutomaticWork(); }
    Uuid beginOperation(bool automatic) override { return runtime_.beginOperation(automatic); }
    void finishOperation(const Uuid& id) override { runtime_.finishOperation(id); }

private:
    AmbrelRuntime& runtime_;
};

class FlowAuthorizer final : public TidewellAuthorizer {
public:
    FlowAuthorizer(DesktopOpener& opener, Scheduler& scheduler, TidewellAuthorizationFlow::Configuration configuration)
        : flow_(opener, scheduler, std::move(configuration)) {}
    TidewellAuthorizationCode authorize(const std::string& appID, const std::vector<std::string>& scopes,
                                        std::stop_token stop) override {
        TidewellAuthorizationGrant grant = flow_.authorize(appID, scopes, std::move(stop));
        return {std::move(grant.code), std::move(grant.verifier)};
    }

private:
    TidewellAuthorizationFlow flow_;
};

}  // namespace

TidewellAuthorizerFactory makeTidewellAuthorizer(DesktopOpener& opener, Scheduler& scheduler,
                                                 TidewellAuthorizationFlow::Configuration configuration) {
    return [&opener, &scheduler, configuration = std::move(configuration)]() -> std::unique_ptr<TidewellAuthorizer> {
        return std::make_unique<FlowAuthorizer>(opener, scheduler, configuration);
    };
}

std::shared_ptr<TidewellSuiteAccess> makeTidewellSuiteAccess(TidewellClientConfiguration configuration) {
    return std::make_shared<ClientSuiteAccess>(std::move(configuration));
}

std::shared_ptr<ConnectorCredentialAccess> makeConnectorCredentialAccess(const std::filesystem::path& rootPath,
                                                                         SecretStore& secrets) {
    return std::make_shared<StoreCredentialAccess>(rootPath, secrets);
}

std::shared_ptr<ConnectorRuntimeAccess> makeConnectorRuntimeAccess(AmbrelRuntime& runtime) {
    return std::make_shared<ProcessRuntimeAccess>(runtime);
}

}  // namespace quenby::app
