#!/bin/sh
# Runs a test binary as user nobody, so checks that root would pass (write access) can fail.
# Usage: run_as_nobody.sh <binary> [args...]
# Only root can switch users; anyone else gets a skip, exit status 77 (the tests' SKIP_RETURN_CODE).
set -eu

if [ "$#" -lt 1 ]; then
    echo "usage: $0 <binary> [args...]" >&2
    exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: not root"
    exit 77
fi

binary=$1
shift
nobody_uid=65534
nobody_gid=65534

# The build folder may not be reachable by nobody: run a copy from a folder of its own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
chmod 755 "$work"
cp "$binary" "$work/"
copy="$work/$(basename "$binary")"
chmod 755 "$copy"
# And the shared libraries beside it (our MP3 library), which it may be linked against.
for library in "$(dirname "$binary")"/*.so*; do
    if [ -e "$library" ]; then
        cp "$library" "$work/"
        chmod 755 "$work/$(basename "$library")"
    fi
done
mkdir "$work/home" "$work/runtime"
chown "$nobody_uid:$nobody_gid" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"

cd "$work/home"
status=0
setpriv --reuid="$nobody_uid" --regid="$nobody_gid" --clear-groups \
    env HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/home" LD_LIBRARY_PATH="$work" \
    "$copy" "$@" || status=$?
exit "$status"
