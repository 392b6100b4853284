#!/usr/bin/env bash
# The sysop's tools sit above the door: no file of the platform, the engine or the menu
# includes a tools/ header, and the lumora program holds none of the code the tools
# library defines, so a door started for every call carries nothing of them.
set -u
root=${1:?usage: check_door_links_no_tools.sh SOURCE_DIR DOOR_PROGRAM TOOLS_LIBRARY}
door=${2:?usage: check_door_links_no_tools.sh SOURCE_DIR DOOR_PROGRAM TOOLS_LIBRARY}
tools=${3:?usage: check_door_links_no_tools.sh SOURCE_DIR DOOR_PROGRAM TOOLS_LIBRARY}
fail=0
includes=$(cd "$root" && grep -rnE '#[[:space:]]*include[[:space:]]*[<"]tools/' platform engine menu 2>/dev/null)
if [ -n "$includes" ]; then
  echo "These files below the tools include a tools/ header:"
  echo "$includes"
  fail=1
fi
# The tools library's own definitions: code and data it defines strongly, not the inline
# and template code (weak symbols) it shares with every other program.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumora-doorlinks.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
nm --defined-only -g "$tools" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' |
  sort -u >"$tmp/tools"
if [ ! -s "$tmp/tools" ]; then
  echo "no symbols read from $tools"
  exit 1
fi
nm --defined-only "$door" | awk 'NF == 3 { print $3 }' | sort -u >"$tmp/door"
shared=$(comm -12 "$tmp/door" "$tmp/tools")
if [ -n "$shared" ]; then
  echo "The door holds code of the tools library:"
  echo "$shared" | c++filt
  fail=1
fi
[ $fail -eq 0 ] && echo "the door includes and links nothing of the tools ($(wc -l <"$tmp/tools") symbols checked)"
exit $fail
