#!/usr/bin/env bash
# Runs a window test on a display of its own the size of a small screen, where a window sized for larger
# screens reaches past its edges with the buttons it ends with. A row of the small-screen table names its
# screen at the end of its name ("…/PresetWindow_1024x600"), and CTest runs each row alone, that name in
# its filter: the display takes that size. Otherwise (the listing, a run of the whole binary) it is a common
# laptop's, 1366x768.
set -euo pipefail
screen=1366x768
for argument in "$@"; do
    if [[ $argument =~ ^--gtest_filter=[^:]*_([0-9]+x[0-9]+)$ ]]; then
        screen=${BASH_REMATCH[1]}
    fi
done
CORVANTA_TEST_SCREEN=${screen}x24 exec "$(dirname "$0")/own-display.sh" "$@"
