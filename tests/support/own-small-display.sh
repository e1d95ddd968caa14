#!/usr/bin/env bash
# Runs a window test on a display of its own the size of a small screen, where a window sized for larger
# screens reaches past its edges with the buttons it ends with. A row of the small-screen table names its
# screen at the end of its name ("…/PresetWindow_1024x600"), and the display takes that size: CTest runs each
# row alone, that name in its filter. A run of several rows (the whole binary) runs the rows of each size
# together on a display of that size, so no row checks its window, or writes its picture, on another screen.
# The listing, and rows that name no size, have a common laptop's, 1366x768.
set -euo pipefail
here=$(dirname "$0")
common=1366x768

screen_of() {
    if [[ $1 =~ _([0-9]+x[0-9]+)$ ]]; then
        echo "${BASH_REMATCH[1]}"
    else
        echo "$common"
    fi
}

on_screen() {
    CORVANTA_TEST_SCREEN=$1x24 "$here/own-display.sh" "${@:2}"
}

for argument in "$@"; do
    if [[ $argument == --gtest_list_tests ]]; then
        on_screen "$common" "$@"
        exit
    fi
    if [[ $argument =~ ^--gtest_filter=[^:*?-]*$ ]]; then
        on_screen "$(screen_of "${argument#--gtest_filter=}")" "$@"
        exit
    fi
done

# The rows the arguments select, as the program lists them ("Suite." then "  row  # GetParam() = ..."), by
# the screen each names; a later filter takes the place of the one given.
declare -A rows=()
suite=
while IFS= read -r line; do
    if [[ $line =~ ^([^[:space:]]+\.)$ ]]; then
        suite=${BASH_REMATCH[1]}
    elif [[ $line =~ ^[[:space:]]+([^[:space:]]+) ]]; then
        name=$suite${BASH_REMATCH[1]}
        screen=$(screen_of "$name")
        rows[$screen]=${rows[$screen]:+${rows[$screen]}:}$name
    fi
done < <("$@" --gtest_list_tests)
if ((${#rows[@]} == 0)); then
    on_screen "$common" "$@"
    exit
fi
failed=0
for screen in "${!rows[@]}"; do
    echo "own-small-display.sh: the rows on a ${screen} display"
    on_screen "$screen" "$@" "--gtest_filter=${rows[$screen]}" || failed=1
done
exit $failed
