#!/usr/bin/env bash
# Runs a window test on a virtual display of its own. Tests that share one display see each other's windows:
# a window of another test process can cover the one being captured or take its focus, and a crowded server
# answers late. The server picks a free display number itself, so parallel tests never race for one.
set -euo pipefail
folder=$(mktemp -d)
mkfifo "$folder/display"
# Left to itself the server resets whenever its last client leaves, and refuses the connections that arrive
# meanwhile: a helper process the test's program started (the web engine's page process) that connects just as
# the program closes its own connection finds no display. The display stays as it is until the test ends. A
# test of how windows fit a smaller screen names its size (own-small-display.sh).
Xvfb -displayfd 3 -screen 0 "${CORVANTA_TEST_SCREEN:-1280x1024x24}" -nolisten tcp -noreset 3>"$folder/display" \
    2>"$folder/server.log" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$folder"' EXIT
# Blocks until the server has opened its display; an empty answer means it could not start.
read -r number <"$folder/display" || true
if [[ -z ${number:-} ]]; then
    cat "$folder/server.log" >&2
    echo "own-display.sh: the virtual display did not start" >&2
    exit 1
fi
# Without the accessibility bridge the toolkit starts no message bus of its own (it would launch one on the
# display and wait on it with timeouts): what a window test's process does, and leaves behind at its end,
# then depends on the test alone, not on how busy the machine is.
NO_AT_BRIDGE=1 DISPLAY=":$number" "$@"
