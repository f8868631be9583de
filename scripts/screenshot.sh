#!/usr/bin/env bash
# Takes a picture of the program's window for the README: starts a private X server (Xvfb),
# runs the program in a scratch folder, grabs the window with its surroundings and stops.
#
#   scripts/screenshot.sh [PROGRAM [OUTPUT]]   (defaults: build/bin/tunerake, docs/tunerake.png)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/xvfb.sh
program=$(realpath "${1:-build/bin/tunerake}")
output=${2:-docs/tunerake.png}

# ImageMagick's own tools, not a stand-in that may come first on the path.
import=/usr/bin/import
convert=/usr/bin/convert

scratch=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

start_xvfb "$scratch"
export QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=0 XDG_RUNTIME_DIR=$scratch

(cd "$scratch" && exec "$program") &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tunerake' | head -n 1)
sleep 1 # let the first paint finish

# The client area is 341x264 at 128,126 (no window manager, so no frame); keep a margin.
"$import" -window root "$scratch/screen.png"
eval "$(xdotool getwindowgeometry --shell "$window")"
margin=8
mkdir -p "$(dirname "$output")"
"$convert" "$scratch/screen.png" \
    -crop "$((WIDTH + 2 * margin))x$((HEIGHT + 2 * margin))+$((X - margin))+$((Y - margin))" \
    +repage -strip "$output"
echo "wrote $output"
