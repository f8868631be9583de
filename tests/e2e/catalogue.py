"""The report the program should write, and its lines as written."""

import os

CRLF = b"\r\n"
HEADER_TAIL = [b"", b"Artist,Title,FileName,Comment,PathName", b""]
FAILURE_ROW = b" , , , , "
# The header block's length: the clock time is always eight characters.
HEADER_SIZE = len(b"Machine,Drive,Time\r\nDefault,c,00:00:00\r\n\r\n"
                  b"Artist,Title,FileName,Comment,PathName\r\n\r\n")


def csv_field(text):
    if any(c in text for c in ',"\r\n'):
        return '"' + text.replace('"', '""') + '"'
    return text


def row_text(artist, title, name, comment, path):
    fields = [artist, title, "(" + name + ")", comment, path]
    return ",".join(csv_field(f) for f in fields)


def success_row(artist, title, path, comment):
    """A row as the Linux build writes it: UTF-8, the path as it stands."""
    return row_text(artist, title, os.path.basename(path), comment, path).encode("utf-8")


def report_lines(data):
    """The report's lines without their CR LF; fails on a last line that lacks one."""
    if not data.endswith(CRLF):
        raise AssertionError("report does not end with CR LF: ...%r" % data[-80:])
    lines = data[: -len(CRLF)].split(CRLF)
    for i, line in enumerate(lines):
        if b"\r" in line or b"\n" in line:
            raise AssertionError("line %d holds a bare CR or LF: %r" % (i + 1, line))
    return lines


def check_header(test, lines):
    test.assertEqual(lines[0], b"Machine,Drive,Time")
    test.assertRegex(lines[1].decode(), r"^Default,c,\d\d:\d\d:\d\d$")
    test.assertEqual(lines[2:5], HEADER_TAIL)


def expected_rows(songs, path_of, encoding, errors="strict"):
    """The rows for songs, their paths made by path_of(parts), in the report's encoding."""
    return [
        FAILURE_ROW if s.artist is None
        else row_text(s.artist, s.title, s.parts[-1], s.comment, path_of(s.parts)).encode(
            encoding, errors)
        for s in songs
    ]
