#!/usr/bin/env bash
# wine-run.sh PREFIX PROGRAM [ARGUMENTS]: runs a 64-bit Windows program under Wine in the
# Japanese locale, whose ANSI code page is 932, in a Wine prefix of the build's own. The prefix is
# made on first use (30 to 60 s), once even when several tests start together.
set -euo pipefail
export WINEPREFIX="$1"
shift
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 WINEDEBUG=-all WINEARCH=win64
# No offer to install .NET or a browser engine into the new prefix, and no desktop menu entries
# made from the Start-menu shortcuts that installers under test create.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
if [ ! -e "$WINEPREFIX/.made" ]; then
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        if [ ! -e "$WINEPREFIX/.made" ]; then
            wineboot --init >/dev/null 2>&1 && wineserver --wait &&
                # Documents, Desktop and the like as folders of the prefix, not links into the
                # user's home: what the tests' programs write there stays in the build folder.
                find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -type l \
                    -exec sh -c 'rm "$1" && mkdir "$1"' sh {} \; &&
                touch "$WINEPREFIX/.made"
        fi
    ) 9>"$WINEPREFIX.lock"
    [ -e "$WINEPREFIX/.made" ] || { echo "could not make a Wine prefix in $WINEPREFIX" >&2; exit 1; }
fi
exec wine "$@"
