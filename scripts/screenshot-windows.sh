#!/usr/bin/env bash
# Takes pictures of the Windows program's window under Wine for the README, at 100% (96 dpi) and
# 150% (144 dpi), each after a small search: starts a private X server (Xvfb), runs the program
# in a Wine prefix of its own in the Japanese locale, searches a folder of three songs, grabs the
# window with its surroundings and stops.
#
#   scripts/screenshot-windows.sh [PROGRAM [OUTPUT_FOLDER]]
#   (defaults: build-win64/bin/tunerake.exe, docs; writes windows-100.png and windows-150.png)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/xvfb.sh
program=$(realpath "${1:-build-win64/bin/tunerake.exe}")
output=${2:-docs}
# Beside the program's build, apart from the tests' prefix, whose DPI stays at 96.
prefix=$(dirname "$(dirname "$program")")/wine-screenshot
wine_run=$PWD/cmake/wine-run.sh

# ImageMagick's own tools, not a stand-in that may come first on the path.
import=/usr/bin/import
convert=/usr/bin/convert

scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    wait 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

"$wine_run" "$prefix" cmd /c exit
# The songs, with Japanese tags, in a folder the directory list reaches by typing its first
# letter.
python3 - "$prefix/drive_c/music" <<'EOF'
import os, sys
sys.path.insert(0, os.path.join("tests", "e2e"))
from mp3bytes import mp3, write_file
for name, title, artist, comment in [("01.mp3", "春の歌", "歌手", "コメント"),
                                     ("02.mp3", "夏の歌", "歌手", ""),
                                     ("03.mp3", "秋の歌", "Tunerake Band", "live")]:
    write_file(os.path.join(sys.argv[1], "アルバム", name), mp3(title, artist, comment))
EOF

start_xvfb "$scratch"

mkdir -p "$output"
for scale in 100 150; do
    # Wine's own DPI setting, read when its session starts.
    WINEPREFIX=$prefix wineserver -w
    "$wine_run" "$prefix" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
        /d $((96 * scale / 100)) /f >/dev/null
    WINEPREFIX=$prefix wineserver -w
    (cd "$scratch" && exec "$wine_run" "$prefix" "$program") &
    app_pid=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tunerake' | head -n 1)
    xdotool windowfocus --sync "$window"
    sleep 2
    # To the directory list, open c:\music, then search it.
    xdotool key --delay 100 Tab Tab Tab m Return
    sleep 3
    xdotool key Return
    sleep 5
    "$import" -window root "$scratch/screen.png"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    margin=8
    "$convert" "$scratch/screen.png" \
        -crop "$((WIDTH + 2 * margin))x$((HEIGHT + 2 * margin))+$((X - margin))+$((Y - margin))" \
        +repage -strip "$output/windows-$scale.png"
    echo "wrote $output/windows-$scale.png (${WIDTH}x${HEIGHT})"
    xdotool key alt+x
    wait "$app_pid"
done
