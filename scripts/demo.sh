#!/usr/bin/env bash
# The main job: makes a sample clip, prints its clip information the way the Premiere Pro panel reads it
# from the `Corvanta` program, trims the clip, prints the trimmed clip's information, then imports frames
# through the importer in a simulated Premiere Pro and writes them as PNG files with a contact sheet.
# Runs in a throw-away profile and folder. Usage: scripts/demo.sh [build-dir]
# With --windows it opens the settings window (each tab), the result text dialog and the preset manager on a
# virtual display instead, clicks through them and saves their screenshots as PNG files:
# scripts/demo.sh --windows [--no-build] [build-dir]
# --no-build runs the window tests as the tree has them (CTest runs the command so, after its own build), and
# CORVANTA_SCREENSHOT_DIR names another folder for the screenshots than the tree's `screenshots`.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == --windows ]]; then
    shift
    build=true
    if [[ ${1:-} == --no-build ]]; then
        build=false
        shift
    fi
    build_dir=${1:-build}
    if $build; then
        cmake --build "$build_dir" --target dnCommon_wxUI_test settings_preset_window_test >/dev/null
    fi
    window_tests=$build_dir/tests/dnCommon/Source/wxUI
    export CORVANTA_SCREENSHOT_DIR=${CORVANTA_SCREENSHOT_DIR:-$build_dir/screenshots}
    shots=(settings_tab_settings settings_tab_user_guide settings_tab_about about_page result_text_dialog
        preset_manager)
    for shot in "${shots[@]}"; do
        rm -f "$CORVANTA_SCREENSHOT_DIR/$shot.png"
    done
    # The window tests drive the real windows with simulated clicks and write what the screen shows, each
    # program on a virtual display of its own.
    tests/support/own-display.sh "$window_tests/dnCommon_wxUI_test" \
        --gtest_filter='SettingsWindowTest.ScreenshotsOfEveryTab:SettingsWindowTest.DiagnosticShows*'
    tests/support/own-display.sh "$window_tests/settings_preset_window_test" \
        --gtest_filter='PresetWindowTest.UntickingGamma*'
    echo "== Screenshots"
    # A window test renamed, or moved to another program, runs no more under its filter: its screenshot is
    # missing, and the command fails.
    missing=0
    for shot in "${shots[@]}"; do
        if [[ -f $CORVANTA_SCREENSHOT_DIR/$shot.png ]]; then
            echo "$CORVANTA_SCREENSHOT_DIR/$shot.png"
        else
            echo "missing: $CORVANTA_SCREENSHOT_DIR/$shot.png" >&2
            missing=1
        fi
    done
    exit $missing
fi
build_dir=${1:-build}
plugins=$build_dir/plugins
cmake --build "$build_dir" --target corvanta_program braw_make_clip corvanta_braw_standin >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export USERPROFILE=$work/profile
clip=$work/A001_C001_sample.braw
trimmed=$work/A001_C001_sample_trim.braw

# Shows a command, its output and its exit code; the program writes its error texts without a line end.
run() {
    echo "\$ $*"
    local code=0
    "$@" || code=$?
    echo "(exit code $code)"
    echo
}

echo "== A sample clip: 24 frames at 24 fps, stereo sound, timecode 01:00:00:00"
run "$plugins/braw_make_clip" --output "$clip" --frames 24 --fps 24 --audio 24,2,48000 \
    --timecode 01:00:00:00 --iso 1250 --kelvin 4300 --metadata "camera_id=string:A" \
    --metadata "reel_name=string:001"

echo "== Its clip information, as the panel reads it (node id 1001)"
run "$plugins/Corvanta" -getSourceSettingsInfos "$clip" 1001

echo "== Trimming frames 8 to 16 (the end frame is excluded) into a new clip"
run "$plugins/Corvanta" -trim "$clip" "$trimmed" 8 16

echo "== The trimmed clip's information (node id 1002)"
run "$plugins/Corvanta" -getSourceSettingsInfos "$trimmed" 1002

echo "== Frames 0 to 7 of the sample clip through the importer, in a simulated Premiere Pro"
cmake --build "$build_dir" --target hostsim corvanta_importer >/dev/null
frames=$work/frames
run "$build_dir/bin/hostsim" premiere import "$clip" --frames 0-7 --threads 2 --out "$frames" \
    --contact-sheet "$frames/contact_sheet.png"
# The work folder goes with the script; the pictures are kept beside it for a person to look at.
keep=$(mktemp -d /tmp/corvanta-frames-XXXXXX)
cp "$frames"/*.png "$keep"/
echo "Decoded frames and the contact sheet: $keep"

# --- Source settings changed through the effect ---------------------------------------------------------------
echo "== Frame 0 with the camera's settings (left) and with settings changed in the source-settings effect (right)"
cmake --build "$build_dir" --target hostsim corvanta_importer corvanta_source_settings >/dev/null
changed=$work/changed
# The importer and the effect run in one simulated Premiere Pro: the effect gets the clip's settings from the
# importer, the user's changes become the clip's prefs, and the importer decodes the frame again with them.
run "$build_dir/bin/hostsim" premiere source-settings "$clip" --set "Decode Using=Custom A" \
    --set "Exposure=1" --set "Color Temp=3200" --frames 0-0 --out "$changed" \
    --compare "$changed/camera_vs_effect.png" >"$work/source_settings.txt"
grep -E '^(\$|\(exit|camera settings|error|message|importer event)' "$work/source_settings.txt" || true
if [[ -f $changed/camera_vs_effect.png ]]; then
    cp "$changed/camera_vs_effect.png" "$keep"/
    echo "Camera settings beside the effect's: $keep/camera_vs_effect.png"
fi
