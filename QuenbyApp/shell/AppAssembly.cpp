#include "QuenbyApp/shell/AppAssembly.h"

#include <filesystem>
#include <utility>

namespace quenby::app {

std::unique_ptr<AppModel> AppAssembly::assemble(AppModelDependencies dependencies) {
    std::unique_ptr<AppModel> model(new AppModel(std::move(dependencies)));
    model->receive(buildParts(*model));
    return model;
}

AppModelParts AppAssembly::buildParts(AppModel& model) {
    AppModelDependencies& deps = model.deps_;
    AppModelParts parts;
    if (!deps.cloud && deps.cloudService) {
        parts.cloud = std::make_unique<CloudAccountController>(CloudAccountControllerDependencies{
            .service = deps.cloudService, .main = deps.main, .jobs = model.jobs_, .center = deps.center});
        deps.cloud = parts.cloud.get();
    }
    AgentControllerHost& host = model;
    parts.agents = std::make_unique<AgentController>(host, deps.agentSettingsStore, deps.toolkit, deps.runtime,
                                                     deps.cloud, model.saves_, deps.main, model.jobs_);
    if (deps.terminalFlows) {
        AgentLoginFlowsHost& flowsHost = model;
        parts.loginFlows = std::make_unique<AgentLoginFlows>(flowsHost, *parts.agents, deps.toolkit,
                                                             *deps.terminalFlows, deps.runtime, deps.main, model.jobs_);
    }
    if (deps.memory) {
        MemoryControllerHost& memoryHost = model;
        parts.memory = std::make_unique<MemoryController>(memoryHost, *parts.agents, *deps.memory, deps.runtime,
                                                          deps.availability, model.saves_, deps.main, model.jobs_);
    }
    if (deps.markerHotKey && deps.workMarkers && deps.memoryStore && deps.activeWorkStore && deps.captureWorkMarker) {
        parts.markers = std::make_unique<WorkMarkerController>(WorkMarkerControllerDependencies{
            .hotKey = *deps.markerHotKey,
            .capture = deps.captureWorkMarker,
            .mayMark = [runtime = &deps.runtime] { return runtime->isEnabled(); },
            .store = deps.workMarkers,
            .memoryStore = *deps.memoryStore,
            .workStore = *deps.activeWorkStore,
            .defaults = deps.defaults,
            .main = deps.main,
            .jobs = model.jobs_,
            .center = deps.center,
        });
    }
    if (deps.connectorSecrets) {
        const std::filesystem::path root = deps.dataRoot / "connectors";
        parts.connectors = std::make_unique<ConnectorController>(ConnectorControllerDependencies{
            .rootPath = root,
            .client = deps.connectorClient ? deps.connectorClient
                                           : makeTidewellSuiteAccess(TidewellClientConfiguration::production()),
            .credentials = makeConnectorCredentialAccess(root, *deps.connectorSecrets),
            .makeAuthorizer = deps.connectorAuthorizer ? deps.connectorAuthorizer
                              : deps.desktopOpener    ? makeTidewellAuthorizer(*deps.desktopOpener, deps.main)
                                                      : TidewellAuthorizerFactory(),
            .runtime = makeConnectorRuntimeAccess(deps.runtime),
            .main = deps.main,
            .writer = deps.writer,
            .jobs = model.jobs_,
            .center = deps.center,
            .mirror = deps.connectorState ? deps.connectorState : std::make_shared<ConnectorPublishedState>(root),
        });
    }
    return parts;
}

}  // namespace quenby::app
