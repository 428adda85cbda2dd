#!/usr/bin/env bash
# Sign-in timed from outside, as a user sees it, beside the requests it waits for.
#
# The Tundro executable of the sign-in benchmark's build (the real host and App; only the
# server addresses differ) runs on a virtual display with Openbox, in a private keyring session,
# against the benchmark's own local server (over the local backend's database) and two time
# servers that answer at once. The account is made through the server's sign-up (its password
# hashed as every account's is) and confirmed in the database; the first turn creates its users
# row and is not counted. Each turn starts Tundro cold, waits until the sign-in screen is on the
# display, types the address and the password with xdotool, waits until SETTLE seconds have
# passed since the screen showed, then presses Login through XTEST and watches the display until
# the dashboard's look is there (click_to_pixels.py: one XGetImage of a strip of its app bar per
# look). In turns with it: the three requests the user waits for (the password grant, the users
# row, the server's time) sent with curl on one kept connection, timed by curl (the sum of the
# three transfers). Prints every turn, both medians and their ratio.
#
#   bench/sign_in/measure_outside.sh [--turns N] [--settle S] [--display :N]
#
# Defaults: 12 turns, 1 s (the connections Tundro opened ahead are still open; with 3 s the
# server has closed them, as it closes any connection idle for 2 s), display :56.
# Needs: the build (TUNDRO_BUILD_DIR, default build/) with its benchmarks, Xvfb, openbox,
# xdotool, curl, psql, python3, and a local backend whose variables are in the environment:
#   env=$(mktemp); scripts/backend start --fresh --env-file "$env"; set -a; . "$env"; set +a
# Not part of CI: a turn takes seconds and the figure wants a quiet machine.
# The places on the display below are lists of numbers, split into words on purpose.
# shellcheck disable=SC2046,SC2086
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TUNDRO_BUILD_DIR:-$root/build}
here=$root/bench/sign_in
turns=12
settle=1
display=:56
password=Bench-pass-2468

die() { echo "measure_outside: $*" >&2; exit 1; }

while [ $# -gt 0 ]; do
    case "$1" in
        --turns) turns=$2; shift 2 ;;
        --settle) settle=$2; shift 2 ;;
        --display) display=$2; shift 2 ;;
        *) die "usage: measure_outside.sh [--turns N] [--settle S] [--display :N]" ;;
    esac
done
for tool in Xvfb openbox xdotool xwininfo curl psql python3; do
    command -v "$tool" >/dev/null || die "$tool is missing"
done
[ -n "${TUNDRO_TEST_PG_CONNINFO:-}" ] || die "no local backend in the environment (see above)"
tundro=$build/bench/sign_in/sign_in_tundro
settings=$build/bench/sign_in/sign_in_build_settings.cpp
secret=$build/bench/sign_in/jwt_secret
server_bin=$build/backend/tundro-local-backend
if [ ! -x "$tundro" ] || [ ! -f "$settings" ]; then
    die "build the benchmarks first (scripts/build)"
fi
port=$(sed -n 's/.*backendUrl\[\] = "http:\/\/127.0.0.1:\([0-9]*\)".*/\1/p' "$settings")
[ -n "$port" ] || die "no server port in $settings"
url=http://127.0.0.1:$port
anon=$("$server_bin" --make-anon-key --jwt-secret-file "$secret")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tundro-outside.XXXXXX")
pids=()
finish() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 130' INT TERM

# The benchmark's server, and the time servers on the next two ports.
"$server_bin" --pg "$TUNDRO_TEST_PG_CONNINFO" --jwt-secret-file "$secret" --port "$port" \
    --site-url https://tundro.app --rate-limits off >"$scratch/server.log" 2>&1 &
pids+=($!)
for time_port in $((port + 1)) $((port + 2)); do
    python3 - "$time_port" <<'EOF' >"$scratch/time-$time_port.log" 2>&1 &
import http.server, socketserver, sys
class Answer(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def answer(self, status):
        self.send_response(status)  # with the Date header
        self.send_header("Content-Length", "0")
        self.end_headers()
    def do_HEAD(self): self.answer(200)
    def do_GET(self): self.answer(404)  # no update manifest
    def log_message(self, *args): pass
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
Server(("127.0.0.1", int(sys.argv[1])), Answer).serve_forever()
EOF
    pids+=($!)
done
for _ in $(seq 1 100); do
    curl -s -o /dev/null "$url/auth/v1/health" -H "apikey: $anon" && break
    sleep 0.1
done

# The display.
Xvfb "$display" -screen 0 1400x900x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 1 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$scratch/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# The account.
email="outside-$(date +%s%N)@school.test"
id=$(curl -s -X POST "$url/auth/v1/signup" -H "apikey: $anon" -H 'Content-Type: application/json' \
    -d "{\"email\":\"$email\",\"password\":\"$password\",\"data\":{\"firstName\":\"Outside\",\"lastName\":\"Teacher\",\"role\":\"teacher\"}}" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["id"])')
psql -q "$TUNDRO_TEST_PG_CONNINFO" -c \
    "update auth.users set email_confirmed_at = now() where id = '$id'" >/dev/null

home=$scratch/home
store=$home/Documents/.secure_data
mkdir -p "$store"
title="Tundro - Taking education to the future"
app_pid=""
# Starts Tundro cold (signed out) and waits for its window; sets wx, wy (its inner corner).
launch() {
    printf 'The session kept on this computer was signed out.\n' >"$store/signed-out-session"
    rm -f "$scratch/app.pid"
    HOME=$home XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=xcb \
        "$root/scripts/keyring-session" "$scratch/keyring" --pid-file "$scratch/app.pid" -- \
        "$tundro" >>"$scratch/app.log" 2>&1 &
    app_pid=$!
    local window=""
    for _ in $(seq 1 200); do
        window=$(xdotool search --name "^$title\$" 2>/dev/null | head -1 || true)
        [ -n "$window" ] && xwininfo -id "$window" | grep -q IsViewable && break
        window=""
        sleep 0.05
    done
    [ -n "$window" ] || die "Tundro showed no window (see $scratch/app.log)"
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
    wx=$X
    wy=$Y
}
quit() {
    if [ -s "$scratch/app.pid" ]; then
        kill "$(cat "$scratch/app.pid")" 2>/dev/null || true
    fi
    wait "$app_pid" 2>/dev/null || true
}
# Places in the 1200 x 800 window: the fields and the button of the sign-in card, a strip of the
# card's head (the sign-in screen has painted when it looks as the first turn saw it) and a strip
# of the dashboard's app bar left of its clock.
email_at="598 324"
password_at="585 413"
login_at="598 524"
card_strip="440 140 320 120"
bar_strip="0 0 640 56"
at() { echo $((wx + $1)) $((wy + $2)); }
strip() { echo $((wx + $1)) $((wy + $2)) "$3" "$4"; }
wait_for_look() { # rectangle, reference file
    for _ in $(seq 1 400); do
        python3 "$here/click_to_pixels.py" grab $1 "$scratch/look" && cmp -s "$scratch/look" "$2" &&
            return 0
        sleep 0.025
    done
    return 1
}
type_in() {
    xdotool mousemove $(at $email_at) click 1 type --delay 1 "$email"
    xdotool mousemove $(at $password_at) click 1 type --delay 1 "$password"
}

# The first turn: creates the users row and takes the looks of the two screens.
launch
sleep 2
python3 "$here/click_to_pixels.py" grab $(strip $card_strip) "$scratch/card.ref"
type_in
# shellcheck disable=SC2046
xdotool mousemove $(at $login_at) click 1
sleep 3
python3 "$here/click_to_pixels.py" grab $(strip $bar_strip) "$scratch/bar.ref"
quit
token=$(curl -s -X POST "$url/auth/v1/token?grant_type=password" -H "apikey: $anon" \
    -H 'Content-Type: application/json' -d "{\"email\":\"$email\",\"password\":\"$password\"}" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["access_token"])')

# The three requests on one kept connection (the users row and the time with a token of an
# earlier grant: the server's work is the same); curl's own times, summed.
floor_once() {
    curl -s -o /dev/null -w '%{time_total}\n' \
        -X POST "$url/auth/v1/token?grant_type=password" -H "apikey: $anon" \
        -H 'Content-Type: application/json' -d "{\"email\":\"$email\",\"password\":\"$password\"}" \
        --next -s -o /dev/null -w '%{time_total}\n' -H "apikey: $anon" \
        -H "Authorization: Bearer $token" -H 'Accept: application/vnd.pgrst.object+json' \
        "$url/rest/v1/users?select=*&user_id=eq.$id" \
        --next -s -o /dev/null -w '%{time_total}\n' -X POST -H "apikey: $anon" \
        -H "Authorization: Bearer $token" -H 'Content-Type: application/json' -d '{}' \
        "$url/rest/v1/rpc/get_utc_time" |
        awk '{ sum += $1 } END { printf "%.2f\n", sum * 1000 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
: >"$scratch/tundro.ms"
: >"$scratch/floor.ms"
for turn in $(seq 1 "$turns"); do
    floor=$(floor_once)
    launch
    wait_for_look "$(strip $card_strip)" "$scratch/card.ref" || die "the sign-in screen did not show"
    shown=$(date +%s.%N)
    type_in
    left=$(awk -v s="$settle" -v a="$shown" -v b="$(date +%s.%N)" 'BEGIN { print s - (b - a) }')
    awk -v l="$left" 'BEGIN { exit !(l > 0) }' && sleep "$left"
    ms=$(python3 "$here/click_to_pixels.py" click $(at $login_at) $(strip $bar_strip) \
        "$scratch/bar.ref" 20)
    quit
    [ "$ms" != timeout ] || die "no dashboard within 20 s in turn $turn"
    echo "turn $turn: Tundro $ms ms, curl $floor ms"
    echo "$ms" >>"$scratch/tundro.ms"
    echo "$floor" >>"$scratch/floor.ms"
done
tundro_ms=$(median <"$scratch/tundro.ms")
floor_ms=$(median <"$scratch/floor.ms")
echo "sign-in from outside (settle ${settle} s): click on Login to the dashboard on the display =" \
    "$tundro_ms ms; the three requests with curl on one kept connection = $floor_ms ms;" \
    "$(awk -v a="$tundro_ms" -v b="$floor_ms" 'BEGIN { printf "%.2f", a / b }')x (medians of" \
    "$turns turns)"
