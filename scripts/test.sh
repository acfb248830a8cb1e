#!/usr/bin/env bash
# Installs what is missing, builds Sonnary with assertions into build-test/ and runs the whole
# test suite through CTest, headless.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh" test

build="${SONNARY_TEST_BUILD_DIR:-$here/build-test}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# RelWithDebInfo keeps asserts on: the default flags without -DNDEBUG.
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" \
  -DSONNARY_BUILD_TESTS=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j2

export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j2 "$@"
