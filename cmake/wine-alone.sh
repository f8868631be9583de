#!/usr/bin/env bash
# wine-alone.sh PREFIX COMMAND [ARGUMENTS]: runs COMMAND, a Wine program's, as the only session of
# the Wine prefix: once no program runs there and its server is gone, and then until they are
# gone again. The first program of a session fixes the display every later one draws on: a
# session left by a console program's test has none, and one left running past the end of its X
# server breaks the next session's programs. Run it inside the X server's lifetime (xvfb-run).
set -uo pipefail
prefix="$1"
shift
WINEPREFIX="$prefix" wineserver --wait 2>/dev/null
"$@"
status=$?
WINEPREFIX="$prefix" wineserver --wait 2>/dev/null
exit $status
