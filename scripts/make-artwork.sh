#!/usr/bin/env bash
# Redraws every picture under resources/images/ from scripts/artwork/makeartwork.cpp.
# Needs qtbase5-dev, g++, pkg-config and imagemagick (for the animated GIF).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -fPIC -O1 -o "$work/makeartwork" "$here/scripts/artwork/makeartwork.cpp" $(pkg-config --cflags --libs Qt5Gui)
QT_QPA_PLATFORM=offscreen "$work/makeartwork" "$here/resources/images" "$work/frames"
convert -delay 8 -loop 0 -dispose background "$work"/frames/frame*.png "$here/resources/images/loading.gif"
echo "pictures written to resources/images/"
