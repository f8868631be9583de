"""MP3 files for the end-to-end tests, built byte by byte: MPEG frames and ID3 tags."""

import os
import struct


def mpeg_frames(count=4):
    # MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, no padding: 417 bytes a frame.
    return (b"\xff\xfb\x90\x00" + bytes(413)) * count


def utf16(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


def id3v2_frame(frame_id, body):
    return frame_id.encode("ascii") + struct.pack(">I", len(body)) + b"\x00\x00" + body


def id3v2_tag(title=None, artist=None, comment=None, shift_jis=False):
    """An ID3v2.3 tag with UTF-16 texts, so any character can be put in; or, shift_jis, with
    the Shift-JIS bytes Japanese taggers wrote under the encoding byte of ISO-8859-1."""
    if shift_jis:
        encoding, encode, terminator = b"\x00", lambda value: value.encode("cp932"), b"\x00"
    else:
        encoding, encode, terminator = b"\x01", utf16, b"\x00\x00"
    frames = b""
    if title is not None:
        frames += id3v2_frame("TIT2", encoding + encode(title))
    if artist is not None:
        frames += id3v2_frame("TPE1", encoding + encode(artist))
    if comment is not None:
        # empty description: the only kind of COMM that counts as the comment
        description = encode("") + terminator
        frames += id3v2_frame("COMM", encoding + b"eng" + description + encode(comment))
    size = len(frames)
    syncsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    return b"ID3\x03\x00\x00" + syncsafe + frames


def id3v1_tag(title, artist, comment):
    """An ID3v1 tag at a file's end, its texts in Shift-JIS."""

    def field(text, size):
        data = text.encode("cp932")
        assert len(data) <= size, text
        return data + bytes(size - len(data))

    return (b"TAG" + field(title, 30) + field(artist, 30) + bytes(30) + b"2000"
            + field(comment, 30) + b"\xff")


def mp3(title, artist, comment):
    return id3v2_tag(title, artist, comment) + mpeg_frames()


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
