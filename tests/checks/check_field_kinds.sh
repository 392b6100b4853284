#!/usr/bin/env bash
# A record field handed to an accessor of another kind does not compile: each case of
# tests/checks/field_kinds_probe.cpp must fail with its error on its own line, and the
# uses of every accessor with fields of their own kinds must compile, so no case can fail
# for another reason (a missing include, a broken header).
set -u
cxx=${1:?usage: check_field_kinds.sh COMPILER [SOURCE_DIR]}
root=${2:-$(dirname "$0")/../..}
cd "$root" || exit 2
probe=tests/checks/field_kinds_probe.cpp
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

compile() {
  "$cxx" -std=c++20 -fsyntax-only -fno-exceptions -I. -DFIELD_CASE="$1" "$probe" \
    >"$work/$1.out" 2>&1
}

status=0
if ! compile 0; then
  echo "the right uses of the accessors do not compile:"
  cat "$work/0.out"
  exit 1
fi
echo "case 0: the right uses compile"

# Each case is the line under its "#elif FIELD_CASE == n", all compiled side by side.
cases=$(grep -nE '^#elif FIELD_CASE == [0-9]+$' "$probe" | sed -E 's/^([0-9]+):.* ([0-9]+)$/\2:\1/')
# A case not in that form would be skipped, and a probe without cases refuses nothing.
written=$(grep -cE '^[[:space:]]*#[[:space:]]*elif' "$probe")
if [ -z "$cases" ] || [ "$(echo "$cases" | wc -l)" -ne "$written" ]; then
  echo "each case of $probe must stand under its own \"#elif FIELD_CASE == n\""
  exit 1
fi
for c in $cases; do compile "${c%%:*}" & done
wait
for c in $cases; do
  n=${c%%:*}
  line=$((${c##*:} + 1))
  what=$(sed -n "${line}p" "$probe" | sed -E 's/.*\/\/ //')
  if ! grep -q "error" "$work/$n.out"; then
    echo "case $n compiles, but must not: $what"
    status=1
  elif ! grep -qE "^$probe:$line:[0-9]+: error" "$work/$n.out"; then
    echo "case $n fails, but not on its line $line: $what"
    grep -m3 "error" "$work/$n.out"
    status=1
  else
    echo "case $n refused: $what"
  fi
done
exit "$status"
