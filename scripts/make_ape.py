#!/usr/bin/env python3
"""Writes a minimal Monkey's Audio (.ape) file: a version 3.99 descriptor and header that
describe 3 seconds of 8 kHz mono 16-bit audio, a one-entry seek table and one frame of
payload. Tag readers only parse the descriptor and header, so this is enough for tag tests."""
import struct
import sys

SAMPLE_RATE = 8000
SECONDS = 3
BLOCKS = SAMPLE_RATE * SECONDS
FRAME_DATA = bytes((i * 37) & 0xFF for i in range(2048))

def main(path):
    descriptor_bytes = 52
    header_bytes = 24
    seek_table_bytes = 4
    descriptor = struct.pack(
        "<4sHHIIIIIII16s",
        b"MAC ", 3990, 0,
        descriptor_bytes, header_bytes, seek_table_bytes,
        0,                      # header data bytes (no WAV header stored)
        len(FRAME_DATA), 0,     # frame data bytes, high 32 bits
        0,                      # terminating data bytes
        b"\0" * 16)             # MD5 (not checked by readers)
    header = struct.pack(
        "<HHIIIHHI",
        2000,                   # compression level: normal
        0,                      # format flags
        73728,                  # blocks per frame
        BLOCKS,                 # final frame blocks
        1,                      # total frames
        16, 1, SAMPLE_RATE)
    seek_table = struct.pack("<I", descriptor_bytes + header_bytes + seek_table_bytes)
    with open(path, "wb") as f:
        f.write(descriptor + header + seek_table + FRAME_DATA)

if __name__ == "__main__":
    main(sys.argv[1])
