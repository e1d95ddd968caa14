#!/usr/bin/env bash
# Runs a window test on a virtual display of its own. Tests that share one display see each other's windows:
# a window of another test process can cover the one being captured or take its focus, and a crowded server
# answers late. The server picks a free display number itself, so parallel tests never race for one.
# Returns the program's own exit status, and never waits on the server for ever: a server that has not given
# its display number within CORVANTA_DISPLAY_START_SECONDS (60 by default, plenty even on a loaded machine)
# fails the run with its log, and a server still running 5 s after it was asked to stop is killed. No server
# outlives the script: a hung display would otherwise hold the test, or the build's test listing, until its
# timeout.
set -euo pipefail
start_seconds=${CORVANTA_DISPLAY_START_SECONDS:-60}
stop_seconds=5
folder=$(mktemp -d)
mkfifo "$folder/display"
# Left to itself the server resets whenever its last client leaves, and refuses the connections that arrive
# meanwhile: a helper process the test's program started (the web engine's page process) that connects just as
# the program closes its own connection finds no display. The display stays as it is until the test ends. A
# test of how windows fit a smaller screen names its size (own-small-display.sh).
Xvfb -displayfd 3 -screen 0 "${CORVANTA_TEST_SCREEN:-1280x1024x24}" -nolisten tcp -noreset 3>"$folder/display" \
    2>"$folder/server.log" &
server=$!

# A child that has ended stays a zombie until it is waited for, and a zombie still answers `kill -0`.
running() {
    local stat
    read -r stat 2>/dev/null <"/proc/$server/stat" || return 1
    stat=${stat##*) }
    [[ ${stat%% *} != Z ]]
}

# Asked to stop, an idle server can miss the request and sleep on: it gets a bounded wait, then SIGKILL.
stop_server() {
    kill -TERM "$server" 2>/dev/null || true
    local polls
    for ((polls = stop_seconds * 10; polls > 0; --polls)); do
        running || break
        sleep 0.1
    done
    if running; then
        echo "own-display.sh: the virtual display did not stop within ${stop_seconds} s: killed" >&2
        kill -KILL "$server" 2>/dev/null || true
    fi
    wait "$server" 2>/dev/null || true
    rm -rf "$folder"
}
trap stop_server EXIT
# Stopped by a signal it can catch (Ctrl-C, a runner's SIGTERM), the script still takes its server with it.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Blocks until the server has opened its display; an empty answer means it could not start.
number=
read -r -t "$start_seconds" number <"$folder/display" || true
if [[ -z $number ]]; then
    cat "$folder/server.log" >&2
    if running; then
        echo "own-display.sh: the virtual display gave no display number within ${start_seconds} s" >&2
    else
        echo "own-display.sh: the virtual display did not start" >&2
    fi
    exit 1
fi
# Without the accessibility bridge the toolkit starts no message bus of its own (it would launch one on the
# display and wait on it with timeouts): what a window test's process does, and leaves behind at its end,
# then depends on the test alone, not on how busy the machine is.
status=0
NO_AT_BRIDGE=1 DISPLAY=":$number" "$@" || status=$?
exit "$status"
