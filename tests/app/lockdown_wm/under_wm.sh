#!/usr/bin/env bash
# Runs a test program on a virtual X display of its own (Xvfb, 1400x900 unless --screen gives
# another size) managed by a real window manager, the way a student's desktop manages the exam
# window:
#
#   under_wm.sh openbox|fluxbox [--input-method ibus|fcitx5] [--screen WIDTHxHEIGHT] PROGRAM
#               [ARGUMENTS...]
#
# With --input-method, the input method runs on the display too, as a student's desktop starts
# it: on a session bus of its own, which starts nothing on demand, with a Cangjie table as the
# engine in use, and the program types through it (QT_IM_MODULE).
#
# Fails, without running the test, when the display or the window manager does not start. A
# window manager that cannot open the display is told why (the display's socket and lock) and
# tried once more on a fresh display. Everything started here is stopped, and waited for, when
# the test ends: a display that is still closing could otherwise take the socket of the next one.
set -uo pipefail

usage="usage: under_wm.sh openbox|fluxbox [--input-method ibus|fcitx5] [--screen WIDTHxHEIGHT] \
PROGRAM [ARGUMENTS...]"
wm=${1:-}
case "$wm" in
    openbox | fluxbox) shift ;;
    *)
        echo "$usage" >&2
        exit 2
        ;;
esac
im=
if [ "${1:-}" = "--input-method" ]; then
    im=${2:-}
    shift 2
    case "$im" in
        ibus | fcitx5) ;;
        *)
            echo "$usage" >&2
            exit 2
            ;;
    esac
fi
screen=1400x900
if [ "${1:-}" = --screen ]; then
    if ! [[ "${2:-}" =~ ^[0-9]+x[0-9]+$ ]]; then
        echo "$usage" >&2
        exit 2
    fi
    screen=$2
    shift 2
fi

programs=(Xvfb "$wm" xprop xwininfo wmctrl xdotool xmessage xclip)
[ "$wm" = fluxbox ] && programs+=(fluxbox-remote)
case "$im" in
    ibus) programs+=(dbus-daemon ibus-daemon ibus) ;;
    fcitx5) programs+=(dbus-daemon fcitx5 fcitx5-remote) ;;
esac
for program in "${programs[@]}"; do
    if ! command -v "$program" >/dev/null; then
        echo "under_wm: $program is missing (scripts/install-deps installs it)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
xvfb_pids=()
wm_pid=
bus_pid=
im_pid=
stop() {
    local pid=$1
    kill "$pid" 2>/dev/null
    # A window manager can hang on its way out (Fluxbox, with windows it could not map): after a
    # few seconds it is killed, so that the test never waits on it.
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}
cleanup() {
    [ -n "$im_pid" ] && stop "$im_pid"
    [ -n "$bus_pid" ] && stop "$bus_pid"
    [ -n "$wm_pid" ] && stop "$wm_pid"
    local pid
    for pid in "${xvfb_pids[@]}"; do
        stop "$pid"
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM

# The window manager's own folders: it reads no one's configuration and writes nowhere else.
mkdir -p "$work/home"

# Starts an Xvfb, which picks a free display number and writes it to the given descriptor once
# it accepts connections; sets DISPLAY.
start_display() {
    local log=$work/xvfb.$((${#xvfb_pids[@]} + 1)).log
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" 2>"$log" &
    local pid=$!
    xvfb_pids+=("$pid")
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$work/display" ]; then
        echo "under_wm: Xvfb did not start:" >&2
        cat "$log" >&2
        return 1
    fi
    export DISPLAY=":$(head -n1 "$work/display")"
    : >"$work/display"
    display_pid=$pid
    display_log=$log
}

# What stands behind a display number: its socket and its lock, and whose they are.
explain_display() {
    local number=${DISPLAY#:} socket lock holder
    socket=/tmp/.X11-unix/X$number
    lock=/tmp/.X$number-lock
    if [ -S "$socket" ]; then
        echo "  socket $socket: present ($(stat -c '%U, made %y' "$socket"))" >&2
    else
        echo "  socket $socket: missing (removed by a display closing meanwhile?)" >&2
    fi
    if [ -r "$lock" ]; then
        holder=$(tr -d ' \n' <"$lock")
        if [ "$holder" = "$display_pid" ]; then
            echo "  lock $lock: held by this test's Xvfb ($holder)" >&2
        elif [ -n "$holder" ] && [ -r "/proc/$holder/cmdline" ]; then
            echo "  lock $lock: held by another process $holder:" \
                "$(tr '\0' ' ' <"/proc/$holder/cmdline")" >&2
        else
            echo "  lock $lock: names process ${holder:-(none)}, which is not running" >&2
        fi
    else
        echo "  lock $lock: none" >&2
    fi
    if ! kill -0 "$display_pid" 2>/dev/null; then
        echo "  this test's Xvfb ($display_pid) has exited; its log:" >&2
        sed 's/^/    /' "$display_log" >&2
    fi
    echo "  other X servers: $(pgrep -a -x 'Xvfb|Xorg|X|Xwayland' | grep -v "^$display_pid " |
        tr '\n' ';' || true)" >&2
}

start_wm() {
    local log=$work/$wm.log
    case "$wm" in
        openbox)
            HOME=$work/home XDG_CONFIG_HOME=$work/home/.config openbox --sm-disable >"$log" 2>&1 &
            ;;
        fluxbox)
            # Its commands from other programs (fluxbox-remote ShowDesktop) are allowed. Nothing
            # of its own start-up may open a window or read the configuration anew while the test
            # runs: the style's background is left alone (Fluxbox has fbsetbg set it, which, with
            # no program here that can, shows its error in a window of its own, an xmessage that
            # takes the focus from the exam window at some moment of the first test), and the
            # configuration says it is of the current version (else Fluxbox has it updated in the
            # background and then reads it again). Its other files are its defaults, which it
            # writes as it starts.
            local config=$work/home/.fluxbox version
            mkdir -p "$config"
            echo "background: none" >"$config/overlay"
            version=$(fluxbox-update_configs -check 2>/dev/null |
                sed -n 's/^fluxbox-update_configs: *//p')
            printf '%s\n' "session.screen0.allowRemoteActions: true" \
                "session.styleOverlay: $config/overlay" \
                "session.configVersion: $version" >"$config/init"
            HOME=$work/home fluxbox -rc "$config/init" >"$log" 2>&1 &
            ;;
    esac
    wm_pid=$!
    # The window manager has taken over once the root window names it.
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        kill -0 "$wm_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "under_wm: $wm did not start on $DISPLAY:" >&2
    grep -v '^Failed to read\|^Setting default value' "$log" >&2
    explain_display
    stop "$wm_pid"
    wm_pid=
    return 1
}

# The input method on a session bus of its own, its configuration in the window manager's
# folder; the engine in use is a Cangjie table. The program finds it through QT_IM_MODULE, the
# bus address and, for ibus, the file of the daemon's own address.
start_input_method() {
    local log=$work/$im.log
    # The bus starts no service on demand: the system's session bus would, on the first call to
    # the input method's name before the input method holds it (fcitx5-remote below, or the
    # program's input context), start a second input method with the user's own configuration
    # and none of the table, and the two would race for the name.
    cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile --print-address=3 \
        3>"$work/bus" 2>"$work/bus.log" &
    bus_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/bus" ] && break
        sleep 0.1
    done
    if [ ! -s "$work/bus" ]; then
        echo "under_wm: the session bus did not start:" >&2
        cat "$work/bus.log" >&2
        return 1
    fi
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
    export DBUS_SESSION_BUS_ADDRESS
    case "$im" in
        ibus)
            # The daemon writes its address to a file under its configuration folder, where
            # Qt's input context reads it (IBUS_ADDRESS_FILE).
            local config=$work/home/.config
            HOME=$work/home XDG_CONFIG_HOME=$config ibus-daemon --replace \
                --panel=/usr/libexec/ibus-ui-gtk3 --config=/usr/libexec/ibus-memconf \
                >"$log" 2>&1 &
            im_pid=$!
            # Ready once the address is written, the panel (which draws the candidates and,
            # as it starts, sets the engine of its own choice) shows on the display, and the
            # table stays the engine in use.
            local file=
            ibus_engine() { HOME=$work/home XDG_CONFIG_HOME=$config ibus engine "$@" 2>/dev/null; }
            for _ in $(seq 100); do
                file=$(find "$config/ibus/bus" -type f 2>/dev/null | head -n1)
                if [ -n "$file" ] && xwininfo -root -children 2>/dev/null |
                    grep -q '("ibus-ui-gtk3"' && ibus_engine table:cangjie5; then
                    sleep 1
                    [ "$(ibus_engine)" = table:cangjie5 ] && break
                fi
                file=
                sleep 0.1
            done
            if [ -z "$file" ]; then
                echo "under_wm: ibus did not start with its Cangjie table:" >&2
                cat "$log" >&2
                return 1
            fi
            export IBUS_ADDRESS_FILE=$file
            export QT_IM_MODULE=ibus
            ;;
        fcitx5)
            mkdir -p "$work/home/.config/fcitx5"
            printf '%s\n' "[Groups/0]" "Name=Default" "Default Layout=us" "DefaultIM=cangjie" "" \
                "[Groups/0/Items/0]" "Name=keyboard-us" "Layout=" "" \
                "[Groups/0/Items/1]" "Name=cangjie" "Layout=" "" \
                "[GroupOrder]" "0=Default" >"$work/home/.config/fcitx5/profile"
            HOME=$work/home XDG_CONFIG_HOME=$work/home/.config fcitx5 --disable=wayland \
                >"$log" 2>&1 &
            im_pid=$!
            local ready=
            for _ in $(seq 100); do
                if HOME=$work/home fcitx5-remote >/dev/null 2>&1; then
                    ready=1
                    break
                fi
                sleep 0.1
            done
            if [ -z "$ready" ]; then
                echo "under_wm: fcitx5 did not start:" >&2
                cat "$log" >&2
                return 1
            fi
            export QT_IM_MODULE=fcitx5
            ;;
    esac
}

start_display || exit 1
if ! start_wm; then
    # A fresh display: started while the first one still holds its number, so that it gets
    # another.
    first=$display_pid
    start_display || exit 1
    echo "under_wm: trying once more on $DISPLAY" >&2
    stop "$first"
    start_wm || exit 1
fi

if [ -n "$im" ]; then
    start_input_method || exit 1
fi

QT_QPA_PLATFORM=xcb "$@"
