#!/usr/bin/env bash
# The README's code map names every source file of the tree, one line each, so a reader
# finds any piece by its folder and name; this keeps the map from falling behind.
set -u
root=${1:-$(dirname "$0")/../..}
cd "$root" || exit 2
missing=0
files=$(git ls-files -co --exclude-standard 2>/dev/null | grep -E '\.(cpp|h|sh)$|CMakeLists\.txt$' | grep -v -E '^(build|fuzz/corpus/)')
for f in $files; do
  [ -f "$f" ] || continue
  if ! grep -q -F -- "\`$f\`" README.md; then
    echo "not in the README code map: $f"
    missing=1
  fi
done
[ $missing -eq 0 ] && echo "the README code map names every source file"
exit $missing
