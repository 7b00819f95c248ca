// libFuzzer target over the store files read back from the data folder: the
// active-work snapshot, presentation state and work history, a work marker,
// the observation settings, the effective usage, the agent bindings, a usage
// day's intervals and the kept marking date. The first byte picks the file,
// the rest is its text. Whatever a reader accepts writes in the store's file
// form and reads back the same, and writing that again gives the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/activework/organization/ActiveWorkEffectiveUsage.h"
#include "QuenbyCore/activework/store/ActiveWorkHistory.h"
#include "QuenbyCore/agents/AgentBindingSettings.h"
#include "QuenbyCore/capture/ActivityUsageInterval.h"
#include "QuenbyCore/events/ObservationSettings.h"
#include "QuenbyCore/foundation/StoredDate.h"
#include "QuenbyCore/markers/WorkMarker.h"
#include "tests/fuzz/FuzzRoundTrip.h"

using namespace quenby;
using fuzz::check;
using fuzz::fileRoundTrip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input in = fuzz::split(data, size);
    switch (in.mode % 9) {
        case 0:
            fileRoundTrip<ActiveWorkSnapshot>(in.text, decodeActiveWorkFile, encodeActiveWorkFile);
            break;
        case 1:
            fileRoundTrip<AmbrelPresentationState>(in.text, decodePresentationFile, encodePresentationFile);
            break;
        case 2:
            fileRoundTrip<ActiveWorkHistory>(in.text, decodeWorkHistoryFile, encodeWorkHistoryFile);
            break;
        case 3:
            fuzz::storedFileRoundTrip<markers::WorkMarker>(in.text);
            break;
        case 4:
            fuzz::storedFileRoundTrip<ObservationSettings>(in.text);
            break;
        case 5:
            fuzz::storedFileRoundTrip<ActiveWorkEffectiveUsage>(in.text);
            break;
        case 6:
            fuzz::storedFileRoundTrip<AgentBindingSettings>(in.text);
            break;
        case 7:
            fuzz::storedFileRoundTrip<std::vector<ActivityUsageInterval>>(in.text);
            break;
        default:
            fuzz::storedFileRoundTrip<StoredDate>(in.text);
            break;
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* root = std::getenv("QUENBY_FUZZ_FIXTURES");
    const auto fixture = [&](const char* name) {
        std::ifstream in(std::string(root ? root : ".") + "/activework/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    fuzz::writeSeedsIfAsked({
        {0, fixture("active-work.json")},
        {0, fixture("active-work-v7.json")},
        {1, fixture("presentation.json")},
        {1, fixture("presentation-older.json")},
        {2, encodeWorkHistoryFile(ActiveWorkHistory())},
        {3, encodeJSON(markers::WorkMarker(), {.pretty = true})},
        {4, encodeJSON(ObservationSettings(), {.pretty = true})},
        {5, encodeJSON(ActiveWorkEffectiveUsage(), {.pretty = true})},
        {6, encodeJSON(AgentBindingSettings(), {.pretty = true})},
        {7, "[]"},
        {8, "\"2026-03-01T00:00:00+08:00\""},
    });
    return 0;
}
