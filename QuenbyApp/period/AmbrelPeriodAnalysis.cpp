#include "QuenbyApp/period/AmbrelPeriodPresentation.h"

// Placeholder bodies: the analysis is being built.

namespace quenby::app {

AmbrelPeriodPresentation::Analysis AmbrelPeriodPresentation::analysis() const { return {}; }
std::vector<AmbrelPeriodPresentation::Distribution> AmbrelPeriodPresentation::distribution() const { return {}; }
std::optional<std::string> AmbrelPeriodPresentation::coverageNotice() const { return std::nullopt; }
std::optional<std::string> AmbrelPeriodPresentation::workHeadline() const { return std::nullopt; }
std::optional<std::string> AmbrelPeriodPresentation::workInsight() const { return std::nullopt; }

}  // namespace quenby::app
