#!/usr/bin/env bash
# Builds the MP3 library fuzz target with clang and runs it.
#   fuzz/run.sh [seconds]     (default 60)
# Build output and the corpus live in $FUZZ_BUILD (default build-fuzz/ at the top of the repo);
# crashes are written there as crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=${FUZZ_BUILD:-build-fuzz}
cxx=${CXX_FUZZ:-clang++}
mkdir -p "$out/obj" "$out/corpus"

flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -Wall -Wextra -Isrc/vbmp3 -Isrc -Itests/support)
san=(-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)

objs=()
for src in src/vbmp3/*.cpp; do
    [[ $src == *_windows.cpp ]] && continue
    obj="$out/obj/$(basename "${src%.cpp}").o"
    if [[ ! -f $obj || $src -nt $obj || -n $(find src/vbmp3 src/cp932text -name '*.h' -newer "$obj") ]]; then
        "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all \
            -c "$src" -o "$obj"
    fi
    objs+=("$obj")
done
"$cxx" "${flags[@]}" "${san[@]}" fuzz/vbmp3_fuzz.cpp "${objs[@]}" -lz -o "$out/vbmp3_fuzz"

# Seeds from the MP3 builder; new finds accumulate in the same folder.
"$cxx" "${flags[@]}" -O0 fuzz/seeds.cpp tests/support/mp3builder.cpp -o "$out/seeds"
"$out/seeds" "$out/corpus"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
"$out/vbmp3_fuzz" -max_total_time="$seconds" -max_len=32768 -timeout=10 -rss_limit_mb=1024 \
    -dict=fuzz/vbmp3.dict -artifact_prefix="$out/" -print_final_stats=1 "$out/corpus"
