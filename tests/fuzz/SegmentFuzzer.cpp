// libFuzzer target over what the event history reads back from its folder:
// the lines of an events file, a segment folder's name, its metadata file and
// the kept index of recorded windows. The first byte picks the reader, the
// rest is its text. Each event line read, written again as the store writes
// it, reads back the same event; an accepted name is the one the store gives
// its start; a metadata file or index read writes and reads back the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "QuenbyCore/events/SegmentMetadata.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/events/SegmentWindowIndex.h"
#include "tests/fuzz/FuzzRoundTrip.h"

namespace {

using namespace quenby;
using fuzz::check;

void eventLines(std::string_view text) {
    for (const HistoryEvent& event : SegmentStore::decodeEventLines(text)) {
        const std::string line = encodeJSON(event) + "\n";
        const auto back = SegmentStore::decodeEventLines(line);
        check(back.size() == 1 && back.front() == event);
        (void)SegmentStore::defaultEvidenceLine(event);
        (void)SegmentStore::segmentName(SegmentStore::segmentStart(event.timestamp, 600));
    }
}

void segmentName(std::string_view name) {
    const auto start = SegmentStore::parseSegmentName(name);
    if (!start) return;
    check(SegmentStore::segmentName(*start) == name);
    check(SegmentStore::parseSegmentName(SegmentStore::segmentName(*start)) == start);
}

void windowIndex(std::string_view text) {
    const auto entries = SegmentWindowIndex::decode(text);
    if (!entries) return;
    SegmentWindowIndex index("/nonexistent/recorded-windows");
    for (const auto& [name, entry] : *entries) index.put(name, entry);
    const std::string written = index.encode();
    check(SegmentWindowIndex::decode(written) == entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input in = fuzz::split(data, size);
    switch (in.mode % 4) {
        case 0:
            eventLines(in.text);
            break;
        case 1:
            segmentName(in.text);
            break;
        case 2:
            fuzz::storedFileRoundTrip<SegmentMetadata>(in.text);
            break;
        default:
            windowIndex(in.text);
            break;
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const Uuid id = *Uuid::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    const Timestamp at = Timestamp::fromWholeUnixSeconds(1'740'821'400);
    const AccessibilityElementContext element{"AXButton", "AXSubrole", "Send",    "sends it",
                                              "v",        "type here", "send-id", false};
    const HistoryEvent full(id, at, HistoryEventKind::keyboardInput,
                            ApplicationContext{"Browser", 4242, "org.mozilla.firefox", true},
                            WindowContext{"Inbox", "https://mail.example.com/inbox?a=1", 77u}, std::nullopt,
                            KeyboardContext{-36, "héllo\n世界", {}, element, 5, at, at.addingSeconds(1)},
                            SelectionContext{"selected", element}, std::nullopt, "diagnostic");
    const HistoryEvent minimal(id, at, HistoryEventKind::mouseClick, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    SegmentWindowIndex index("/nonexistent/recorded-windows");
    index.put("2025-03-01T09-30-00Z", {{7, 100, 1'740'821'400'000'000'000, 1'740'821'400'000'000'001}, at, 9, true});
    index.put("2025-03-01T09-40-00Z", {{8, 0, 1, 2}, std::nullopt, 9, false});
    fuzz::writeSeedsIfAsked({
        {0, encodeJSON(full) + "\n" + encodeJSON(minimal) + "\n{\"broken\n"},
        {1, "2025-03-01T09-30-00Z"},
        {2, encodeJSON(SegmentMetadata(at, at.addingSeconds(30), 12, 3), {.pretty = true})},
        {3, index.encode()},
    });
    return 0;
}
