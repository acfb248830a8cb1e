#!/usr/bin/env python3
"""Checks the tag layer against an independent reader and writer, mutagen.

Usage: check_mutagen.py SONNARY_TAGS FIXTURES_DIR

1. sonnary-tags writes the fifteen fields of the editor form and a cover into copies of the
   fixtures; mutagen must find each one where other software looks for it (frame IDs and the
   chosen ID3v2 version, Xiph field names, APE items, ASF attributes, MP4 atoms, the cover's
   format and picture type).
2. mutagen tags copies of the fixtures; "sonnary-tags read" must report every field.
3. Keys other software uses besides ours (alternative names, separate totals, the ASF
   content description, a WAV file's RIFF INFO chunk) read right, and a save through
   sonnary-tags writes them back where they were read from.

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
    import mutagen.wave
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
                        ("COPYRIGHT", "copyright"), ("COMPOSER", "composer"), ("PUBLISHER", "publisher"),
                        ("GROUPING", "grouping"), ("RELEASETIME", "releaseDate"), ("LYRICS", "lyrics")]:
        check(label + " " + field, comment.get(field), [FIELDS[name]])
    # PERFORMER is the performing artist, not the composer.
    check(label + " no PERFORMER", comment.get("PERFORMER"), None)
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
    # The standard form: a file name, a NUL, then the picture.
    name, _, data = bytes(cover.value).partition(b"\0") if cover else (b"", b"", b"")
    check("ape cover name", name, b"cover.jpg")
    check("ape cover picture", data == COVER_JPG, True)

    for suffix in ("wma", "asf"):
        path = copy(tmp, "sample." + suffix, "ours." + suffix)
        write_with_tool(path)
        tags = asf.ASF(path).tags
        # The copyright goes to the content description, where other software reads it.
        for key, name in [("WM/AlbumArtist", "albumArtist"), ("WM/PartOfSet", "disc"), ("Copyright", "copyright"),
                          ("WM/Composer", "composer"), ("WM/Publisher", "publisher"),
                          ("WM/ContentGroupDescription", "grouping"), ("WM/OriginalReleaseYear", "releaseDate"),
                          ("WM/Lyrics", "lyrics")]:
            check(suffix + " " + key, [str(v) for v in tags.get(key, [])], [FIELDS[name]])
        check(suffix + " no WM/Copyright", tags.get("WM/Copyright"), None)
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
            "DISCNUMBER": "disc", "COPYRIGHT": "copyright", "COMPOSER": "composer", "PUBLISHER": "publisher",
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
    tags["Cover Art (Front)"] = apev2.APEValue(b"front.jpg\0" + COVER_JPG, apev2.BINARY)
    tags.save(path)
    expect_read("mutagen ape", path, all_fields(), jpg)

    path = copy(tmp, "sample.wma", "theirs.wma")
    w = asf.ASF(path)
    for key, name in [("Title", "title"), ("Author", "artist"), ("WM/AlbumTitle", "album"), ("WM/Year", "year"),
                      ("WM/Genre", "genre"), ("Description", "comment"), ("WM/AlbumArtist", "albumArtist"),
                      ("WM/PartOfSet", "disc"), ("Copyright", "copyright"), ("WM/Composer", "composer"),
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


# --- other software's keys ----------------------------------------------------------------

def tag_with_mutagen(path, kind, values):
    """Stores values under exactly the given keys with mutagen."""
    if kind == "xiph":
        f = flac.FLAC(path) if path.endswith(".flac") else oggvorbis.OggVorbis(path)
        if f.tags is None:
            f.add_tags()
        for key, value in values.items():
            f.tags[key] = value
        f.save()
    elif kind == "ape":
        tags = apev2.APEv2()
        for key, value in values.items():
            tags[key] = value
        tags.save(path)
    elif kind == "id3":
        f = aiff.AIFF(path) if path.endswith(".aiff") else None
        tags = id3.ID3() if f is None else (f.tags if f.tags is not None else (f.add_tags() or f.tags))
        for key, value in values.items():
            if key.startswith("TXXX:"):
                tags.add(id3.TXXX(encoding=3, desc=key[5:], text=value))
            else:
                tags.add(getattr(id3, key)(encoding=3, text=value))
        if f is None:
            tags.save(path)
        else:
            f.save()
    elif kind == "mp4":
        m = mp4.MP4(path)
        for key, value in values.items():
            m.tags[key] = [mp4.MP4FreeForm(value.encode("utf-8"))] if key.startswith("----") else [value]
        m.save()
    elif kind == "asf":
        w = asf.ASF(path)
        for key, value in values.items():
            w.tags[key] = [value]
        w.save()


# (label, fixture, how mutagen writes, what it writes, what sonnary-tags must read)
ALTERNATIVE_KEYS = [
    ("flac ALBUM ARTIST", "sample.flac", "xiph", {"ALBUM ARTIST": "Spaced"}, {"albumArtist": "Spaced"}),
    ("ogg ALBUM ARTIST", "sample.ogg", "xiph", {"ALBUM ARTIST": "Spaced"}, {"albumArtist": "Spaced"}),
    ("ape Album Artist", "sample.ape", "ape", {"Album Artist": "Spaced"}, {"albumArtist": "Spaced"}),
    ("flac UNSYNCEDLYRICS", "sample.flac", "xiph", {"UNSYNCEDLYRICS": "La la"}, {"lyrics": "La la"}),
    ("ape UNSYNCEDLYRICS", "sample.ape", "ape", {"UNSYNCEDLYRICS": "La la"}, {"lyrics": "La la"}),
    ("ogg ORGANIZATION", "sample.ogg", "xiph", {"ORGANIZATION": "Org"}, {"publisher": "Org"}),
    ("flac LABEL", "sample.flac", "xiph", {"LABEL": "Lab"}, {"publisher": "Lab"}),
    ("ape PUBLISHER", "sample.ape", "ape", {"Publisher": "Pub"}, {"publisher": "Pub"}),
    ("mp3 TXXX:GROUPING", "sample.mp3", "id3", {"TXXX:GROUPING": "Grp"}, {"grouping": "Grp"}),
    ("mp3 GRP1", "sample.mp3", "id3", {"GRP1": "Grp1"}, {"grouping": "Grp1"}),
    ("aiff GRP1", "sample.aiff", "id3", {"GRP1": "Grp1"}, {"grouping": "Grp1"}),
    ("m4a freeform LABEL", "sample.m4a", "mp4", {"----:com.apple.iTunes:LABEL": "Lab"}, {"publisher": "Lab"}),
    ("m4r freeform PUBLISHER", "sample.m4r", "mp4", {"----:com.apple.iTunes:PUBLISHER": "Pub"}, {"publisher": "Pub"}),
    ("wma Copyright", "sample.wma", "asf", {"Copyright": "(c) CD"}, {"copyright": "(c) CD"}),
    ("asf WM/Copyright", "sample.asf", "asf", {"WM/Copyright": "(c) attr"}, {"copyright": "(c) attr"}),
    ("flac COMPOSER over PERFORMER", "sample.flac", "xiph", {"COMPOSER": "Comp", "PERFORMER": "Perf"},
     {"composer": "Comp"}),
    # Files written by earlier versions keep the composer in PERFORMER.
    ("ogg PERFORMER alone", "sample.ogg", "xiph", {"PERFORMER": "Old"}, {"composer": "Old"}),
    ("flac TRACKTOTAL", "sample.flac", "xiph", {"TRACKNUMBER": "3", "TRACKTOTAL": "12"}, {"track": "3/12"}),
    ("ogg TOTALTRACKS", "sample.ogg", "xiph", {"TRACKNUMBER": "3", "TOTALTRACKS": "12"}, {"track": "3/12"}),
    ("flac DISCTOTAL", "sample.flac", "xiph", {"DISCNUMBER": "1", "DISCTOTAL": "2"}, {"disc": "1/2"}),
    ("ogg TOTALDISCS", "sample.ogg", "xiph", {"DISCNUMBER": "1", "TOTALDISCS": "2"}, {"disc": "1/2"}),
    ("ape TRACKTOTAL", "sample.ape", "ape", {"Track": "3", "TRACKTOTAL": "12"}, {"track": "3/12"}),
    ("ape DISCTOTAL", "sample.ape", "ape", {"Disc": "1", "DISCTOTAL": "2"}, {"disc": "1/2"}),
    ("flac total in the number", "sample.flac", "xiph", {"TRACKNUMBER": "3/12", "TRACKTOTAL": "12"},
     {"track": "3/12"}),
]

# (label, fixture, how mutagen writes, what it writes, what sonnary-tags sets, what mutagen must
# then find: key -> values, None for absent)
WRITE_BACK = [
    ("flac track total kept apart", "sample.flac", "xiph", {"TRACKNUMBER": "3", "TRACKTOTAL": "12"}, {"track": "4/13"},
     {"TRACKNUMBER": ["4"], "TRACKTOTAL": ["13"]}),
    ("ogg disc total kept apart", "sample.ogg", "xiph", {"DISCNUMBER": "1", "TOTALDISCS": "2"}, {"disc": "2/3"},
     {"DISCNUMBER": ["2"], "TOTALDISCS": ["3"], "DISCTOTAL": None}),
    ("ogg total dropped", "sample.ogg", "xiph", {"TRACKNUMBER": "3", "TRACKTOTAL": "12"}, {"track": "5"},
     {"TRACKNUMBER": ["5"], "TRACKTOTAL": None}),
    ("ape track total kept apart", "sample.ape", "ape", {"Track": "3", "TRACKTOTAL": "12"}, {"track": "4/13"},
     {"Track": ["4"], "TRACKTOTAL": ["13"]}),
    ("flac composer leaves PERFORMER", "sample.flac", "xiph", {"COMPOSER": "Comp", "PERFORMER": "Perf"},
     {"composer": "New"}, {"COMPOSER": ["New"], "PERFORMER": ["Perf"]}),
    ("ogg composer over old PERFORMER", "sample.ogg", "xiph", {"PERFORMER": "Old"}, {"composer": "New"},
     {"COMPOSER": ["New"], "PERFORMER": ["Old"]}),
    ("flac synonym in step", "sample.flac", "xiph", {"ALBUM ARTIST": "Old"}, {"albumArtist": "New"},
     {"ALBUMARTIST": ["New"], "ALBUM ARTIST": ["New"]}),
    ("wma old WM/Copyright in step", "sample.wma", "asf", {"WM/Copyright": "Old"}, {"copyright": "New"},
     {"Copyright": ["New"], "WM/Copyright": ["New"]}),
    ("mp3 GRP1 in step", "sample.mp3", "id3", {"GRP1": "Old"}, {"grouping": "New"},
     {"TIT1": ["New"], "GRP1": ["New"]}),
    ("m4a freeform LABEL in step", "sample.m4a", "mp4", {"----:com.apple.iTunes:LABEL": "Old"}, {"publisher": "New"},
     {"labl": ["New"], "----:com.apple.iTunes:LABEL": ["New"]}),
    # Clearing clears the field under every key it was read from.
    ("flac clear every key", "sample.flac", "xiph", {"ALBUMARTIST": "A", "ALBUM ARTIST": "A"}, {"albumArtist": ""},
     {"ALBUMARTIST": None, "ALBUM ARTIST": None}),
    ("ogg clear track and total", "sample.ogg", "xiph", {"TRACKNUMBER": "3", "TRACKTOTAL": "12"}, {"track": ""},
     {"TRACKNUMBER": None, "TRACKTOTAL": None}),
    ("ogg clear old composer", "sample.ogg", "xiph", {"PERFORMER": "Old"}, {"composer": ""},
     {"COMPOSER": None, "PERFORMER": None}),
    ("wma clear copyright", "sample.wma", "asf", {"Copyright": "C", "WM/Copyright": "C"}, {"copyright": ""},
     {"Copyright": None, "WM/Copyright": None}),
    ("mp3 clear grouping", "sample.mp3", "id3", {"TXXX:GROUPING": "G", "GRP1": "G"}, {"grouping": ""},
     {"TXXX:GROUPING": None, "GRP1": None}),
]


def mutagen_values(path, kind):
    """key -> list of text values, as mutagen reads the file."""
    if kind == "xiph":
        f = flac.FLAC(path) if path.endswith(".flac") else oggvorbis.OggVorbis(path)
        return {k.upper(): v for k, v in (f.tags.as_dict() if f.tags is not None else {}).items()}
    if kind == "ape":
        tags = apev2.APEv2(path)
        return {k.upper(): list(v) for k, v in tags.items() if v.kind == apev2.TEXT}
    if kind == "id3":
        tags = id3.ID3(path)
        result = {}
        for frame in tags.values():
            key = "TXXX:" + frame.desc if frame.FrameID == "TXXX" else frame.FrameID
            if hasattr(frame, "text"):
                result[key] = [str(t) for t in frame.text]
        return result
    if kind == "mp4":
        tags = mp4.MP4(path).tags
        return {k: [bytes(v).decode("utf-8") if isinstance(v, mp4.MP4FreeForm) else str(v) for v in vs]
                for k, vs in tags.items()}
    tags = asf.ASF(path).tags
    return {k: [str(v) for v in vs] for k, vs in tags.items()}


def other_keys(tmp):
    for n, (label, fixture, kind, stored, expected) in enumerate(ALTERNATIVE_KEYS):
        path = copy(tmp, fixture, "alt%d-%s" % (n, fixture))
        tag_with_mutagen(path, kind, stored)
        expect_read(label, path, expected, None, *(["--flac-tag", "xiph"] if fixture.endswith(".flac") else []))

    for n, (label, fixture, kind, stored, sets, found) in enumerate(WRITE_BACK):
        path = copy(tmp, fixture, "back%d-%s" % (n, fixture))
        tag_with_mutagen(path, kind, stored)
        args = ["write", "--flac-tag", "xiph"]
        for name, value in sets.items():
            args += ["--set", "%s=%s" % (name, value)]
        result = tool(*(args + [path]))
        check(label + " exit status (%s)" % result.stderr.strip(), result.returncode, 0)
        values = mutagen_values(path, kind)
        for key, expected in found.items():
            lookup = key if kind in ("mp4", "asf", "id3") else key.upper()
            value = values.get(lookup)
            # ASF keeps a cleared text as an empty string.
            check(label + " " + key, None if value == [""] else value, expected)
        expect_read(label + " reads back", path, sets, None)

    # A WAV file tagged elsewhere with a RIFF INFO chunk alone.
    path = copy(tmp, "sample.wav", "info-only.wav")
    add_riff_info(path, [("INAM", "Info title"), ("IART", "Info artist"), ("IPRD", "Info album"),
                         ("IGNR", "Info genre"), ("ICMT", "Info comment"), ("IMUS", "Info composer")])
    expect_read("wav INFO alone", path, {"title": "Info title", "artist": "Info artist", "album": "Info album",
                                         "genre": "Info genre", "comment": "Info comment",
                                         "composer": "Info composer"}, None)
    result = tool("write", "--set", "title=New title", path)
    check("wav INFO save exit status (%s)" % result.stderr.strip(), result.returncode, 0)
    info = riff_info(path)
    check("wav INFO title follows the save", info.get("INAM"), "New title")
    check("wav INFO artist untouched", info.get("IART"), "Info artist")
    check("wav ID3v2 title", text_of(mutagen.wave.WAVE(path).tags.get("TIT2")), "New title")
    expect_read("wav INFO after save", path, {"title": "New title", "artist": "Info artist"}, None)

    # A WAV file whose extended fields sit in its ID3v2 chunk (as mutagen writes them).
    path = copy(tmp, "sample.wav", "id3-only.wav")
    w = mutagen.wave.WAVE(path)
    w.add_tags()
    for frame in (id3.TCOM(encoding=3, text="Id3 composer"), id3.TPE2(encoding=3, text="Id3 album artist"),
                  id3.TCOP(encoding=3, text="Id3 copyright"), id3.TPOS(encoding=3, text="2/3"),
                  id3.TIT1(encoding=3, text="Id3 grouping"), id3.TPUB(encoding=3, text="Id3 publisher"),
                  id3.USLT(encoding=3, lang="eng", desc="", text="Id3 lyrics")):
        w.tags.add(frame)
    w.save()
    expect_read("wav ID3v2 extended", path, {"composer": "Id3 composer", "albumArtist": "Id3 album artist",
                                             "copyright": "Id3 copyright", "disc": "2/3", "grouping": "Id3 grouping",
                                             "publisher": "Id3 publisher", "lyrics": "Id3 lyrics"}, None)

    # An APE cover as earlier versions wrote it: the raw image bytes.
    path = copy(tmp, "sample.ape", "raw-cover.ape")
    tags = apev2.APEv2()
    tags["Cover Art (Front)"] = apev2.APEValue(COVER_PNG, apev2.BINARY)
    tags.save(path)
    expect_read("ape raw cover", path, {}, (120, 90, len(COVER_PNG)))


def add_riff_info(path, fields):
    """Appends a LIST/INFO chunk holding fields to a WAV file, without any tag library."""
    body = b"INFO"
    for fid, text in fields:
        raw = text.encode("utf-8") + b"\0"
        body += fid.encode("latin-1") + struct.pack("<I", len(raw)) + raw + (b"\0" if len(raw) & 1 else b"")
    data = bytearray(open(path, "rb").read())
    data += b"LIST" + struct.pack("<I", len(body)) + body
    data[4:8] = struct.pack("<I", len(data) - 8)
    open(path, "wb").write(bytes(data))


def copy(tmp, fixture, name):
    path = os.path.join(tmp, name)
    shutil.copyfile(os.path.join(FIXTURES, fixture), path)
    os.chmod(path, 0o644)
    return path


def main():
    with tempfile.TemporaryDirectory() as tmp:
        ours_to_mutagen(tmp)
        mutagen_to_ours(tmp)
        other_keys(tmp)
    if failures:
        print("%d mismatches between sonnary-tags and mutagen %s:" % (len(failures), mutagen.version_string))
        for line in failures:
            print("  " + line)
        return 1
    print("sonnary-tags and mutagen %s agree on %d checks" % (mutagen.version_string, checks))
    return 0


if __name__ == "__main__":
    sys.exit(main())
