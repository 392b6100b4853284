#!/bin/sh
# Compares two builds of the display pipeline input by input: builds the `display` and
# `pipeline` replay programs from a base commit (default main) and from the working tree,
# both with this tree's harness, runs both over the same inputs and reports every input
# whose digest differs (what the caller was sent, where a key was looked for and what the
# local screen held then, and the state each run ends in; and, apart, where the writes to
# the caller were cut). Each input runs once without a key and once for each of a few
# moments at which a local key is typed, so that where a stoppable display stops is
# compared too.
#
#   fuzz/compare.sh [BASE] [INPUT_DIR...]
#
# Without input folders it takes fuzz/corpus/<target>/ and, when there, the fuzzer's
# findings in build-fuzz/corpus/<target>/ (fuzz/run.sh grows them). Work is done in
# a fresh folder under /tmp, removed at the end unless COMPARE_KEEP is set.
# Exits 1 when what any input sent the caller or showed differs, or when a run of either
# build ends early (the input it ended on is named); inputs that differ only in where the
# writes to the caller were cut are counted and listed, and do not fail it.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
base=${1:-main}
[ $# -gt 0 ] && shift
work=$(mktemp -d /tmp/vantor-compare.XXXXXX)
[ -n "${COMPARE_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
targets="display pipeline"
keys="0 1 2 3 5 8 13"

mkdir -p "$work/base-src"
git -C "$root" archive "$base" | tar -x -C "$work/base-src"
# The same harness on both sides: only the engine differs.
cp "$root"/fuzz/*.cpp "$root"/fuzz/*.h "$work/base-src/fuzz/"

build() {
    cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$2.log" 2>&1 ||
        { cat "$2.log"; exit 1; }
    # shellcheck disable=SC2046
    cmake --build "$2" -j"${COMPARE_JOBS:-6}" $(for t in $targets; do echo "--target fuzz_$t"; done) \
        >>"$2.log" 2>&1 || { tail -n 40 "$2.log"; exit 1; }
}
build "$work/base-src" "$work/base"
build "$root" "$work/head"

total=0
differ=0
cuts=0
for t in $targets; do
    if [ $# -gt 0 ]; then
        dirs="$*"
    else
        dirs="$root/fuzz/corpus/$t"
        [ -d "$root/build-fuzz/corpus/$t" ] && dirs="$dirs $root/build-fuzz/corpus/$t"
    fi
    # A snapshot, as a fuzzer still running may remove files it has bettered.
    mkdir -p "$work/inputs/$t"
    i=0
    for d in $dirs; do
        i=$((i + 1))
        mkdir -p "$work/inputs/$t/$i"
        find "$d" -maxdepth 1 -type f -exec cp {} "$work/inputs/$t/$i/" \; 2>/dev/null || true
    done
    find "$work/inputs/$t" -type f | sort >"$work/$t.inputs"
    n=$(wc -l <"$work/$t.inputs")
    for k in $keys; do
        flag=--digest
        [ "$k" = 0 ] || flag=--digest-key=$k
        for side in base head; do
            out="$work/$t.$k.$side"
            xargs -a "$work/$t.inputs" -d '\n' \
                "$work/$side/fuzz_$t" "$flag" >"$out" 2>"$out.err" || true
            # A run that ended early (a failed check, a crash) names the first input
            # without a digest, which is the one it ended on.
            got=$(wc -l <"$out")
            if [ "$got" != "$n" ]; then
                first=$(cut -d' ' -f3 "$out" | diff - "$work/$t.inputs" | grep '^>' | head -n 1 |
                    sed "s|^> $work/inputs/||")
                echo "$t $flag: the $side build gave $got digests for $n inputs; it ended on $first"
                tail -n 5 "$out.err"
                exit 1
            fi
        done
        # The verdict is on what the caller got and the screens showed; where the writes
        # to the caller were cut is counted apart, as only the size of writes depends on it.
        # Each list holds the inputs whose digest of the head build differs from the base's.
        cut -d' ' -f1,3 "$work/$t.$k.base" >"$work/$t.$k.base.run"
        cut -d' ' -f1,3 "$work/$t.$k.head" >"$work/$t.$k.head.run"
        diff "$work/$t.$k.base.run" "$work/$t.$k.head.run" |
            sed -n "s|^> [0-9a-f]* $work/inputs/||p" >"$work/$t.$k.listed"
        diff "$work/$t.$k.base" "$work/$t.$k.head" |
            sed -n "s|^> [0-9a-f]* [0-9a-f]* $work/inputs/||p" >"$work/$t.$k.cut"
        d=$(wc -l <"$work/$t.$k.listed")
        w=$(wc -l <"$work/$t.$k.cut")
        total=$((total + n))
        differ=$((differ + d))
        cuts=$((cuts + w - d))
        echo "$t $flag: $n inputs, $d differ, $((w - d)) more differ only in where writes were cut"
        head -n 20 "$work/$t.$k.listed" | sed 's|^|    differs: |'
        grep -v -x -F -f "$work/$t.$k.listed" "$work/$t.$k.cut" | head -n 20 |
            sed 's|^|    writes cut elsewhere: |' || true
    done
done
echo "compared $total runs, $differ differ, $cuts more differ only in where writes were cut"
[ "$differ" = 0 ]
