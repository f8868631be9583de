#!/usr/bin/env bash
# test-windows.sh BUILD_FOLDER JOBS: cross-builds the tests for 64-bit Windows and runs them under
# Wine in the Japanese locale (code page 932). Where something they need is missing, or Wine
# cannot start, it says what and skips them.
set -uo pipefail
build="$1"
jobs="$2"
cd "$(dirname "$0")/.."
skip() {
    echo "Windows tests skipped: $*" >&2
    exit 0
}

missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64)
[ -f /usr/x86_64-w64-mingw32/lib/libz.a ] || missing+=(libz-mingw-w64-dev)
command -v wine >/dev/null || missing+=(wine)
[ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
locale -a 2>/dev/null | grep -qix 'ja_JP.utf8' || missing+=("the ja_JP.UTF-8 locale")
# The program's icon is rendered for its resources.
command -v rsvg-convert >/dev/null || missing+=(librsvg2-bin)
command -v python3 >/dev/null || missing+=(python3)
[ ${#missing[@]} -eq 0 ] || skip "missing ${missing[*]} (make windows-deps sets them up)"

set -e
cmake -S . -B "$build" --toolchain cmake/toolchain-mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=ON
cmake --build "$build" -j "$jobs"
cd "$build"
# The first start makes the build's Wine prefix (30 to 60 s).
if ! out=$(../cmake/wine-run.sh "$PWD/wine" cmd /c exit 2>&1); then
    skip "Wine cannot start here: ${out:-it gave no reason}"
fi
command -v makensis >/dev/null ||
    echo "Windows installer test skipped: makensis is missing (make windows-deps installs nsis)" >&2
ctest --output-on-failure -j "$jobs"
