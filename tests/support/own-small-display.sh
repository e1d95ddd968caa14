#!/usr/bin/env bash
# Runs a window test on a display of its own the size of a common laptop screen, 1366x768: a window sized for
# larger screens reaches past its bottom edge there, with the buttons it ends with.
CORVANTA_TEST_SCREEN=1366x768x24 exec "$(dirname "$0")/own-display.sh" "$@"
