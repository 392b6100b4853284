#!/bin/sh
# Builds the fuzz targets with clang and libFuzzer (with ASan and UBSan) in build-fuzz/
# and fuzzes them.
#
#   fuzz/run.sh TARGET SECONDS   fuzz one target (script, display, pipeline, prompts, callerkeys,
#                                localkeys, telnet, callerterm, records, cmdline) for SECONDS
#   fuzz/run.sh all SECONDS      fuzz every target at once, each for SECONDS
#
# Environment: FUZZ_BUILD (build folder, default build-fuzz beside this script's folder),
# FUZZ_FLAGS (more libFuzzer options, e.g. "-jobs=2").
#
# Each target reads its seed corpus in fuzz/corpus/<target>/ and keeps what it finds in
# $FUZZ_BUILD/corpus/<target>/, so the committed seeds stay small. A crash is written to
# $FUZZ_BUILD/artifacts/<target>/crash-*; to keep it as a regression case, copy it into
# fuzz/corpus/<target>/ (the corpus replay in the test run then runs it every time).
# The log of each target is $FUZZ_BUILD/logs/<target>.log.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
targets="script display pipeline prompts callerkeys localkeys telnet callerterm records cmdline"

if [ $# -ne 2 ]; then
    sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
what=$1
seconds=$2
if [ "$what" = all ]; then
    chosen=$targets
else
    chosen=$what
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVANTOR_SANITIZE=ON -DVANTOR_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >"$build.cmake.log" 2>&1 ||
    { cat "$build.cmake.log"; exit 1; }
names=""
for t in $chosen; do names="$names fuzz_$t"; done
# shellcheck disable=SC2086
cmake --build "$build" -j8 --target $names

mkdir -p "$build/logs"
pids=""
for t in $chosen; do
    mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
    # shellcheck disable=SC2086
    "$build/fuzz_$t" "$build/corpus/$t" "$root/fuzz/corpus/$t" \
        -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$t/" ${FUZZ_FLAGS:-} \
        >"$build/logs/$t.log" 2>&1 &
    pids="$pids $!"
done

status=0
for p in $pids; do wait "$p" || status=1; done
for t in $chosen; do
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$t.log" | grep -o '[0-9]*$' || true)
    # In fork mode (-fork=N) only the progress lines count the runs.
    [ -n "$runs" ] || runs=$(grep -o '^#[0-9]*' "$build/logs/$t.log" | tail -n 1 | tr -d '#' || true)
    crashes=$(ls "$build/artifacts/$t" 2>/dev/null | wc -l)
    echo "$t: ${runs:-?} runs, $crashes artifacts"
done
exit $status
