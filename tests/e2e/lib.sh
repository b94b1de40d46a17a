# SPDX-License-Identifier: MIT
# Shared by the end-to-end tests and the benchmarks: a virtual display, the program in a
# folder of its own under a shifted clock, the private sound server, and clean-up of all of it.
# Source it from bash; it sets no shell options of its own.

# Every process started here, killed on exit whatever happened.
e2e_pids=()
e2e_dir=
e2e_keep=

e2e_cleanup() {
    local pid
    for pid in "${e2e_pids[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    for pid in "${e2e_pids[@]}"; do
        for _ in $(seq 30); do
            kill -0 "$pid" 2> /dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2> /dev/null || true
        wait "$pid" 2> /dev/null || true
    done
    e2e_pids=()
    if [ -n "$e2e_dir" ] && [ -z "$e2e_keep" ]; then
        rm -rf "$e2e_dir"
    fi
}

# Sets up the clean-up traps and a scratch folder in $e2e_dir.
e2e_init() {
    # The program's folder is made here: one its group may write would keep its sound module
    # and wake helper from being loaded or run.
    umask 022
    trap e2e_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    e2e_dir=$(mktemp -d "${TMPDIR:-/tmp}/orvane-e2e.XXXXXX")
    # Nothing started from here reaches the machine's D-Bus, or starts one of its own.
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$e2e_dir/no-bus"
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$e2e_dir/no-bus"
}

# orphan_proof CMD...: runs CMD so that it is killed when this shell dies, even by SIGKILL
# (a test runner's timeout), when no trap can run.
orphan_proof() { exec setpriv --pdeathsig KILL -- "$@"; }

e2e_log() { printf '%s %s\n' "$(date +%T.%3N)" "$*" >&2; }

# Checks that failed so far.
e2e_failures=0

# check WHAT CMD...: runs CMD and logs WHAT as passed or failed; a failure is counted, and the
# test goes on.
check() {
    local what=$1
    shift
    if "$@"; then
        e2e_log "ok: $what"
    else
        e2e_log "FAILED: $what"
        e2e_failures=$((e2e_failures + 1))
    fi
}

# fatal MESSAGE: ends the test at once, with the logs of what it started and the sink's events.
fatal() {
    e2e_log "FAILED: $*"
    e2e_log "program output:"
    cat "$e2e_dir"/*.log >&2 || true
    if [ -e "$e2e_dir/sink" ]; then
        e2e_log "sink events:"
        cat "$e2e_dir/sink" >&2
    fi
    exit 1
}

# now_s: the real clock in seconds, with fractions.
now_s() { date +%s.%N; }

# calc EXPR: floating-point arithmetic.
calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }

# is_true EXPR: a floating-point comparison as an exit status.
is_true() { awk "BEGIN { exit !($1) }"; }

# wait_until SECONDS CMD...: polls CMD until it succeeds; fails after SECONDS.
wait_until() {
    local limit
    limit=$(calc "$(now_s) + $1")
    shift
    while ! "$@"; do
        is_true "$(now_s) < $limit" || return 1
        sleep 0.05
    done
}

# sleep_until T: sleeps until the real clock reads T (seconds since the epoch).
sleep_until() {
    local left
    left=$(calc "$1 - $(now_s)")
    if is_true "$left > 0"; then sleep "$left"; fi
}

# Refuses to run against any sound server but the private one scripts/with-test-pulse starts.
require_test_pulse() {
    if [ -z "${PULSE_SERVER:-}" ] ||
        [ "$(timeout 5 pactl get-default-sink 2> /dev/null)" != orvane_test ]; then
        echo "SKIP: needs the private sound server (run under scripts/with-test-pulse)" >&2
        exit 77
    fi
}

# start_display: a bare Xvfb on a free display; exports DISPLAY.
start_display() {
    local numfile="$e2e_dir/display"
    : > "$numfile"
    (orphan_proof Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
        3> "$numfile" > "$e2e_dir/xvfb.log" 2>&1) &
    e2e_pids+=($!)
    if ! wait_until 20 test -s "$numfile"; then
        cat "$e2e_dir/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$(head -n1 "$numfile")"
    wait_until 10 xdpyinfo > /dev/null 2>&1
}

le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) \
    $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }

# make_wav FILE: half a second of a 441 Hz square wave, 16-bit mono at 22050 Hz. No sample
# is zero, so any stretch of silence at the sink is playback stopping or stalling.
make_wav() {
    local rate=22050 periods=220 half=25 high low
    local bytes=$((periods * half * 2 * 2))
    high=$(printf '\\x00\\x20%.0s' $(seq $half))
    low=$(printf '\\x00\\xe0%.0s' $(seq $half))
    {
        printf "RIFF$(le32 $((36 + bytes)))WAVEfmt $(le32 16)$(le16 1)$(le16 1)"
        printf "$(le32 $rate)$(le32 $((rate * 2)))$(le16 2)$(le16 16)data$(le32 $bytes)"
        for _ in $(seq $periods); do printf "$high$low"; done
    } > "$1"
}

# crlf LINE...: the lines, each ended by CR LF, as the settings files have them.
crlf() { printf '%s\r\n' "$@"; }

# settings_lines VOL FILE HOUR MINUTE MODE: an Orvane.ini with only the first slot set.
settings_lines() {
    crlf '[Form]' 'left=100' 'top=120' '[Options]' "vol=$1" "filename=$2" \
        "hour1=$3" "minute1=$4" 'hour2=--' 'minute2=--' 'hour3=--' 'minute3=--' "mode=$5"
}

# sink_volumes: the test sink's per-channel volumes in pulse units, space-separated.
sink_volumes() {
    timeout 5 pactl get-sink-volume orvane_test |
        sed -n '1s/[^:]*: //p' | grep -o '[a-z-]*: [0-9]*' | awk '{ print $2 }' | xargs
}

# sink_volume_is LEVEL: every channel at LEVEL, give or take one step.
sink_volume_is() {
    local v
    for v in $(sink_volumes); do
        [ $((v - $1)) -ge -1 ] && [ $((v - $1)) -le 1 ] || return 1
    done
}

# slider_level V: the pulse volume a slider value V stands for (V*0x0101 of 0xFFFF, rounded).
slider_level() { echo $((($1 * 257 * 65536 + 32767) / 65535)); }

# start_sinkwatch: sound and silence at the test sink, one stamped line each, into $e2e_dir/sink.
start_sinkwatch() {
    : > "$e2e_dir/sink"
    (orphan_proof "$e2e_helpers/e2e_sinkwatch" > "$e2e_dir/sink" 2> "$e2e_dir/sinkwatch.log") &
    e2e_pids+=($!)
    wait_until 10 grep -q '^ready' "$e2e_dir/sink"
}

# sink_event KIND [N]: the real time of the Nth (default last) "sound" or "silence" line.
sink_event() {
    if [ -n "${2:-}" ]; then
        grep "^$1 " "$e2e_dir/sink" | sed -n "${2}p" | cut -d' ' -f2
    else
        grep "^$1 " "$e2e_dir/sink" | tail -n1 | cut -d' ' -f2
    fi
}
sink_count() { grep -c "^$1 " "$e2e_dir/sink" || true; }
# sink_has KIND N: at least N lines of that kind so far.
sink_has() { [ "$(sink_count "$1")" -ge "$2" ]; }

faketime_lib() {
    local lib
    for lib in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
        if [ -e "$lib" ]; then
            echo "$lib"
            return
        fi
    done
    echo "libfaketime is missing (scripts/install-deps installs faketime)" >&2
    return 1
}

# launch_orvane APPDIR OFFSET [NAME=VALUE...]: starts APPDIR/Orvane with its wall clock OFFSET
# whole seconds ahead of the real one (sub-seconds stay real, so the minute's real start is known
# exactly) and in UTC, with any further variables given; sets orvane_pid. OFFSET "-" leaves the
# clock to a FAKETIME_TIMESTAMP_FILE among the variables. Qt's timers run on the monotonic clock,
# which is left alone. A command in $launch_prefix (e.g. setpriv ...) runs the program, with the
# arguments in $orvane_args. Its output goes to $e2e_dir/orvane.log, or to $orvane_log when set. It
# speaks D-Bus only to the buses of start_buses, or to none.
launch_orvane() {
    local lib app=$1 clock=() prefix=() args=()
    if [ "$2" != - ]; then clock=(FAKETIME="+$2"); fi
    read -r -a prefix <<< "${launch_prefix:-}"
    read -r -a args <<< "${orvane_args:-}"
    shift 2
    lib=$(faketime_lib)
    (orphan_proof env -u QT_QPA_PLATFORM -u QT_IM_MODULE -u XMODIFIERS -u FAKETIME \
        HOME="$e2e_dir/home" XDG_CONFIG_HOME="$e2e_dir/home/.config" \
        XDG_RUNTIME_DIR="$e2e_dir/runtime" TZ=UTC LANG=C.UTF-8 \
        DBUS_SESSION_BUS_ADDRESS="${e2e_session_bus:-unix:path=$e2e_dir/no-bus}" \
        DBUS_SYSTEM_BUS_ADDRESS="${e2e_system_bus:-unix:path=$e2e_dir/no-bus}" \
        LD_PRELOAD="$lib" "${clock[@]}" FAKETIME_DONT_FAKE_MONOTONIC=1 "$@" \
        "${prefix[@]}" "$app/Orvane" "${args[@]}" > "${orvane_log:-$e2e_dir/orvane.log}" 2>&1) &
    orvane_pid=$!
    e2e_pids+=("$orvane_pid")
}

# The Python that Debian's python3-dbusmock is installed for.
e2e_python=${ORVANE_TEST_PYTHON:-/usr/bin/python3}

# start_bus NAME: a private D-Bus daemon listening at $e2e_dir/NAME; sets bus_address. It can
# start no services of its own, so nothing on it but what a test puts there.
start_bus() {
    local conf=$e2e_dir/$1.conf out=$e2e_dir/$1.address
    cat > "$conf" << CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$e2e_dir/$1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    : > "$out"
    (orphan_proof dbus-daemon --config-file="$conf" --nofork --nopidfile --print-address=3 \
        3> "$out" > "$e2e_dir/$1.log" 2>&1) &
    e2e_pids+=($!)
    if ! wait_until 10 test -s "$out"; then
        cat "$e2e_dir/$1.log" >&2
        return 1
    fi
    bus_address=$(head -n1 "$out")
}

# start_buses: a private session bus and a private bus standing in for the system's; sets
# e2e_session_bus and e2e_system_bus, which launch_orvane and start_mock use.
start_buses() {
    start_bus session_bus || return 1
    e2e_session_bus=$bus_address
    start_bus system_bus || return 1
    e2e_system_bus=$bus_address
}

# start_mock session|system NAME ARGS...: python-dbusmock on that private bus, owning NAME once
# this returns; sets mock_pid.
start_mock() {
    local bus=$1 name=$2 log
    shift 2
    log=$e2e_dir/mock-$name.log
    (orphan_proof env DBUS_SESSION_BUS_ADDRESS="$e2e_session_bus" \
        DBUS_SYSTEM_BUS_ADDRESS="$e2e_system_bus" \
        "$e2e_python" -m dbusmock "--$bus" "$@" > "$log" 2>&1) &
    mock_pid=$!
    e2e_pids+=("$mock_pid")
    if ! wait_until 20 bus_has_name "$bus" "$name"; then
        cat "$log" >&2
        return 1
    fi
}

# bus_address_of session|system
bus_address_of() { if [ "$1" = system ]; then echo "$e2e_system_bus"; else echo "$e2e_session_bus"; fi; }

# bus_has_name session|system NAME
bus_has_name() {
    dbus-send --bus="$(bus_address_of "$1")" --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$2" 2> /dev/null |
        grep -q 'boolean true'
}

# visible_windows PID: the mapped top-level windows of a process.
visible_windows() { xdotool search --onlyvisible --pid "$1" 2> /dev/null || true; }

# window_named PID REGEX: the first mapped window of PID whose title matches.
window_named() {
    local w
    for w in $(visible_windows "$1"); do
        if xdotool getwindowname "$w" 2> /dev/null | grep -qE "$2"; then
            echo "$w"
            return 0
        fi
    done
    return 1
}

# window_origin WINDOW: "X Y", where the window's client area starts on the screen. (xdotool's
# getwindowgeometry counts a window manager's frame twice.)
window_origin() {
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        END { print x, y }'
}

# click_in WINDOW X Y: a left click at a point of the window's client area.
click_in() {
    local x y
    read -r x y <<< "$(window_origin "$1")"
    # A pointer already on the spot would keep --sync waiting for a move that never comes.
    xdotool mousemove 0 0 mousemove --sync $((x + $2)) $((y + $3)) click 1
}

# process_gone PID
process_gone() { ! kill -0 "$1" 2> /dev/null; }

# start_wm: Openbox on the display, for what only a window manager does: minimising, and
# telling which window is active.
start_wm() {
    (orphan_proof env HOME="$e2e_dir/home" XDG_CONFIG_HOME="$e2e_dir/home/.config" \
        openbox --sm-disable > "$e2e_dir/wm.log" 2>&1) &
    e2e_pids+=($!)
    wait_until 10 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"'
}

# start_a11y: the AT-SPI bus on the private session bus (start_buses first), which programs
# started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 show their widgets on; see busquery windows.
start_a11y() {
    (orphan_proof env DBUS_SESSION_BUS_ADDRESS="$e2e_session_bus" \
        /usr/libexec/at-spi-bus-launcher --launch-immediately > "$e2e_dir/a11y.log" 2>&1) &
    e2e_pids+=($!)
    wait_until 10 bus_has_name session org.a11y.Bus
}

# start_own_pulse: a sound server of this test's own, which it may stop and start again (the
# shared one of scripts/with-test-pulse must stay up); its socket is $own_pulse_socket.
start_own_pulse() {
    local dir=$e2e_dir/pulse
    mkdir -p "$dir/home" "$dir/runtime"
    own_pulse_socket=$dir/runtime/native
    # Kept off every bus and display: it would look for D-Bus there, or start one.
    (orphan_proof env -u PULSE_SERVER -u DISPLAY HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" \
        XDG_CONFIG_HOME="$dir/home/.config" DBUS_SESSION_BUS_ADDRESS="unix:path=$e2e_dir/no-bus" \
        DBUS_SYSTEM_BUS_ADDRESS="unix:path=$e2e_dir/no-bus" \
        pulseaudio -n --daemonize=no --system=no --exit-idle-time=-1 --use-pid-file=no \
        --realtime=no --high-priority=no --disallow-exit=yes --log-target=stderr \
        --log-level=warning --load="module-null-sink sink_name=orvane_own" \
        --load="module-native-protocol-unix socket=$own_pulse_socket auth-anonymous=1" \
        < /dev/null >> "$dir/log" 2>&1) &
    own_pulse_pid=$!
    e2e_pids+=("$own_pulse_pid")
    wait_until 10 env PULSE_SERVER="unix:$own_pulse_socket" timeout 2 pactl info > /dev/null 2>&1
}

stop_own_pulse() {
    kill "$own_pulse_pid"
    wait_until 10 process_gone "$own_pulse_pid"
    rm -f "$own_pulse_socket"
}

# map_state WINDOW: IsViewable, IsUnMapped or IsUnviewable.
map_state() { xwininfo -id "$1" 2> /dev/null | sed -n 's/^ *Map State: //p'; }
is_mapped() { [ "$(map_state "$1")" = IsViewable ]; }
is_unmapped() { [ "$(map_state "$1")" = IsUnMapped ]; }
# is_iconic WINDOW: the window manager holds the window minimised (ICCCM's WM_STATE).
is_iconic() { xprop -id "$1" WM_STATE 2> /dev/null | grep -q 'window state: Iconic'; }
# is_active WINDOW: the window manager's active window is WINDOW.
is_active() { [ "$(xdotool getactivewindow 2> /dev/null)" = "$1" ]; }
