#!/usr/bin/env bash
# The build's own guards must fail on the faults they exist for: a type name
# defined twice (the name scan and the link-time ODR check) and an include
# that breaks the library layering.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

expect() {  # expect <exit status> <what> <command...>
    local want="$1" what="$2"
    shift 2
    local out
    out="$("$@" 2>&1)"
    local got=$?
    if [ "$got" -eq "$want" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what (exit $got, wanted $want)"
        echo "$out" | head -20
    fi
}

# --- type names defined in more than one file
t="$work/names"
mkdir -p "$t/a" "$t/b"
cat > "$t/a/Key.h" <<'CPP'
namespace quenby {
struct Key { int bucket = 0; };
class Owner { struct Nested { int x; }; };
}
CPP
cat > "$t/b/Key.h" <<'CPP'
#include <string>
namespace quenby {
// struct Key { commented out, not a definition };
struct Key;  // a declaration only
namespace {
struct Helper { int y; };
}
}
CPP
cat > "$t/b/Owner.cpp" <<'CPP'
namespace quenby {
struct Owner::Impl { int z; };
namespace { struct Helper { double y; }; }
void f() { struct Local { int q; }; }
}
CPP
expect 0 "declarations, nested, member and anonymous types are not clashes" "$root/scripts/check-type-names" "$t/a" "$t/b"
cat >> "$t/b/Key.h" <<'CPP'
namespace quenby { struct Key { std::string bundle; }; }
CPP
expect 1 "one type name defined in two headers" "$root/scripts/check-type-names" "$t/a" "$t/b"
expect 0 "the project's own tree has no clash" "$root/scripts/check-type-names"

# --- the layering of the library folders
l="$work/layers"
mkdir -p "$l/QuenbyCore/foundation" "$l/QuenbyCore/events" "$l/QuenbyCore/capture" "$l/QuenbyPlatform"
echo '#pragma once' > "$l/QuenbyCore/foundation/Json.h"
echo '#include "QuenbyCore/foundation/Json.h"' > "$l/QuenbyCore/events/HistoryEvent.h"
echo '#include "QuenbyCore/events/HistoryEvent.h"' > "$l/QuenbyCore/capture/Coordinator.h"
echo '#include "QuenbyCore/foundation/Json.h"' > "$l/QuenbyPlatform/X11.h"
expect 0 "includes that follow the arrows" "$root/scripts/check-layers" "$l"
echo '#include "QuenbyCore/capture/Coordinator.h"' >> "$l/QuenbyCore/events/HistoryEvent.h"
expect 1 "events including capture" "$root/scripts/check-layers" "$l"
sed -i '$d' "$l/QuenbyCore/events/HistoryEvent.h"
echo '#include "QuenbyCore/capture/Coordinator.h"' >> "$l/QuenbyPlatform/X11.h"
expect 1 "the Linux layer including capture" "$root/scripts/check-layers" "$l"
sed -i '$d' "$l/QuenbyPlatform/X11.h"
echo '#include <QString>' >> "$l/QuenbyCore/capture/Coordinator.h"
expect 1 "Qt in the engine" "$root/scripts/check-layers" "$l"
sed -i '$d' "$l/QuenbyCore/capture/Coordinator.h"

# Desktop libraries live in the Linux layer; above it only the panel's X11
# extras and the engine's HTTP client and log sink include one, by name.
mkdir -p "$l/QuenbyCore/foundation" "$l/AmbrelKit/window"
echo '#include <xcb/xcb.h>' > "$l/AmbrelKit/window/AmbrelX11Desktop.cpp"
echo '#include <curl/curl.h>' > "$l/QuenbyCore/foundation/HttpClient.cpp"
echo '#include <systemd/sd-journal.h>' > "$l/QuenbyCore/foundation/Log.cpp"
for header in systemd/sd-bus.h gio/gio.h dbus/dbus.h libsecret/secret.h atspi/atspi.h; do
    echo "#include <$header>" >> "$l/QuenbyPlatform/X11.h"
done
expect 0 "desktop libraries in the Linux layer and the named files" "$root/scripts/check-layers" "$l"
while read -r file header; do
    mkdir -p "$(dirname "$l/$file")"
    echo "#include <$header>" > "$l/$file"
    expect 1 "$header in $file" "$root/scripts/check-layers" "$l"
    rm "$l/$file"
done <<'CASES'
QuenbyApp/qt/FileManagerReveal.cpp systemd/sd-bus.h
QuenbyApp/shell/diagnostics/DiagnosticJournal.cpp systemd/sd-journal.h
QuenbyApp/markers/WorkMarkerShortcut.cpp X11/keysym.h
QuenbyApp/update/UpdateFeed.cpp curl/curl.h
QuenbyApp/update/UpdateTransfer.cpp curl/curl.h
QuenbyApp/qt/main.cpp xcb/xcb.h
AmbrelKit/window/AmbrelDesktopAccessibility.cpp gio/gio.h
AmbrelKit/window/AmbrelPanelWindow.cpp X11/Xlib.h
AmbrelKit/model/AmbrelPanelModel.cpp glib.h
QuenbyApp/shell/Keychain.cpp libsecret/secret.h
QuenbyApp/shell/Bus.cpp dbus/dbus.h
QuenbyApp/shell/Focus.cpp atspi/atspi.h
QuenbyCore/foundation/Http.cpp curl/curl.h
QuenbyCore/capture/Keys.cpp xkbcommon/xkbcommon.h
AmbrelKit/window/AmbrelX11Desktop.h X11/Xlib.h
CASES
expect 0 "the project's own tree follows the arrows" "$root/scripts/check-layers"

# --- the link-time check the ODR build uses: one program from every library's
# objects, each named on the link line. Two layouts of one type fail the link
# even where nothing calls the code that holds them.
o="$work/odr"
mkdir -p "$o"
cat > "$o/a.cpp" <<'CPP'
#include <string>
namespace quenby { struct BurstKey { long bucket = 0; std::string target; ~BurstKey() {} }; }
quenby::BurstKey makeKey() { return {}; }
CPP
cat > "$o/b.cpp" <<'CPP'
#include <optional>
#include <string>
namespace quenby { struct BurstKey { std::optional<std::string> target; ~BurstKey() {} }; }
quenby::BurstKey makeOtherKey() { return {}; }
CPP
echo 'int main() {}' > "$o/main.cpp"
cxx="${CXX:-c++}"
odr_link() {
    for f in a b main; do "$cxx" -std=c++20 -O0 -flto -fno-fat-lto-objects -c "$o/$f.cpp" -o "$o/$f.o" || return 2; done
    "$cxx" -O0 -flto -Werror=odr "$o/main.o" "$o/a.o" "$o/b.o" -o "$o/t"
}
expect 1 "two layouts of one type, called by nothing, fail the LTO link" odr_link
sed -i 's/BurstKey/EvidenceKey/g' "$o/b.cpp"
expect 0 "distinct names link" odr_link

echo "build checks: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
