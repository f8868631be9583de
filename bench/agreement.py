#!/usr/bin/python3
"""How far the catalogue's stream facts agree with another reader's: the duration, bit rate and
sample rate `tunerake-cli --format jsonl` gives for every MPEG file of a corpus, against what
python3-mutagen reads of the same file.

Usage: agreement.py PATH/TO/tunerake-cli CORPUS
Prints, for each fact, the files within 1% and the worst ones. Needs python3-mutagen.
"""

import json
import os
import subprocess
import sys

try:
    from mutagen.mp3 import MP3
except ImportError:
    sys.exit("agreement.py needs python3-mutagen (apt-get install python3-mutagen)")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().split("\n\n")[1])
    program, corpus = sys.argv[1:]
    out = subprocess.run([program, "-q", "--format", "jsonl", "-o", "-", corpus],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False).stdout
    rows = [json.loads(line) for line in out.decode("utf-8").split("\n")[:-1]]
    facts = {"duration": lambda i: i.length, "bitrate": lambda i: i.bitrate / 1000,
             "samplerate": lambda i: i.sample_rate}
    within = dict.fromkeys(facts, 0)
    worst = {fact: [] for fact in facts}
    compared = 0
    for row in rows:
        if row["status"] not in ("ok", "no-tag"):
            continue
        try:
            info = MP3(os.fsdecode(row["path"].encode("utf-8"))).info
        except Exception:  # what it cannot read is no comparison
            continue
        compared += 1
        for fact, theirs in facts.items():
            ours, other = float(row[fact]), float(theirs(info))
            gap = abs(ours - other) / other if other else (0.0 if ours == 0 else 1.0)
            within[fact] += gap <= 0.01
            worst[fact].append((gap, ours, other, row["path"]))
    print("%d rows, %d MPEG files compared" % (len(rows), compared))
    for fact in facts:
        print("%-10s within 1%%: %d of %d (%.2f%%)" % (fact, within[fact], compared,
                                                     100.0 * within[fact] / max(compared, 1)))
        for gap, ours, other, path in sorted(worst[fact], reverse=True)[:3]:
            if gap > 0.01:
                print("    %.1f%% apart: ours %g, theirs %g: %s" % (100 * gap, ours, other, path))


if __name__ == "__main__":
    main()
