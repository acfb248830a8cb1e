#!/usr/bin/env bash
# Whole-program smoke test. Runs the real sonnary binary on a virtual X server with a home of
# its own and no network: it must show its window (a screenshot is kept in the build
# directory), bring that window forward when launched a second time while the second launch
# exits with status 0, open the welcome page once, and quit cleanly both when its close
# button is clicked and on SIGTERM, and list the music files of a folder given on its command
# line, and add a file given to a later launch to the running window.
#
#   run_sonnary.sh <sonnary executable> <output directory>
#
# Exits 77 (skipped) when Xvfb is missing or the network cannot be shut off for the run.
set -uo pipefail

if [[ "${1:-}" == "--inner" ]]; then
  inner=1
  shift
fi
exe="$(realpath "$1")"
out="$(realpath "$2")"
work="$out/smoke"
fixtures="$(realpath "$(dirname "$0")/../fixtures")"

fail() {
  echo "FAIL: $*"
  exit 1
}

# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
  local deadline=$((SECONDS + $2))
  until eval "$1" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

window_id() {
  if command -v xdotool >/dev/null; then
    xdotool search --onlyvisible --name '^Sonnary$' 2>/dev/null | head -n1
  else
    xwininfo -root -tree 2>/dev/null | awk '/"Sonnary"/ {print $1; exit}'
  fi
}

# Starts a primary instance writing to the log $1; sets pid and win.
start_primary() {
  "$exe" >"$1" 2>&1 &
  pid=$!
  wait_for '[[ -n "$(window_id)" ]]' 20 || fail "no window appeared; see $1"
  win="$(window_id)"
}

# Waits for the primary to end and checks that it ended well and logged its quit.
expect_clean_exit() {
  local log=$1 deadline=$((SECONDS + 20))
  while kill -0 "$pid" 2>/dev/null; do
    ((SECONDS < deadline)) || { kill -KILL "$pid"; fail "the program did not quit; see $log"; }
    sleep 0.2
  done
  wait "$pid"
  local status=$?
  [[ $status -eq 0 ]] || fail "exit status $status; see $log"
  [[ $(grep -c 'app aboutToQuit!' "$log") -eq 1 ]] || fail "\"app aboutToQuit!\" not logged once in $log"
}

if [[ -z "${inner:-}" ]]; then
  command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run is not installed"; exit 77; }
  command -v import >/dev/null || { echo "SKIP: ImageMagick is not installed"; exit 77; }
  # A network and IPC namespace of our own: the program's analytics and update checks cannot
  # leave the machine, and its single-instance block cannot meet a real running instance.
  if ! unshare -rni true 2>/dev/null; then
    echo "SKIP: cannot start the program without network access (unshare -rni not permitted)"
    exit 77
  fi
  rm -rf "$work"
  mkdir -p "$work/home" "$work/bin" "$work/tmp" "$work/runtime"
  chmod 700 "$work/runtime"
  # Stands in for the browser: records the addresses the program asks the desktop to open.
  printf '#!/bin/sh\necho "$*" >> "%s/opened-urls.txt"\n' "$work" >"$work/bin/xdg-open"
  chmod +x "$work/bin/xdg-open"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp" \
    PATH="$work/bin:$PATH" QT_QPA_PLATFORM=xcb QT_GSTREAMER_PLAYBIN_AUDIOSINK=fakesink BROWSER=xdg-open
  unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION
  # -noreset: the server otherwise resets when its last client leaves, and a run started right
  # after the previous one ended can find no display.
  exec unshare -rni xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp -noreset" "$0" --inner "$exe" "$out"
fi

trap '[[ -n "${pid:-}" ]] && kill -KILL "$pid" 2>/dev/null' EXIT

# First run: the window comes up on the home view.
start_primary "$work/run1.log"
sleep 1 # let it finish painting
shot="$out/sonnary-smoke.png"
import -window root "$shot" || fail "no screenshot"
[[ -s "$shot" ]] || fail "empty screenshot"
echo "screenshot: $shot"

if command -v xdotool >/dev/null; then
  eval "$(xdotool getwindowgeometry --shell "$win")"
  # The window is centred on the screen at its design size.
  [[ $WIDTH -eq 988 && $HEIGHT -eq 598 ]] || fail "window is ${WIDTH}x$HEIGHT, expected 988x598"
  [[ $X -eq $(((1280 - 988) / 2)) && $Y -eq $(((800 - 598) / 2)) ]] || fail "window at $X,$Y is not centred"
  # The title bar is drawn: its grey shows between the title and the preferences button.
  pixel="$(convert "$shot" -format '%[pixel:p{'$((X + WIDTH * 3 / 4))','$((Y + 19))'}]' info:)"
  [[ "$pixel" == "srgb(243,243,243)" || "$pixel" == "gray(243)" ]] || fail "title bar colour is $pixel"
  # The X window class is the program's name, which the desktop entry's StartupWMClass names.
  xdotool search --class '^Sonnary$' | grep -qx "$win" || fail "the window's class is not Sonnary"
fi

# A second launch hands over to the running instance and ends with status 0.
timeout 20 "$exe" >"$work/run2.log" 2>&1
status=$?
[[ $status -eq 0 ]] || fail "the second launch ended with status $status"
wait_for 'grep -q "Another launch of the program" "$work/run1.log"' 10 || fail "the first instance did not come forward"
kill -0 "$pid" || fail "the first instance ended"

# The welcome page of the first launch, about a second after the window was built.
wait_for '[[ -s "$work/opened-urls.txt" ]]' 10 || fail "the welcome page was not opened"
grep -q '/thankyou/install-sonnary-for-mac' "$work/opened-urls.txt" || fail "unexpected page: $(cat "$work/opened-urls.txt")"

# Closing with the window's own close button ends the run.
if command -v xdotool >/dev/null; then
  xdotool mousemove $((X + 19)) $((Y + 20)) click 1
else
  echo "xdotool is not installed: ending the first run with SIGTERM instead of the close button"
  kill -TERM "$pid"
fi
expect_clean_exit "$work/run1.log"

# Second run: SIGTERM also quits through the event loop; the welcome page does not come back.
start_primary "$work/run3.log"
sleep 1.5
kill -TERM "$pid"
expect_clean_exit "$work/run3.log"
pid=
[[ $(wc -l <"$work/opened-urls.txt") -eq 1 ]] || fail "the welcome page opened more than once"

# Both runs reached the log file.
log_file="$(ls "$XDG_DATA_HOME"/Sonnary/log/app*.txt 2>/dev/null | head -n1)"
[[ -n "$log_file" ]] || fail "no log file"
[[ $(grep -c 'app aboutToQuit!' "$log_file") -eq 2 ]] || fail "the log file does not hold both quits"

# Files from the command line: "sonnary FOLDER" lists the folder's music files, as a drop does.
records="$XDG_DATA_HOME/Sonnary/musicfilerecords.dat"
# True when the records file (a QDataStream of UTF-16 paths) names the file $1.
listed() {
  python3 -c 'import sys; sys.exit(0 if sys.argv[2].encode("utf-16-be") in open(sys.argv[1], "rb").read() else 1)' \
    "$records" "$1"
}
music="$work/music"
mkdir -p "$music/album"
cp "$fixtures/sample.mp3" "$music/album/01 First.mp3"
cp "$fixtures/sample.flac" "$music/album/02 Second.flac"
cp "$fixtures/sample.ogg" "$music/03 Later.ogg"
echo "not music" >"$music/album/notes.txt"
"$exe" "$music/album" >"$work/run4.log" 2>&1 &
pid=$!
wait_for '[[ -n "$(window_id)" ]]' 20 || fail "no window appeared; see $work/run4.log"
wait_for 'listed "$music/album/01 First.mp3" && listed "$music/album/02 Second.flac"' 20 ||
  fail "the folder given on the command line was not listed; see $work/run4.log"
listed "$music/album/notes.txt" && fail "a file that is not music was listed"
import -window root "$out/sonnary-smoke-folder.png" || fail "no screenshot"

# A later "sonnary FILE" hands the file to the running window and ends with status 0. The
# relative path is resolved against the later launch's own working directory.
(cd "$music" && timeout 20 "$exe" "03 Later.ogg") >"$work/run5.log" 2>&1
status=$?
[[ $status -eq 0 ]] || fail "the launch with a file ended with status $status"
wait_for 'listed "$music/03 Later.ogg"' 20 || fail "the running window did not add the file; see $work/run4.log"
kill -0 "$pid" || fail "the first instance ended"
kill -TERM "$pid"
expect_clean_exit "$work/run4.log"
pid=

echo "smoke test passed"
