#!/usr/bin/env bash
# Renders the editing screen with a few tagged files listed (one selected and edited) to a PNG.
#
#   scripts/screenshot-editing.sh [OUTPUT.png]
#
# Default output: <build>/screenshots/editing.png, with <build> = $BUILD_DIR or ./build.
# Renders offscreen; with SCREENSHOT_XVFB=1 it runs on a real X server under xvfb-run instead
# (needs xvfb and xauth). Touches nothing of the user's: the files, settings and data folder it
# needs live in a temporary folder.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
output="${1:-$build/screenshots/editing.png}"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target screenshot_editing >/dev/null
mkdir -p "$(dirname "$output")"
if [ "${SCREENSHOT_XVFB:-0}" = 1 ]; then
    xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb "$build/bench/screenshot_editing" "$output"
else
    QT_QPA_PLATFORM=offscreen "$build/bench/screenshot_editing" "$output"
fi
