#!/usr/bin/env bash
# The README keeps a map of the tree: its layout has a line for every folder that holds
# source files, and its code map a line for each file whose name does not say what it is
# for. Every source file opens with a comment saying what it is for, so that is where the
# one-line description of any other file lives. This fails when the map falls behind the
# tree: a folder without its line, a line for a file or folder that is gone, a line that
# only repeats its file's name, a header and its source described twice, or a source file
# that does not open with its comment. A folder of tests that mirrors a source folder
# (tests/engine/term/ for engine/term/) is described by that folder's line.
#
# Usage: check_code_map.sh [SOURCE_DIR]   (a checkout or an unpacked tree)
set -u
root=${1:-$(dirname "$0")/../..}
cd "$root" || exit 2
readme=README.md
[ -f "$readme" ] || { echo "no $readme in $root"; exit 2; }
fail=0
problem() {
  echo "$1"
  fail=1
}

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  all=$(git ls-files -co --exclude-standard)
else
  all=$(find . -path ./.git -prune -o -type f -print | sed 's#^\./##')
fi
# Source files: code, scripts and build files; not data, corpora, golden screens or builds.
sources=$(echo "$all" | grep -v -E '^(build[^/]*|fuzz/corpus|tests/golden)/' | while read -r f; do
  [ -f "$f" ] || continue
  case "$f" in
    *.cpp | *.h | *.sh | *.py | CMakeLists.txt | */CMakeLists.txt) echo "$f" ;;
    *) head -c 2 "$f" | grep -q '^#!' && echo "$f" ;;
  esac
done | sort)

# Every source file opens with a comment of a few words (after the #! line of a script).
for f in $sources; do
  first=$(awk 'NR == 1 && /^#!/ { next } { print; exit }' "$f")
  case "$f" in
    *.cpp | *.h) text=${first#// } ;;
    *.py) text=${first#\"\"\"}; [ "$text" = "$first" ] && text=${first#\# } ;;
    *) text=${first#\# } ;;
  esac
  if [ "$text" = "$first" ] || [ "$(echo "$text" | wc -w)" -lt 3 ]; then
    problem "does not open with a comment saying what it is for: $f"
  fi
done

# The layout's folder lines: "    folder/   what it is for" inside its code blocks.
layout=$(awk '/^## Layout of the tree/ { on = 1; next } /^## / { on = 0 } on' "$readme" |
  sed -nE 's#^    ([^ ]+)/ {2,}[^ ].*#\1#p' | sort -u)
[ -n "$layout" ] || problem "no folder lines under \"## Layout of the tree\" in $readme"
for d in $layout; do
  [ -d "$d" ] || problem "the layout names a folder that is not there: $d/"
done
described() {
  echo "$layout" | grep -qxF -- "$1" && return 0
  # A folder of tests mirrors the source folder of the same path.
  case "$1" in tests/*) echo "$layout" | grep -qxF -- "${1#tests/}" && [ -d "${1#tests/}" ] && return 0 ;; esac
  return 1
}
for d in $(for f in $sources; do dirname "$f"; done | sort -u); do
  [ "$d" = . ] && continue
  described "$d" || problem "a folder with source files has no line in the layout: $d/"
done

# The code map's file lines: "- `path`: what it is for".
map=$(awk '/^## Code map/ { on = 1; next } /^## / { on = 0 } on' "$readme" |
  sed -nE 's#^- `([^`]+)`[^:]*: (.*)#\1\t\2#p')
paths=$(echo "$map" | cut -f1 | grep -v '^$')
# A renamed heading would otherwise leave nothing to check and pass.
[ -n "$paths" ] || problem "no file lines under \"## Code map\" in $readme"
for p in $paths; do
  [ -e "$p" ] || problem "the code map names a file that is not there: $p"
done
for p in $(echo "$paths" | sort | uniq -d); do problem "the code map names a file twice: $p"; done
for p in $(echo "$paths" | grep '\.h$'); do
  echo "$paths" | grep -qxF -- "${p%.h}.cpp" && problem "the code map describes a header and its source both: $p"
done
# A line whose words all stand in the file's own path says nothing the name does not.
repeats=$(echo "$map" | awk -F '\t' '
  NF >= 2 {
    path = tolower($1); other = 0
    split("the a an of and its it to for in on s", stop, " "); delete skip
    for (i in stop) skip[stop[i]] = 1
    m = split(tolower($2), word, /[^a-z0-9]+/)
    for (i = 1; i <= m; i++) if (word[i] != "" && !(word[i] in skip) && !index(path, word[i])) other++
    if (other == 0) print "the code map line only repeats the name: " $1
  }')
[ -n "$repeats" ] && problem "$repeats"

[ $fail -eq 0 ] && echo "the README layout covers every source folder and its code map every line it names ($(echo "$sources" | wc -w) source files, $(echo "$paths" | wc -w) map lines)"
exit $fail
