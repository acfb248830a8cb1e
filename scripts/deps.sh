#!/usr/bin/env bash
# Installs the Debian packages Sonnary needs that are not installed yet. Runs apt-get update
# only when something is missing. Sourced by run.sh and test.sh; pass "test" for the extra
# packages of the test suite, "bench" for the peer the benchmarks compare with.
set -euo pipefail

packages=(
  cmake g++ pkg-config ccache
  qtbase5-dev qtmultimedia5-dev libqt5multimedia5-plugins
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav
  libtag1-dev libspdlog-dev libfmt-dev
  fonts-liberation2
)
if [[ "${1:-}" == "test" ]]; then
  packages+=(xvfb xauth imagemagick xdotool python3 python3-mutagen desktop-file-utils shared-mime-info)
fi
# The benchmarks read and write the same files with kid3-cli, when it is installed, to compare
# (each benchmark runs without it and says so).
if [[ "${1:-}" == "bench" ]]; then
  packages+=(kid3-cli)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
