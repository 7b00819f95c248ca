#pragma once

// The fingerprints of a memory request's inputs and the applications of a
// window's events. A cloud reply is saved only when the fingerprint of its
// freshly read inputs still equals the one its request carried. Pure
// functions; thread-safe.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/memory/store/MemoryResource.h"
#include "QuenbyCore/memory/store/MemoryWorkMarker.h"

namespace quenby::MemorySourceVersion {

// The content revision of a memory: 64 lower-case hex digits over its id,
// window, granularity, title, description, applications, body, sources, work
// activities and markers; creation time, provider, event count, suggestion and
// file name do not count. Throws EncodingError.
std::string revision(const MemoryResource& memory);

// Fingerprint of {"events", "markers", "previous"}. Throws EncodingError.
std::string tenMinuteVersion(const std::vector<HistoryEvent>& events, const std::vector<MemoryResource>& previous,
                             const std::vector<WorkMarker>& markers);

// Fingerprint of {"children", "previous"}; "previous" is the rollup's revision
// or "none". Throws EncodingError.
std::string sixHourVersion(const std::vector<MemoryResource>& children, const std::optional<MemoryResource>& previous);

// Each event's bundle identifier, else its application name; unique, in code
// point order. Never throws.
std::vector<std::string> applications(const std::vector<HistoryEvent>& events);

}  // namespace quenby::MemorySourceVersion
