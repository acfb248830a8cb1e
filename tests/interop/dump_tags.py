#!/usr/bin/env python3
"""Prints every tag entry mutagen finds in a music file, one JSON object.

Usage: dump_tags.py FILE

Keys: ID3 frames by their hash key (frame ID, then description and language where the frame
has them, "USLT:verse:eng"), Vorbis comment fields upper-cased, MP4 atoms, APE items
upper-cased, ASF attributes; pictures under "pictures". Each value is mutagen's full
representation of the entry (encoding, language, every value), so two dumps of one file
differ exactly where an entry changed.

Exit status 0, 2 when mutagen cannot read the file, 77 when mutagen is not installed.
"""

import hashlib
import json
import sys

try:
    import mutagen
    from mutagen import apev2, asf, flac, id3, mp4
except ImportError:
    sys.exit(77)


def text(value):
    if isinstance(value, bytes):
        return "bytes:" + hashlib.sha1(value).hexdigest()
    return repr(value)


def main(path):
    try:
        f = mutagen.File(path)
    except Exception as error:  # mutagen raises many kinds for a file it cannot parse
        print(json.dumps({"error": str(error)}))
        return 2
    if f is None:
        return 2
    out = {}
    tags = f.tags
    if isinstance(tags, id3.ID3):
        out["ID3v2 version"] = repr(tags.version[:2])
        for frame in tags.values():
            key = frame.HashKey
            if isinstance(frame, id3.APIC):
                out[key] = "APIC %s %s %s" % (frame.mime, frame.type, hashlib.sha1(frame.data).hexdigest())
            else:
                out[key] = repr(frame)
    elif isinstance(tags, mp4.MP4Tags):
        for key, values in tags.items():
            if key == "covr":
                out[key] = [hashlib.sha1(bytes(v)).hexdigest() for v in values]
            elif isinstance(values, list):
                out[key] = [text(v) + ("/%r" % getattr(v, "dataformat", None)) for v in values]
            else:
                out[key] = repr(values)
    elif isinstance(tags, apev2.APEv2):
        for key, value in tags.items():
            kind = type(value).__name__
            out[key.upper()] = kind + ":" + (text(value.value) if kind == "APEBinaryValue" else repr(value.value))
    elif isinstance(tags, asf.ASFTags):
        for key, values in tags.as_dict().items():
            out[key] = [repr(v) if key != "WM/Picture" else text(v.value) for v in values]
    elif tags is not None:
        # Vorbis comments (FLAC, Ogg): every field with every value, in order.
        for key, value in tags:
            out.setdefault(key.upper(), []).append(value)
        out["vendor"] = getattr(tags, "vendor", None)
    if isinstance(f, flac.FLAC):
        out["pictures"] = [(p.type, p.mime, p.desc, hashlib.sha1(p.data).hexdigest()) for p in f.pictures]
    print(json.dumps(out, sort_keys=True, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
