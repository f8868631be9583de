"""The folder trees the end-to-end tests search, with the songs a walk finds in them in the
walk's order: subfolders from the last to the first, then the folder's own files in order."""

import os
from typing import NamedTuple, Optional

from mp3bytes import id3v1_tag, id3v2_tag, mp3, mpeg_frames, write_file


class Song(NamedTuple):
    parts: tuple  # the names from the tree's folder down to the file
    artist: Optional[str]  # None: the file has no tag, a row of blanks
    title: str = ""
    comment: str = ""


# Long enough that any folder it sits in is past the 260 characters of a Windows path.
LONG_PARTS = tuple("level-%d-%s" % (i, "x" * 60) for i in range(5))


def build_mixed_tree(tree):
    """Japanese names, tags in UTF-16 and in Shift-JIS, quoted fields, a name outside code page
    932, a link back up the tree, a hidden folder, a path past 260 characters; files that give
    no row. Returns the songs."""

    def song(parts, data, artist=None, title="", comment=""):
        write_file(os.path.join(tree, *parts), data)
        return Song(parts, artist, title, comment)

    def tagged(parts, title, artist, comment):
        return song(parts, mp3(title, artist, comment), artist, title, comment)

    songs = [
        song(("日本語", "古いタグ.mp3"), mpeg_frames() + id3v1_tag("東京の歌", "ｻﾞ･ﾊﾞﾝﾄﾞ", "懐メロ"),
             "ｻﾞ･ﾊﾞﾝﾄﾞ", "東京の歌", "懐メロ"),
        tagged(("日本語", "曲.mp3"), "題名", "歌手", "コメント"),
        tagged(("long",) + LONG_PARTS + ("far.mp3",), "Far", "Away", "deep path"),
        tagged(("Beta, with comma", "b,1.mp3"), 'Say "hi"', "Comma, Artist", "plain"),
        tagged(("alpha", "deep", "d1.mp3"), "Deep", "Diver", "down there"),
        tagged(("alpha", "a1.mp3"), "One", "Alpha", ""),
        # Names and tags outside code page 932, where a likeness must not stand in for "?".
        tagged(("Motörhead 한글.mp3",), "Ace of Spades", "Motörhead", "노래"),
        song(("notag.mp3",), mpeg_frames()),  # opens, has no tag: a row of blanks
        song(("sjis.mp3",), id3v2_tag("夜の街", "歌い手", "ﾃｽﾄです", shift_jis=True) + mpeg_frames(),
             "歌い手", "夜の街", "ﾃｽﾄです"),
        tagged(("top.MP3",), "Top", "Root", "last"),
    ]
    write_file(os.path.join(tree, "junk.mp3"), b"not audio at all\n" * 40)  # no row
    write_file(os.path.join(tree, "notes.txt"), mp3("Hidden", "No", "match"))
    write_file(os.path.join(tree, ".hidden", "h.mp3"), mp3("Hidden", "No", "walk"))
    # A walk that entered it would never end.
    os.symlink("..", os.path.join(tree, "alpha", "loop"))
    return songs


def build_wide_tree(tree, folders, per_folder=2):
    """Many small folders; returns the songs. Bare system calls: at 32,000 files, open() and
    makedirs() cost more than the writing itself."""
    frames = mpeg_frames()
    width = len(str(folders - 1))  # one width, so that the names sort as the numbers do
    os.makedirs(tree)
    songs = []
    for i in reversed(range(folders)):
        folder = "f%0*d" % (width, i)
        os.mkdir(os.path.join(tree, folder))
        for j in range(per_folder):
            name = "s%d.mp3" % j
            artist, title = "Artist %d" % i, "Title %d.%d" % (i, j)
            fd = os.open(os.path.join(tree, folder, name), os.O_WRONLY | os.O_CREAT | os.O_EXCL,
                         0o644)
            os.write(fd, id3v2_tag(title, artist, "c") + frames)
            os.close(fd)
            songs.append(Song((folder, name), artist, title, "c"))
    return songs


def build_full_list_tree(tree):
    """"z", walked first, and "a" with a song each; between them "m", with one file more than a
    list holds, where a search stops. Returns the song of "z", the one row written."""
    zed = Song(("z", "z.mp3"), "Z", "Zed", "c")
    write_file(os.path.join(tree, *zed.parts), mp3(zed.title, zed.artist, zed.comment))
    write_file(os.path.join(tree, "a", "a.mp3"), mp3("Ay", "A", "c"))
    # Empty, since nothing in them is ever read.
    full = os.path.join(tree, "m")
    os.mkdir(full)
    for i in range(32768):
        os.close(os.open(os.path.join(full, "%05d.mp3" % i), os.O_WRONLY | os.O_CREAT, 0o644))
    return zed
