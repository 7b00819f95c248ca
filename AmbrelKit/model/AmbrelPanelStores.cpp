#include "AmbrelKit/model/AmbrelPanelStores.h"

#include <cstdlib>

#include "AmbrelKit/model/AmbrelPanelEnvironment.h"

namespace ambrel {

AmbrelPanelStores::AmbrelPanelStores(std::shared_ptr<quenby::CloudModelAccount> cloud,
                                     std::optional<std::filesystem::path> testDataRoot)
    : activeWorkStore_(testDataRoot && !testDataRoot->empty() ? testDataRoot : std::nullopt),
      segmentStore_(std::nullopt, segmentDuration),
      engine_(memoryStore_, settingsStore_, activeWorkStore_, segmentStore_, nullptr, std::move(cloud)) {}

std::optional<std::filesystem::path> AmbrelPanelStores::testDataRootFromEnvironment() {
    const char* value = std::getenv(AmbrelPanelEnvironment::testDataRootVariable);
    if (!value || !*value) return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace ambrel
