#!/usr/bin/env bash
# The code follows the committed .clang-format.
set -u
root=${1:-$(dirname "$0")/../..}
cd "$root" || exit 2
command -v clang-format >/dev/null || { echo "clang-format not installed; skipped"; exit 0; }
files=$(git ls-files -co --exclude-standard '*.cpp' '*.h' 2>/dev/null || find platform engine menu tools tests fuzz -name '*.cpp' -o -name '*.h')
bad=0
for f in $files; do
  [ -f "$f" ] || continue
  if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f"; bad=1
  fi
done
[ $bad -eq 0 ] && echo "all sources follow .clang-format"
exit $bad
