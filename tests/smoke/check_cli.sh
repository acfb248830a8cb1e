#!/usr/bin/env bash
# The information options of the program answer without a display, with nothing else set up:
# --help and --version print to standard output and exit 0, an unknown option exits 2 with a
# message on standard error. No window, no settings and no log are made.
#
#   check_cli.sh <sonnary executable>
set -uo pipefail
exe="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# No display of any kind, and a home of its own to show that nothing is written there.
run() {
  env -i PATH="$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/runtime" \
    timeout 20 "$exe" "$@" >"$work/out" 2>"$work/err"
}

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
for option in --help -h; do
  run "$option"
  status=$?
  [[ $status -eq 0 ]] || fail "$option exited $status: $(cat "$work/err")"
  grep -q '^Usage: sonnary \[OPTION\] \[FILE|FOLDER\]\.\.\.' "$work/out" || fail "$option printed: $(cat "$work/out")"
done

for option in --version -v; do
  run "$option"
  status=$?
  [[ $status -eq 0 ]] || fail "$option exited $status: $(cat "$work/err")"
  grep -qx 'Sonnary [0-9]*\.[0-9]*\.[0-9]*' "$work/out" || fail "$option printed: $(cat "$work/out")"
done

run --no-such-option
status=$?
[[ $status -eq 2 ]] || fail "an unknown option exited $status"
grep -q 'unknown option "--no-such-option"' "$work/err" || fail "unknown option message: $(cat "$work/err")"

[[ -z "$(find "$work/home" -mindepth 1 -print -quit)" ]] || fail "the information options wrote into the home folder"
echo "command line options passed"
