#!/usr/bin/env bash
# Installs what is missing, builds Sonnary in Release into build/ and starts it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DSONNARY_BUILD_TESTS=OFF -DSONNARY_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$here/build" -j2

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display is available: Sonnary is built in build/ but cannot be started here."
  exit 0
fi
exec "$here/build/sonnary" "$@"
