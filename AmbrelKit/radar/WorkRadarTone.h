#pragma once

// The colours the radar draws with, named by meaning; the palette decides
// what each looks like.

namespace ambrel {

enum class WorkRadarTone { accent, positive, risk, waiting, violet, secondary };

}  // namespace ambrel
