#!/usr/bin/env bash
# Makes the small audio fixtures under tests/fixtures/: one file per supported suffix, each a
# 3-second tone without tags, plus two small cover pictures. Needs ffmpeg and imagemagick;
# the APE file is written by make_ape.py since ffmpeg has no Monkey's Audio encoder.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/tests/fixtures"
mkdir -p "$out"
src="anullsrc=r=8000:cl=mono"
tone="sine=frequency=440:sample_rate=8000:duration=3"
ff() { ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$tone" -map_metadata -1 -fflags +bitexact "$@"; }

ff -ac 1 -c:a libmp3lame -b:a 32k -write_xing 1 -id3v2_version 0 -write_id3v1 0 "$out/sample.mp3"
ff -ac 1 -c:a aac -b:a 24k -movflags +faststart "$out/sample.m4a"
cp "$out/sample.m4a" "$out/sample.m4r"
ff -ac 1 -c:a flac "$out/sample.flac"
ff -ac 1 -c:a libvorbis -q:a 0 "$out/sample.ogg"
ff -ac 1 -c:a pcm_s16le "$out/sample.wav"
ff -ac 1 -c:a wmav2 -b:a 24k -f asf "$out/sample.asf"
ff -ac 1 -c:a wmav2 -b:a 24k "$out/sample.wma"
ff -ac 1 -c:a pcm_s16be -f aiff "$out/sample.aiff"
cp "$out/sample.aiff" "$out/sample.aif"
python3 "$here/scripts/make_ape.py" "$out/sample.ape"

convert -size 200x200 gradient:'#32A770-#F59A23' -fill white -draw 'circle 100,100 100,40' -quality 85 "$out/cover.jpg"
convert -size 120x90 gradient:'#3366CC-#FFFFFF' -fill '#333333' -draw 'rectangle 20,20 60,70' "$out/cover.png"
ls -l "$out"
