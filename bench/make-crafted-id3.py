#!/usr/bin/env python3
"""Writes MP3 files crafted against the pre-open ID3v2 check.

  make-crafted-id3.py KIND SIZE OUT

KIND
  nested  A small real tag, then SIZE bytes of 20-byte PRIV frames whose data is itself an
          ID3v2.4 tag header claiming to reach the end of the file, so every frame header is
          also the first frame of another tag; then MPEG audio. A check that walks every "ID3"
          it finds walks the rest of the file once per frame. TagLib reads the first tag only.
  onetag  One ID3v2.4 tag of SIZE bytes made of the smallest frames there are (11 bytes):
          the most frames one tag can hold; then MPEG audio.

SIZE is a byte count with an optional K or M suffix (1024-based). The audio is 200 frames of
silent MPEG-1 layer III (128 kbit/s, 44.1 kHz), enough for TagLib to find the stream.
"""
import sys


def syncsafe(value):
    return bytes((value >> shift) & 0x7F for shift in (21, 14, 7, 0))


def audio(frames=200):
    # Header FF FB 90 00: MPEG-1 layer III, 128 kbit/s, 44,100 Hz, no padding: 417 bytes.
    frame = b"\xff\xfb\x90\x00" + bytes(417 - 4)
    return frame * frames


def tag(body):
    return b"ID3\x04\x00\x00" + syncsafe(len(body)) + body


def text_frame(frame_id, text):
    data = b"\x03" + text.encode("utf-8")
    return frame_id + syncsafe(len(data)) + b"\x00\x00" + data


def nested(size):
    head = tag(text_frame(b"TIT2", "crafted"))
    unit = b"PRIV" + syncsafe(10) + b"\x00\x00" + b"ID3\x04\x00\x00" + b"\x7f\x7f\x7f\x7f"
    return head + unit * (size // len(unit)) + audio()


def onetag(size):
    unit = b"PRIV" + syncsafe(1) + b"\x00\x00" + b"x"
    body = text_frame(b"TIT2", "crafted") + unit * (max(0, size - 10) // len(unit))
    return tag(body) + audio()


def parse_size(text):
    factor = {"K": 1024, "M": 1024 * 1024}.get(text[-1:].upper(), 1)
    return int(text[:-1] if factor > 1 else text) * factor


def main(argv):
    kinds = {"nested": nested, "onetag": onetag}
    if len(argv) != 4 or argv[1] not in kinds:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[3], "wb") as out:
        out.write(kinds[argv[1]](parse_size(argv[2])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
