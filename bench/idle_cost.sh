#!/usr/bin/env bash
# What the running program costs on a desktop. Starts a private desktop (Xvfb,
# openbox, a session bus with the accessibility bus switched on, a mock logind
# on a private system bus), Mousepad as the application in front, the real
# program, and a trivial X11 poller (bench/x11_poller.c: reads the active
# window and its title once a second) measured over the same minutes. Prints
# each figure of the program as a ratio against the poller:
#   - CPU time over the idle minutes (nobody touches anything),
#   - CPU time over a minute of scripted typing (5 keys a second) with a window
#     switch every 10 seconds,
#   - CPU time over a minute of typing into two applications in turn (4 keys a
#     second, 28 keys into Mousepad, then 28 into the tests' GTK window, ...),
#     in both states, with the keys' rate,
#   - wake-ups per second while idle (context switches of all threads),
#   - events written while idle (the poller writes none: the count is shown),
#   - CPU time and wake-ups over idle minutes with the main window closed (the
#     program runs on in the background, the panel's capsule on screen),
#   - the program's memory after each warm-up and each phase, as what it owns:
#     anonymous resident memory (RssAnon) and proportional set size (PSS),
#     beside the resident set (which counts the page cache's clean file pages
#     too), and the same of a bare Qt 6 Widgets window showing one line of
#     Chinese text (bench/bare_qt_window.cpp), the floor any Qt program pays
#     here, measured at the same moments; the resident peaks.
# The main window is open on its default page (首页) behind the editor, and
# the panel's capsule is on screen. Each thread's CPU and wake-ups in every
# phase are listed, to find who wakes and who costs.
# IDLE_SECONDS (default 120), ACTIVE_SECONDS (default 60) and HIDDEN_SECONDS
# (default IDLE_SECONDS) set the phases.
# QUENBY_AMBREL names an already built optimised program to measure instead of
# building one (figures of a debug or sanitizer build are not comparable).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUENBY_RUN_BUILD_DIR:-$root/build/run}"
idle_seconds="${IDLE_SECONDS:-120}"
active_seconds="${ACTIVE_SECONDS:-60}"
hidden_seconds="${HIDDEN_SECONDS:-$idle_seconds}"
page_seconds="${PAGE_SECONDS:-60}"
settle_seconds="${SETTLE_SECONDS:-10}"
warmup_seconds="${WARMUP_SECONDS:-20}"

# Mousepad and wmctrl (which closes the main window as a user does) are needed only here.
for tool in mousepad wmctrl; do
  if ! command -v "$tool" >/dev/null; then
    if [ "$(id -u)" = 0 ]; then apt-get install -y "$tool" >/dev/null; else
      echo "idle_cost: install $tool (apt-get install $tool)" >&2; exit 1; fi
  fi
done
if [ -n "${QUENBY_AMBREL:-}" ]; then
  ambrel="$QUENBY_AMBREL"
else
  bash "$root/scripts/install-deps"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUENBY_BUILD_TESTS=OFF -DQUENBY_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" --target ambrel -j "$(nproc)" >/dev/null
  ambrel="$build/QuenbyApp/ambrel"
fi

scratch="$(mktemp -d)"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
start() {  # start <log name> <command...>: runs in the background, remembered for cleanup
  local log="$scratch/$1.log"; shift
  "$@" >"$log" 2>&1 &
  pids+=($!)
}
eventually() {  # eventually <seconds> <command...>
  local until=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -ge "$until" ] && return 1
    sleep 0.2
  done
}

cc -O2 -o "$scratch/x11_poller" "$root/bench/x11_poller.c" -lX11
# Qt's libraries want position-independent code.
c++ -O2 -fPIC -std=c++17 -o "$scratch/bare_qt_window" "$root/bench/bare_qt_window.cpp" \
  $(pkg-config --cflags --libs Qt6Widgets)

export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
       XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" XDG_SESSION_ID=c1 \
       QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=0
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME/Quenby" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/Quenby"

display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
start xvfb Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp
export DISPLAY=":$display"
eventually 10 test -e "/tmp/.X11-unix/X$display"
start openbox openbox --sm-disable
# Openbox loses a window mapped while it starts: its client list comes last.
eventually 20 sh -c 'xprop -root _NET_CLIENT_LIST | grep -q "window id"'

# Buses of our own: a session bus with the accessibility bus, a system bus with logind.
dbus-daemon --session --nofork --print-address=1 >"$scratch/session-bus" 2>/dev/null &
pids+=($!)
eventually 10 test -s "$scratch/session-bus"
export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$scratch/session-bus")"
dbus-daemon --session --nofork --print-address=1 >"$scratch/system-bus" 2>/dev/null &
pids+=($!)
eventually 10 test -s "$scratch/system-bus"
export DBUS_SYSTEM_BUS_ADDRESS="$(head -n1 "$scratch/system-bus")"
start logind /usr/bin/python3 -m dbusmock --system --template logind
eventually 10 gdbus call --system --dest org.freedesktop.login1 --object-path /org/freedesktop/login1 \
  --method org.freedesktop.DBus.Mock.AddSession c1 seat0 "$(id -u)" tester true
start a11y /usr/libexec/at-spi-bus-launcher --launch-immediately
eventually 10 gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' >/dev/null

# ---- Measuring ----

# CPU time in nanoseconds from each thread's scheduler statistics: the
# process-wide counters of /proc/PID/stat count in clock ticks (10 ms), as
# coarse as the whole idle figure. A thread that ends takes its counter with
# it, so every thread's counter is read twice a second and a thread that ended
# counts up to its last reading.
thread_cpu() {  # "tid nanoseconds" for each thread of $1
  local t ns rest
  for t in /proc/"$1"/task/*; do
    read -r ns rest <"$t/schedstat" 2>/dev/null && echo "${t##*/} $ns"
  done
}
watch_cpu() {  # watch_cpu <pid>: appends readings to $scratch/cpu-<pid> while it runs
  while kill -0 "$1" 2>/dev/null; do thread_cpu "$1" >>"$scratch/cpu-$1"; sleep 0.5; done
}
cpu_ns() {  # CPU time of all threads of $1 so far, ended ones by their last reading
  thread_cpu "$1" >>"$scratch/cpu-$1"
  awk '{ last[$1] = $2 } END { for (t in last) s += last[t]; printf "%.0f", s }' "$scratch/cpu-$1"
}
# Context switches of all threads.
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches/ {s += $2} END {printf "%.0f", s}'
}
# Per thread: "tid name switches".
thread_switches() {
  for t in /proc/"$1"/task/*; do
    printf '%s %s %s\n' "${t##*/}" "$(tr ' ' '_' <"$t/comm")" \
      "$(awk '/^(non)?voluntary_ctxt_switches/ {s += $2} END {printf "%.0f", s}' "$t/status")"
  done 2>/dev/null
}
# Events are the non-empty lines: a segment keeps room past its lines as line feeds.
events() {
  find "$XDG_DATA_HOME/Quenby/event-stream" -name events.jsonl -exec cat {} + 2>/dev/null |
    awk 'length > 0 { n++ } END { print n + 0 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 1; printf "%.2f", a / b }'; }
percent() { awk -v ns="$1" -v s="$2" 'BEGIN { printf "%.3f", ns / (s * 1e9) * 100 }'; }
rss_mb() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' /proc/"$1"/status; }
peak_rss_mb() { awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' /proc/"$1"/status; }
memory_mb() {  # "RSS RssAnon PSS" of $1 in MB
  awk '/^VmRSS:/ { r = $2 } /^RssAnon:/ { a = $2 } END { printf "%.1f %.1f", r / 1024, a / 1024 }' /proc/"$1"/status
  awk '/^Pss:/ { printf " %.1f\n", $2 / 1024 }' /proc/"$1"/smaps_rollup
}
memory_rows=()  # "key|label" of every memory snapshot, in order
memory_snapshot() {  # memory_snapshot <key> <label>: the program's and the bare window's memory now
  memory_mb "$ambrel_pid" >"$scratch/$1.memory"
  memory_mb "$bare_pid" >"$scratch/$1.bare-memory"
  memory_rows+=("$1|$2")
}
alive() { kill -0 "$ambrel_pid" 2>/dev/null || { echo "ambrel exited:" >&2; cat "$scratch/ambrel.log" >&2; exit 1; }; }

# A phase is measured from phase_begin to phase_end under a key; the program
# and the poller over the same seconds.
phase_begin() {  # phase_begin <key>
  alive
  echo "$(cpu_ns "$ambrel_pid") $(cpu_ns "$poller_pid") $(switches "$poller_pid") $(events) $SECONDS" \
    >"$scratch/$1.begin"
  thread_switches "$ambrel_pid" >"$scratch/$1.switches-before"
  thread_cpu "$ambrel_pid" >"$scratch/$1.cpu-before"
}
phase_end() {  # phase_end <key>
  alive
  thread_switches "$ambrel_pid" >"$scratch/$1.switches-after"
  thread_cpu "$ambrel_pid" >"$scratch/$1.cpu-after"
  echo "$(cpu_ns "$ambrel_pid") $(cpu_ns "$poller_pid") $(switches "$poller_pid") $(events) $SECONDS" \
    >"$scratch/$1.end"
  rss_mb "$ambrel_pid" >"$scratch/$1.rss"
}
# The program's wake-ups per thread, so that threads started and ended
# meanwhile (background jobs) do not turn the difference of two process-wide
# sums negative: each thread alive at the end counts what it did since the
# start (all of it when it started later).
wakes() {  # wakes <before> <after> <seconds>
  awk -v s="$3" 'NR == FNR { before[$1] = $3; next } { n += $3 - ($1 in before ? before[$1] : 0) }
    END { printf "%.2f", n / s }' "$1" "$2"
}
# Each thread's share of one core and its wake-ups per second over a phase
# (threads below the least share and 0.05 wake-ups a second are left out).
thread_table() {  # thread_table <key> <seconds> <least share>
  join <(sort "$scratch/$1.cpu-before") <(sort "$scratch/$1.cpu-after") 2>/dev/null |
    join - <(sort "$scratch/$1.switches-before") | join - <(sort "$scratch/$1.switches-after") |
    awk -v s="$2" -v least="$3" '{ r = ($3 - $2) / (s * 1e7); w = ($7 - $5) / s  # tid ns ns name n name n
      if (r >= least || w >= 0.05) printf "  %-8s %-24s %8.3f %8.2f\n", $1, $4, r, w }' | sort -k3 -nr
}
idle_phases=()    # "key|label" in the order measured
typing_phases=()
profile_begin() {  # a sampling profile of the phase, to find where it goes
  [ -n "${IDLE_COST_PERF:-}" ] || return 0
  perf record -F "$2" -g -o "$IDLE_COST_PERF.$1" -p "$ambrel_pid" >/dev/null 2>&1 &
  perf_pid=$!
}
profile_end() {
  if [ -n "${perf_pid:-}" ]; then kill -INT "$perf_pid"; wait "$perf_pid" 2>/dev/null || true; perf_pid=; fi
}
idle_phase() {  # idle_phase <key> <label> <seconds>
  # Idle, a thread wakes for well under a millisecond: sampled often.
  profile_begin "$1" 20000
  phase_begin "$1"
  sleep "$3"
  if [ -n "${IDLE_COST_STACKS:-}" ]; then  # where the threads wait, to find who wakes
    gdb -batch -p "$ambrel_pid" -ex "thread apply all bt 12" 2>/dev/null | grep -E "^Thread|^#" >"$scratch/$1.stacks" || true
  fi
  phase_end "$1"
  memory_snapshot "$1" "$2"
  profile_end
  idle_phases+=("$1|$2")
}

# ---- The desktop's applications and the program ----

launch() {  # starts the program, waits for its main window, puts the editor in front
  start ambrel "$ambrel"
  ambrel_pid="${pids[-1]}"
  eventually 30 xdotool search --onlyvisible --name '^Ambrel$' || { echo "ambrel did not start:" >&2; cat "$scratch/ambrel.log" >&2; exit 1; }
  main_window="$(xdotool search --onlyvisible --name '^Ambrel$' | head -n1)"
  watch_cpu "$ambrel_pid" &
  pids+=($!)
}
front_editor() { eventually 20 xdotool windowactivate --sync "$editor" || true; }
quit_program() {  # ends the program as the session does, and waits for it
  kill -TERM "$ambrel_pid" 2>/dev/null || true
  local until=$((SECONDS + 20))
  while kill -0 "$ambrel_pid" 2>/dev/null && [ "$SECONDS" -lt "$until" ]; do sleep 0.2; done
  kill -KILL "$ambrel_pid" 2>/dev/null || true
}

# Typing at five keys a second, a window switch every ten seconds, the same
# schedule in every run: ten seconds in the editor, ten in the other window,
# counted from the start of the phase; keys go in a word at a time so that a
# switch is never late by more than a word.
typing_phase() {  # typing_phase <key> <label>
  profile_begin "$1" 999
  phase_begin "$1"
  local start_typing=$SECONDS end=$((SECONDS + active_seconds)) front="$editor" want word=0
  local words=(typing words into the editor.)
  while [ "$SECONDS" -lt "$end" ]; do
    if [ $(((SECONDS - start_typing) % 20)) -lt 10 ]; then want="$editor"; else want="$other"; fi
    if [ "$want" != "$front" ]; then xdotool windowactivate --sync "$want" || true; front="$want"; fi
    # Keys typed into another window (the main window mapped late takes the
    # focus) would measure that window, not the editor.
    if [ "$(xdotool getactivewindow 2>/dev/null)" != "$front" ]; then
      xdotool windowactivate --sync "$front" || true
      refocused=$((${refocused:-0} + 1))
    fi
    if [ "$front" = "$editor" ]; then
      # Real key events (XTEST) into the focused editor, as a user types them.
      # xdotool waits half its delay after the press and half after the
      # release: 400 ms is five keys a second.
      xdotool type --delay 400 "${words[word % ${#words[@]}]} " || true
      word=$((word + 1))
    else
      sleep 0.5
    fi
  done
  phase_end "$1"
  memory_snapshot "$1" "$2"
  profile_end
  typing_phases+=("$1|$2")
}

# Typing in turn into two applications, as a user moves between an editor and
# a form: four keys a second (xdotool's 500 ms, as above), 28 keys into
# Mousepad, then 28 into the GTK test window's text field, and so on. The
# keys typed are counted, for the rate shown with the phase.
switch_keys="typing into two windows now "  # 28 keys
switching_phase() {  # switching_phase <key> <label>
  profile_begin "$1" 999
  phase_begin "$1"
  local end=$((SECONDS + active_seconds)) keys=0 front
  while [ "$SECONDS" -lt "$end" ]; do
    for front in "$editor" "$form"; do
      [ "$SECONDS" -lt "$end" ] || break
      xdotool windowactivate --sync "$front" || true
      if [ "$(xdotool getactivewindow 2>/dev/null)" != "$front" ]; then
        xdotool windowactivate --sync "$front" || true
        refocused=$((${refocused:-0} + 1))
      fi
      xdotool type --delay 500 "$switch_keys" || true
      keys=$((keys + ${#switch_keys}))
    done
  done
  phase_end "$1"
  echo "$keys" >"$scratch/$1.keys"
  profile_end
  typing_phases+=("$1|$2")
}

# The main window's sidebar: its rows in order, 39 px tall, 5 apart, under the
# identity block; a click in a row's middle shows its page.
pages=(首页 记忆 连接器 建议 Agent 账号与云服务 采集与隐私 通用)
show_page() {  # show_page <index>
  xdotool windowactivate --sync "$main_window" || true
  xdotool mousemove --window "$main_window" 60 $((87 + $1 * 44 + 19)) click 1
  sleep 1
  xdotool mousemove 1270 790  # off the window, so that no hover stays
}

# The editor in front, with a document, and a second application to switch to.
printf 'Notes for the measurement\n\nA line of text.\n' >"$scratch/notes.txt"
start mousepad mousepad "$scratch/notes.txt"
eventually 20 xdotool search --onlyvisible --class mousepad
editor="$(xdotool search --onlyvisible --class mousepad | head -n1)"
start xmessage xmessage -title "other window" -name benchother "other window"
eventually 10 xdotool search --onlyvisible --name '^other window$'
other="$(xdotool search --onlyvisible --name '^other window$' | head -n1)"
# The form to type into in turn with the editor: the tests' GTK window, whose
# text field has the focus.
start form env GTK_MODULES=gail:atk-bridge /usr/bin/python3 "$root/tests/fixtures/gtk-test-window.py" "typing form"
eventually 20 grep -qx ready "$scratch/form.log"
form="$(xdotool search --onlyvisible --name '^typing form$' | head -n1)"
start poller "$scratch/x11_poller"
poller_pid="${pids[-1]}"
start bare "$scratch/bare_qt_window"
bare_pid="${pids[-1]}"
eventually 20 xdotool search --onlyvisible --name '^bare Qt window$'
watch_cpu "$poller_pid" &
pids+=($!)

# ---- Setup not finished: a fresh profile, the setup sheet over the main window ----

launch
eventually 30 xdotool search --onlyvisible --name '^首次设置$' || echo "warning: the setup sheet did not open" >&2
front_editor  # the window manager may still be starting
sleep "$warmup_seconds"
rss_setup_start=$(rss_mb "$ambrel_pid")
memory_snapshot setup-warm "setup sheet open, after the warm-up"
idle_phase setup "setup sheet open, setup not finished" "$idle_seconds"
front_editor
typing_phase setup-typing "typing, setup sheet open"
switching_phase setup-switching "typing into two applications, setup sheet open"
rss_setup_peak=$(peak_rss_mb "$ambrel_pid")
quit_program

# ---- Setup done: the main window on each page, then closed ----

# A fresh profile again, where setup is done and the runtime switch is on, as
# after the user's first choices.
rm -rf "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME/Quenby" "$XDG_CACHE_HOME"
chmod 700 "$XDG_CONFIG_HOME/Quenby"
printf '{"ambrel.runtimeEnabled":true,"ambrel.onboardingCompleted":true}' >"$XDG_CONFIG_HOME/Quenby/preferences.json"
launch
front_editor
sleep "$warmup_seconds"
rss_start=$(rss_mb "$ambrel_pid")
memory_snapshot warm "main window on ${pages[0]}, after the warm-up"
[ "$(events)" -gt 0 ] || echo "warning: nothing captured during the warm-up; capture may not be running" >&2
idle_phase page-0 "main window on ${pages[0]}" "$idle_seconds"
for ((i = 1; i < ${#pages[@]}; i++)); do
  show_page "$i"
  front_editor
  sleep "$settle_seconds"
  idle_phase "page-$i" "main window on ${pages[i]}" "$page_seconds"
done
show_page 0
front_editor

# Idle with the main window closed, as a user leaves it: the program runs on
# with the panel's capsule on screen. Measured right after the idle minutes,
# so that nothing the typing started (the orb's motion, captures after input)
# is still winding down.
wmctrl -i -c "$main_window"
closed() { ! xdotool search --onlyvisible --name '^Ambrel$' | grep -qx "$main_window"; }
eventually 10 closed || echo "warning: the main window did not close" >&2
# As after each page: the last click's ten seconds of orb motion are over.
sleep "$settle_seconds"
idle_phase hidden "main window closed" "$hidden_seconds"
# A second launch shows the main window again, behind the editor for the typing.
"$ambrel" >>"$scratch/ambrel-second.log" 2>&1 || true
eventually 20 sh -c "xdotool search --onlyvisible --name '^Ambrel\$' | grep -q ." || echo "warning: the main window did not open again" >&2
front_editor
sleep 15  # the home page's refresh on showing is over
typing_phase typing "typing, main window on ${pages[0]}"
front_editor
switching_phase switching "typing into two applications, main window on ${pages[0]}"
rss_peak=$(peak_rss_mb "$ambrel_pid")
alive

# ---- The report ----

field() { awk -v n="$2" '{ print $n }' "$scratch/$1"; }  # field <file> <n>
echo "== idle_cost (program / trivial X11 poller, measured in the same run; load $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
printf '%-44s %10s %10s %8s %10s %10s %8s %8s %7s\n' "state (idle)" "CPU" "poller" "ratio" "wake-ups/s" "poller" "ratio" "RSS MB" "events"
for entry in "${idle_phases[@]}"; do
  key="${entry%%|*}" label="${entry#*|}"
  seconds=$(($(field "$key.end" 5) - $(field "$key.begin" 5)))
  a=$(($(field "$key.end" 1) - $(field "$key.begin" 1))); p=$(($(field "$key.end" 2) - $(field "$key.begin" 2)))
  wa=$(wakes "$scratch/$key.switches-before" "$scratch/$key.switches-after" "$seconds")
  wp=$(awk -v n=$(($(field "$key.end" 3) - $(field "$key.begin" 3))) -v s="$seconds" 'BEGIN { printf "%.2f", n / s }')
  printf '%-44s %9s%% %9s%% %8s %10s %10s %8s %8s %7s\n' "$label (${seconds} s)" "$(percent "$a" "$seconds")" \
    "$(percent "$p" "$seconds")" "$(ratio "$a" "$p")" "$wa" "$wp" "$(ratio "$wa" "$wp")" "$(cat "$scratch/$key.rss")" \
    $(($(field "$key.end" 4) - $(field "$key.begin" 4)))
done
for entry in "${typing_phases[@]}"; do
  key="${entry%%|*}" label="${entry#*|}"
  seconds=$(($(field "$key.end" 5) - $(field "$key.begin" 5)))
  a=$(($(field "$key.end" 1) - $(field "$key.begin" 1))); p=$(($(field "$key.end" 2) - $(field "$key.begin" 2)))
  rate=""
  [ -f "$scratch/$key.keys" ] && rate="$(ratio "$(cat "$scratch/$key.keys")" "$seconds") keys/s"
  printf '%-44s %9s%% %9s%% %8s %30s %8s\n' "$label (${seconds} s)" "$(percent "$a" "$seconds")" \
    "$(percent "$p" "$seconds")" "$(ratio "$a" "$p")" "$rate" "$(cat "$scratch/$key.rss")"
done
echo "events: written by the program in each idle state (the poller writes none);" \
  "while typing and switching on ${pages[0]}: $(($(field typing.end 4) - $(field typing.begin 4)))"
[ "${refocused:-0}" -eq 0 ] || echo "note: the window meant to be in front was activated again ${refocused} times while typing"
echo "resident memory: setup sheet ${rss_setup_start} MB after the warm-up, peak ${rss_setup_peak} MB;" \
  "setup done ${rss_start} MB after the warm-up, peak ${rss_peak} MB"
echo "memory (MB): the program / a bare Qt window, at the same moment; goal RssAnon under 40 and PSS under 60"
printf '%-52s %7s %8s %7s  %7s %8s %7s\n' "after" "RSS" "RssAnon" "PSS" "bare RSS" "RssAnon" "PSS"
over=0
for entry in "${memory_rows[@]}"; do
  key="${entry%%|*}" label="${entry#*|}"
  read -r rss anon pss <"$scratch/$key.memory"
  read -r bare_rss bare_anon bare_pss <"$scratch/$key.bare-memory"
  mark=$(awk -v a="$anon" -v p="$pss" 'BEGIN { print (a < 40 && p < 60) ? "" : "  over" }')
  [ -z "$mark" ] || over=$((over + 1))
  printf '%-52s %7s %8s %7s  %7s %8s %7s%s\n' "$label" "$rss" "$anon" "$pss" "$bare_rss" "$bare_anon" "$bare_pss" "$mark"
done
echo "memory goal: met in $((${#memory_rows[@]} - over)) of ${#memory_rows[@]} states"
for entry in "${idle_phases[@]}"; do
  echo "program threads, ${entry#*|}: % of one core, wake-ups per second"
  key="${entry%%|*}"
  thread_table "$key" $(($(field "$key.end" 5) - $(field "$key.begin" 5))) 0.001
  if [ -n "${IDLE_COST_STACKS:-}" ]; then cat "$scratch/$key.stacks"; fi
done
for entry in "${typing_phases[@]}"; do
  echo "program threads, ${entry#*|}: % of one core, wake-ups per second"
  key="${entry%%|*}"
  thread_table "$key" $(($(field "$key.end" 5) - $(field "$key.begin" 5))) 0.005
done
if [ -n "${IDLE_COST_EVENTS:-}" ]; then find "$XDG_DATA_HOME/Quenby/event-stream" -name events.jsonl -exec cat {} + | tail -n 60; fi
