#!/usr/bin/env bash
# Builds the libFuzzer targets of bench/fuzz with clang and runs them for a bounded time, one
# process at a time and at low priority, over every suffix:
#
#   bench/run-fuzz.sh [SECONDS_PER_RUN] [TARGET...] [-- SUFFIX...]
#
# TARGET is read and/or save (both by default); SUFFIX defaults to mp3 m4a flac ogg wav ape
# wma aiff (m4r, asf and aif share a parser with one of these). Each run keeps its corpus in
# build-fuzz/corpus/TARGET-SUFFIX, so later runs continue where earlier ones stopped, and
# writes what it finds to build-fuzz/findings/. Time actually spent is added to
# build-fuzz/fuzz-time.log.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${SONNARY_FUZZ_BUILD:-$here/build-fuzz}"
seconds="${1:-120}"
shift || true

targets=()
suffixes=()
while (($#)); do
  if [[ "$1" == "--" ]]; then
    shift
    suffixes=("$@")
    break
  fi
  targets+=("$1")
  shift
done
((${#targets[@]})) || targets=(read save)
((${#suffixes[@]})) || suffixes=(mp3 m4a flac ogg wav ape wma aiff)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CXX=clang++ nice -n 10 cmake -S "$here/bench/fuzz" -B "$build" "${launcher[@]}" >/dev/null
nice -n 10 cmake --build "$build" -j2 >/dev/null

mkdir -p "$build/findings"
for suffix in "${suffixes[@]}"; do
  seeds="$build/seeds/$suffix"
  if [[ ! -d "$seeds" ]]; then
    "$build/fuzz_seeds" "$here/tests/fixtures" "$suffix" "$seeds" 2>/dev/null || true
    # Inputs that once broke something seed the search near known trouble.
    find "$here/tests/fixtures/regress" -name "*.$suffix" -exec cp {} "$seeds/" \; 2>/dev/null || true
  fi
  for target in "${targets[@]}"; do
    corpus="$build/corpus/$target-$suffix"
    mkdir -p "$corpus"
    start=$(date +%s)
    echo "== fuzz_$target .$suffix for ${seconds}s"
    status=0
    SONNARY_FUZZ_SUFFIX="$suffix" nice -n 10 "$build/fuzz_$target" \
      -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=262144 \
      -print_final_stats=1 -dict="$here/bench/fuzz/tags.dict" -artifact_prefix="$build/findings/$target-$suffix-" \
      "$corpus" "$seeds" >"$build/findings/$target-$suffix.log" 2>&1 || status=$?
    spent=$(($(date +%s) - start))
    echo "$(date -Is) fuzz_$target $suffix ${spent}s status $status" >>"$build/fuzz-time.log"
    grep -E "^(stat::number_of_executed_units|SUMMARY|FUZZ FAILURE)" "$build/findings/$target-$suffix.log" || true
    if ((status != 0)); then
      echo "   finding kept in $build/findings/ (log: $build/findings/$target-$suffix.log)"
    fi
  done
done
awk '{ sub("s$", "", $4); total += $4 } END { printf "fuzzing time so far: %d s (%.1f min)\n", total, total / 60 }' \
  "$build/fuzz-time.log"
