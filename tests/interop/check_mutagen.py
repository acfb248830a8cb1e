#!/usr/bin/env python3
"""Checks the tag layer against an independent reader and writer, mutagen.

Usage: check_mutagen.py SONNARY_TAGS FIXTURES_DIR

1. sonnary-tags writes the fifteen fields of the editor form and a cover into copies of the
   fixtures; mutagen must find each one where other software looks for it (frame IDs and the
   chosen ID3v2 version, Xiph field names, APE items, ASF attributes, MP4 atoms, the cover's
   format and picture type).
2. mutagen tags copies of the fixtures; "sonnary-tags read" must report every field.

Exit status 0 on success, 1 on a mismatch, 77 (skipped) when mutagen is not installed.
"""

import base64
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

try:
    import mutagen
    from mutagen import aiff, apev2, asf, flac, id3, monkeysaudio, mp4, oggvorbis
except ImportError:
    print("skipped: python3-mutagen is not installed (scripts/deps.sh test installs it)")
    sys.exit(77)

TOOL = sys.argv[1]
FIXTURES = sys.argv[2]
COVER_JPG = open(os.path.join(FIXTURES, "cover.jpg"), "rb").read()
COVER_PNG = open(os.path.join(FIXTURES, "cover.png"), "rb").read()

FIELDS = {
    "title": "Tïtle 曲",
    "artist": "Ärtist",
    "album": "Album",
    "year": "2003",
    "genre": "Jazz",
    "comment": "A comment",
    "track": "7/9",
    "lyrics": "First line\nSecond lïne",
    "albumArtist": "Album Ärtist",
    "disc": "1/2",
    "copyright": "© 2003 Someone",
    "composer": "Cömposer",
    "publisher": "Label 社",
    "grouping": "Grouping",
    "releaseDate": "2003-04-05",
}

failures = []
checks = 0


def check(what, actual, expected):
    global checks
    checks += 1
    if actual != expected:
        failures.append("%s: got %r, expected %r" % (what, actual, expected))


def tool(*args):
    return subprocess.run([TOOL] + list(args), capture_output=True, text=True, timeout=120)


def write_with_tool(path, *options):
    args = ["write"] + list(options)
    for name, value in FIELDS.items():
        args += ["--set", "%s=%s" % (name, value)]
    args += ["--cover", os.path.join(FIXTURES, "cover.jpg"), path]
    result = tool(*args)
    # WAV files keep no cover and RIFF INFO no comment: the tool says so and exits 1.
    if path.endswith(".wav"):
        check(path + " exit status", result.returncode, 1)
    else:
        check(path + " exit status (%s)" % result.stderr.strip(), result.returncode, 0)


def read_with_tool(path, *options):
    result = tool("read", *options, path)
    check(path + " read exit status", result.returncode, 0)
    lines = result.stdout.splitlines()
    check(path + " read lines", len(lines), 1)
    return json.loads(lines[0]) if lines else {}


def text_of(frame):
    return str(frame) if frame is not None else None


# --- written by us, read by mutagen -------------------------------------------------------

def check_id3(label, tags, version):
    check(label + " ID3v2 version", tags.version[:2], (2, version))
    for frame_id, name in [("TIT2", "title"), ("TPE2", "albumArtist"), ("TPOS", "disc"), ("TCOP", "copyright"),
                           ("TCOM", "composer"), ("TPUB", "publisher"), ("TIT1", "grouping")]:
        check(label + " " + frame_id, text_of(tags.get(frame_id)), FIELDS[name])
    uslt = tags.getall("USLT")
    check(label + " USLT", uslt[0].text if uslt else None, FIELDS["lyrics"])
    if version == 4:
        check(label + " TDRL", text_of(tags.get("TDRL")), FIELDS["releaseDate"])
    else:
        # ID3v2.3 has no TDRL; the date is kept in a user text frame.
        check(label + " TXXX:RELEASETIME", text_of(tags.get("TXXX:RELEASETIME")), FIELDS["releaseDate"])
    apic = tags.getall("APIC")
    check(label + " APIC count", len(apic), 1)
    if apic:
        check(label + " APIC data", apic[0].data == COVER_JPG, True)
        check(label + " APIC mime", apic[0].mime, "image/jpeg")


def check_xiph(label, comment, pictures):
    for field, name in [("TITLE", "title"), ("ALBUMARTIST", "albumArtist"), ("DISCNUMBER", "disc"),
                        ("COPYRIGHT", "copyright"), ("PERFORMER", "composer"), ("PUBLISHER", "publisher"),
                        ("GROUPING", "grouping"), ("RELEASETIME", "releaseDate"), ("LYRICS", "lyrics")]:
        check(label + " " + field, comment.get(field), [FIELDS[name]])
    check(label + " picture count", len(pictures), 1)
    if pictures:
        check(label + " picture type", pictures[0].type, 3)
        check(label + " picture mime", pictures[0].mime, "image/jpeg")
        check(label + " picture data", pictures[0].data == COVER_JPG, True)
        check(label + " picture size", (pictures[0].width, pictures[0].height), (200, 200))


def ogg_pictures(tags):
    result = []
    for value in tags.get("METADATA_BLOCK_PICTURE", []):
        result.append(flac.Picture(base64.b64decode(value)))
    return result


def riff_info(path):
    """The fields of the LIST/INFO chunk of a WAV file, read without any tag library."""
    data = open(path, "rb").read()
    fields = {}
    offset = 12
    while offset + 8 <= len(data):
        chunk_id, size = data[offset:offset + 4], struct.unpack("<I", data[offset + 4:offset + 8])[0]
        body = data[offset + 8:offset + 8 + size]
        if chunk_id == b"LIST" and body[:4] == b"INFO":
            p = 4
            while p + 8 <= len(body):
                fid, fsize = body[p:p + 4], struct.unpack("<I", body[p + 4:p + 8])[0]
                fields[fid.decode("latin-1")] = body[p + 8:p + 8 + fsize].rstrip(b"\0").decode("utf-8")
                p += 8 + fsize + (fsize & 1)
        offset += 8 + size + (size & 1)
    return fields


def asf_picture(value):
    """Type, MIME type, description and data of a WM/Picture value."""
    kind = value[0]
    size = struct.unpack("<I", value[1:5])[0]
    p = 5
    strings = []
    for _ in range(2):
        end = p
        while value[end:end + 2] != b"\0\0":
            end += 2
        strings.append(value[p:end].decode("utf-16-le"))
        p = end + 2
    return kind, strings[0], strings[1], value[p:p + size]


def ours_to_mutagen(tmp):
    for version in (3, 4):
        path = copy(tmp, "sample.mp3", "ours-v%d.mp3" % version)
        write_with_tool(path, "--id3v2", str(version))
        check_id3("mp3 v%d" % version, id3.ID3(path), version)

    path = copy(tmp, "sample.aiff", "ours.aiff")
    write_with_tool(path, "--id3v2", "3")
    check_id3("aiff", aiff.AIFF(path).tags, 4)

    path = copy(tmp, "sample.flac", "ours-xiph.flac")
    write_with_tool(path, "--flac-tag", "xiph")
    f = flac.FLAC(path)
    check_xiph("flac xiph", f.tags, f.pictures)

    path = copy(tmp, "sample.flac", "ours-id3.flac")
    write_with_tool(path, "--flac-tag", "id3v2")
    tags = id3.ID3(path)
    for frame_id, name in [("TPE2", "albumArtist"), ("TPOS", "disc"), ("TCOP", "copyright"), ("TCOM", "composer"),
                           ("TPUB", "publisher"), ("TIT1", "grouping"), ("TDRL", "releaseDate")]:
        check("flac id3v2 " + frame_id, text_of(tags.get(frame_id)), FIELDS[name])
    f = flac.FLAC(path)
    check("flac id3v2 picture blocks", [(p.type, p.data == COVER_JPG) for p in f.pictures], [(3, True)])
    check("flac id3v2 has no xiph composer", (f.tags or {}).get("PERFORMER"), None)

    path = copy(tmp, "sample.ogg", "ours.ogg")
    write_with_tool(path)
    o = oggvorbis.OggVorbis(path)
    check_xiph("ogg", o.tags, ogg_pictures(o.tags))

    path = copy(tmp, "sample.ape", "ours.ape")
    write_with_tool(path)
    tags = monkeysaudio.MonkeysAudio(path).tags
    for key, name in [("ALBUMARTIST", "albumArtist"), ("DISC", "disc"), ("COPYRIGHT", "copyright"),
                      ("COMPOSER", "composer"), ("LABEL", "publisher"), ("GROUPING", "grouping"),
                      ("RELEASETIME", "releaseDate"), ("LYRICS", "lyrics")]:
        check("ape " + key, str(tags.get(key)), FIELDS[name])
    cover = tags.get("COVER ART (FRONT)")
    check("ape cover kind", cover.kind if cover else None, apev2.BINARY)
    check("ape cover is the raw image", bytes(cover.value) == COVER_JPG if cover else False, True)

    for suffix in ("wma", "asf"):
        path = copy(tmp, "sample." + suffix, "ours." + suffix)
        write_with_tool(path)
        tags = asf.ASF(path).tags
        for key, name in [("WM/AlbumArtist", "albumArtist"), ("WM/PartOfSet", "disc"), ("WM/Copyright", "copyright"),
                          ("WM/Composer", "composer"), ("WM/Publisher", "publisher"),
                          ("WM/ContentGroupDescription", "grouping"), ("WM/OriginalReleaseYear", "releaseDate"),
                          ("WM/Lyrics", "lyrics")]:
            check(suffix + " " + key, [str(v) for v in tags.get(key, [])], [FIELDS[name]])
        pictures = [asf_picture(bytes(v.value)) for v in tags.get("WM/Picture", [])]
        check(suffix + " WM/Picture", [(k, m, d, data == COVER_JPG) for k, m, d, data in pictures],
              [(3, "image/jpeg", "cover", True)])

    for suffix in ("m4a", "m4r"):
        path = copy(tmp, "sample." + suffix, "ours." + suffix)
        write_with_tool(path)
        tags = mp4.MP4(path).tags
        for atom, name in [("aART", "albumArtist"), ("cprt", "copyright"), ("\xa9wrt", "composer"),
                           ("labl", "publisher"), ("\xa9grp", "grouping"), ("relt", "releaseDate"),
                           ("\xa9lyr", "lyrics"), ("\xa9nam", "title")]:
            check(suffix + " " + repr(atom), tags.get(atom), [FIELDS[name]])
        check(suffix + " disk pair", tags.get("disk"), [(1, 2)])
        covers = tags.get("covr", [])
        check(suffix + " covr", [(c.imageformat, bytes(c) == COVER_JPG) for c in covers],
              [(mp4.MP4Cover.FORMAT_JPEG, True)])

    path = copy(tmp, "sample.wav", "ours.wav")
    write_with_tool(path)
    info = riff_info(path)
    for chunk, name in [("IMUS", "composer"), ("ICOP", "copyright"), ("ICRD", "releaseDate"), ("TPE2", "albumArtist"),
                        ("TPOS", "disc"), ("TPUB", "publisher"), ("TIT1", "grouping"), ("USLT", "lyrics"),
                        ("INAM", "title")]:
        check("wav INFO " + chunk, info.get(chunk), FIELDS[name])


# --- written by mutagen, read by us -------------------------------------------------------

def expect_read(label, path, expected, cover, *options):
    record = read_with_tool(path, *options)
    for name, value in expected.items():
        check(label + " " + name, record.get(name), value)
    if cover is not None:
        check(label + " cover", record.get("cover"),
              {"present": True, "width": cover[0], "height": cover[1], "bytes": cover[2]})


def all_fields():
    expected = dict(FIELDS)
    expected["year"] = int(FIELDS["year"])
    return expected


def mutagen_to_ours(tmp):
    jpg = (200, 200, len(COVER_JPG))
    for version in (3, 4):
        path = copy(tmp, "sample.mp3", "theirs-v%d.mp3" % version)
        tags = id3.ID3()
        tags.add(id3.TIT2(encoding=3, text=FIELDS["title"]))
        tags.add(id3.TPE1(encoding=3, text=FIELDS["artist"]))
        tags.add(id3.TALB(encoding=3, text=FIELDS["album"]))
        tags.add(id3.TDRC(encoding=3, text=FIELDS["year"]))
        tags.add(id3.TCON(encoding=3, text=FIELDS["genre"]))
        tags.add(id3.COMM(encoding=3, lang="eng", desc="", text=FIELDS["comment"]))
        tags.add(id3.TRCK(encoding=3, text=FIELDS["track"]))
        tags.add(id3.USLT(encoding=3, lang="eng", desc="", text=FIELDS["lyrics"]))
        tags.add(id3.TPE2(encoding=3, text=FIELDS["albumArtist"]))
        tags.add(id3.TPOS(encoding=3, text=FIELDS["disc"]))
        tags.add(id3.TCOP(encoding=3, text=FIELDS["copyright"]))
        tags.add(id3.TCOM(encoding=3, text=FIELDS["composer"]))
        tags.add(id3.TPUB(encoding=3, text=FIELDS["publisher"]))
        tags.add(id3.TIT1(encoding=3, text=FIELDS["grouping"]))
        tags.add(id3.TDRL(encoding=3, text=FIELDS["releaseDate"]))
        tags.add(id3.APIC(encoding=3, mime="image/jpeg", type=3, desc="", data=COVER_JPG))
        if version == 3:
            # mutagen drops TDRL from 2.3 tags too; the user text frame carries the date.
            tags.add(id3.TXXX(encoding=1, desc="RELEASETIME", text=FIELDS["releaseDate"]))
        tags.save(path, v2_version=version)
        expect_read("mutagen mp3 v%d" % version, path, all_fields(), jpg)

    path = copy(tmp, "sample.aiff", "theirs.aiff")
    a = aiff.AIFF(path)
    if a.tags is None:
        a.add_tags()
    a.tags.add(id3.TIT2(encoding=3, text=FIELDS["title"]))
    a.tags.add(id3.TCOM(encoding=3, text=FIELDS["composer"]))
    a.tags.add(id3.TPOS(encoding=3, text=FIELDS["disc"]))
    a.tags.add(id3.APIC(encoding=3, mime="image/png", type=3, desc="", data=COVER_PNG))
    a.save()
    expect_read("mutagen aiff", path, {"title": FIELDS["title"], "composer": FIELDS["composer"], "disc": FIELDS["disc"]},
                (120, 90, len(COVER_PNG)))

    xiph = {"TITLE": "title", "ARTIST": "artist", "ALBUM": "album", "DATE": "year", "GENRE": "genre",
            "COMMENT": "comment", "TRACKNUMBER": "track", "LYRICS": "lyrics", "ALBUMARTIST": "albumArtist",
            "DISCNUMBER": "disc", "COPYRIGHT": "copyright", "PERFORMER": "composer", "PUBLISHER": "publisher",
            "GROUPING": "grouping", "RELEASETIME": "releaseDate"}
    picture = flac.Picture()
    picture.type = 3
    picture.mime = "image/jpeg"
    picture.width, picture.height, picture.depth = 200, 200, 24
    picture.data = COVER_JPG

    path = copy(tmp, "sample.flac", "theirs.flac")
    f = flac.FLAC(path)
    if f.tags is None:
        f.add_tags()
    for key, name in xiph.items():
        f.tags[key] = FIELDS[name]
    f.add_picture(picture)
    f.save()
    expect_read("mutagen flac", path, all_fields(), jpg, "--flac-tag", "xiph")

    path = copy(tmp, "sample.ogg", "theirs.ogg")
    o = oggvorbis.OggVorbis(path)
    for key, name in xiph.items():
        o.tags[key] = FIELDS[name]
    o.tags["METADATA_BLOCK_PICTURE"] = [base64.b64encode(picture.write()).decode("ascii")]
    o.save()
    expect_read("mutagen ogg", path, all_fields(), jpg)

    path = copy(tmp, "sample.ape", "theirs.ape")
    tags = apev2.APEv2()
    for key, name in [("Title", "title"), ("Artist", "artist"), ("Album", "album"), ("Year", "year"),
                      ("Genre", "genre"), ("Comment", "comment"), ("Track", "track"), ("ALBUMARTIST", "albumArtist"),
                      ("DISC", "disc"), ("COPYRIGHT", "copyright"), ("COMPOSER", "composer"), ("LABEL", "publisher"),
                      ("GROUPING", "grouping"), ("RELEASETIME", "releaseDate"), ("LYRICS", "lyrics")]:
        tags[key] = FIELDS[name]
    tags["COVER ART (FRONT)"] = apev2.APEValue(COVER_JPG, apev2.BINARY)
    tags.save(path)
    expect_read("mutagen ape", path, all_fields(), jpg)

    path = copy(tmp, "sample.wma", "theirs.wma")
    w = asf.ASF(path)
    for key, name in [("Title", "title"), ("Author", "artist"), ("WM/AlbumTitle", "album"), ("WM/Year", "year"),
                      ("WM/Genre", "genre"), ("Description", "comment"), ("WM/AlbumArtist", "albumArtist"),
                      ("WM/PartOfSet", "disc"), ("WM/Copyright", "copyright"), ("WM/Composer", "composer"),
                      ("WM/Publisher", "publisher"), ("WM/ContentGroupDescription", "grouping"),
                      ("WM/OriginalReleaseYear", "releaseDate"), ("WM/Lyrics", "lyrics")]:
        w.tags[key] = [FIELDS[name]]
    w.tags["WM/TrackNumber"] = [asf.ASFDWordAttribute(7)]
    mime = "image/jpeg".encode("utf-16-le") + b"\0\0"
    value = struct.pack("<BI", 3, len(COVER_JPG)) + mime + b"\0\0" + COVER_JPG
    w.tags["WM/Picture"] = [asf.ASFByteArrayAttribute(value)]
    w.save()
    expected = all_fields()
    expected["track"] = "7"
    expect_read("mutagen wma", path, expected, jpg)

    path = copy(tmp, "sample.m4a", "theirs.m4a")
    m = mp4.MP4(path)
    for atom, name in [("\xa9nam", "title"), ("\xa9ART", "artist"), ("\xa9alb", "album"), ("\xa9day", "year"),
                       ("\xa9gen", "genre"), ("\xa9cmt", "comment"), ("\xa9lyr", "lyrics"), ("aART", "albumArtist"),
                       ("cprt", "copyright"), ("\xa9wrt", "composer"), ("\xa9grp", "grouping")]:
        m.tags[atom] = [FIELDS[name]]
    m.tags["trkn"] = [(7, 9)]
    m.tags["disk"] = [(1, 2)]
    m.tags["covr"] = [mp4.MP4Cover(COVER_PNG, imageformat=mp4.MP4Cover.FORMAT_PNG)]
    m.save()
    expected = all_fields()
    del expected["publisher"], expected["releaseDate"]
    expect_read("mutagen m4a", path, expected, (120, 90, len(COVER_PNG)))


def copy(tmp, fixture, name):
    path = os.path.join(tmp, name)
    shutil.copyfile(os.path.join(FIXTURES, fixture), path)
    os.chmod(path, 0o644)
    return path


def main():
    with tempfile.TemporaryDirectory() as tmp:
        ours_to_mutagen(tmp)
        mutagen_to_ours(tmp)
    if failures:
        print("%d mismatches between sonnary-tags and mutagen %s:" % (len(failures), mutagen.version_string))
        for line in failures:
            print("  " + line)
        return 1
    print("sonnary-tags and mutagen %s agree on %d checks" % (mutagen.version_string, checks))
    return 0


if __name__ == "__main__":
    sys.exit(main())
