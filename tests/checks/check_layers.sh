#!/usr/bin/env bash
# The source folders are layers: a file includes only from its own folder or from the
# folders below it, and a need that points upward is met by a callback the upper layer
# registers at start-up. The door program sees the engine only through its public
# interface, and the sysop's tools reach no further into it than the board's files. This
# prints the include graph between the folders and fails on any arrow the rules below do
# not allow. tests/ and fuzz/ may include anything and are not looked at.
#
# Usage: check_layers.sh [SOURCE_DIR]   (any tree, an unpacked old commit too)
set -u
root=${1:-$(dirname "$0")/../..}
cd "$root" || exit 2

# The order from the bottom up. engine/vantor.h, the engine's public interface, sits on
# the engine's folders; the door program (menu/) and the tools sit above it.
order=(platform engine/state engine/util engine/bbsfiles engine/term engine/display
  engine/dialogs engine/statusbar engine/shell engine/sysop engine/core engine/vantor.h
  menu tools)
# What the top two may include besides themselves, overriding "anything below":
# menu/ only the public interface and the platform headers that it includes itself;
# tools/ the public interface, the platform and these engine folders (they read and write
# the board's files the way the engine does, through its record layouts and text helpers).
tools_engine_folders=(engine/bbsfiles engine/util)
# Headers of the platform that only the platform's own files include.
platform_private=(platform/internal.h platform/core.h)

sources=$(find platform engine menu tools -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)
if [ -z "$sources" ]; then
  echo "no source files under $root"
  exit 2
fi

# The unit of a path: platform, engine/<folder>, engine/<file at the engine's top>, menu,
# tools, or the top folder of anything else.
unit_of() {
  case "$1" in
    engine/*/*) local rest=${1#engine/}; echo "engine/${rest%%/*}" ;;
    engine/*) echo "$1" ;;
    */*) echo "${1%%/*}" ;;
    *) echo "$1" ;;
  esac
}

level_of() {
  local i
  for i in "${!order[@]}"; do
    [ "${order[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

in_list() {
  local item=$1 x
  shift
  for x in "$@"; do [ "$x" = "$item" ] && return 0; done
  return 1
}

# The platform headers that the public interface includes: the door program may use them.
public_platform=()
if [ -f engine/vantor.h ]; then
  mapfile -t public_platform < <(sed -nE 's#^[[:space:]]*\#[[:space:]]*include[[:space:]]*"(platform/[^"]+)".*#\1#p' engine/vantor.h)
fi

# Why an include of `to` (a path) by a file of unit `from` is refused, or nothing when it
# is allowed.
refusal() {
  local from=$1 to=$2
  local tunit lf lt
  tunit=$(unit_of "$to")
  [ "$tunit" = "$from" ] && return
  case "$to" in
    *..*) echo "a path with .. in it"; return ;;
  esac
  if in_list "$to" "${platform_private[@]}"; then
    echo "the platform's own header"
    return
  fi
  lf=$(level_of "$from")
  lt=$(level_of "$tunit")
  if [ "$lt" -lt 0 ]; then
    echo "not a source folder"
    return
  fi
  case "$from" in
    menu)
      [ "$to" = engine/vantor.h ] && return
      in_list "$to" "${public_platform[@]}" && return
      echo "menu/ includes only engine/vantor.h and the platform headers that it includes"
      return
      ;;
    tools)
      [ "$tunit" = platform ] || [ "$tunit" = engine/vantor.h ] && return
      in_list "$tunit" "${tools_engine_folders[@]}" && return
      echo "tools/ include only platform/, engine/vantor.h and$(printf ' %s/' "${tools_engine_folders[@]}")"
      return
      ;;
  esac
  if [ "$lt" -gt "$lf" ]; then echo "UPWARD"; fi
}

status=0
# A folder that is not in the order has no place yet: give it one.
for u in $(for f in $sources; do unit_of "$f"; done | sort -u); do
  if [ "$(level_of "$u")" -lt 0 ]; then
    echo "$u is not in the order of the layers"
    status=1
  fi
done

# "from-unit to-path" for every include by a root-relative path. The tree's root is on the
# include path, so <engine/...> reaches the same header as "engine/...": an include in
# angle brackets counts too when its first folder is one of the tree's.
edges=$(for f in $sources; do
  u=$(unit_of "$f")
  sed -nE -e 's#^[[:space:]]*\#[[:space:]]*include[[:space:]]*"([^"]*/[^"]*)".*#" \1#p' \
    -e 's#^[[:space:]]*\#[[:space:]]*include[[:space:]]*<([^>]*/[^>]*)>.*#< \1#p' "$f" |
    while read -r form to; do
      [ "$form" = "<" ] && [ ! -d "${to%%/*}" ] && continue
      echo "$u $to"
    done
done | sort | uniq -c)

echo "folders from the bottom up: ${order[*]}"
echo "include graph (files of the left unit include from the right; count of includes):"
declare -A count reason
while read -r n from to; do
  [ -z "$from" ] && continue
  tunit=$(unit_of "$to")
  [ "$tunit" = "$from" ] && continue
  why=$(refusal "$from" "$to")
  key="$from $tunit"
  count[$key]=$((${count[$key]:-0} + n))
  if [ -n "$why" ]; then
    reason[$key]="${reason[$key]:-}  $to: $why"$'\n'
    status=1
  fi
done <<<"$edges"

for key in "${!count[@]}"; do echo "$key"; done |
  while read -r from to; do echo "$(level_of "$from") $(level_of "$to") $from $to"; done |
  sort -n -k1,1 -k2,2 | while read -r _ _ from to; do
    key="$from $to"
    mark=""
    [ -n "${reason[$key]:-}" ] && mark="  REFUSED"
    printf '  %-16s -> %-16s %4d%s\n' "$from" "$to" "${count[$key]}" "$mark"
    [ -n "${reason[$key]:-}" ] && printf '%s' "${reason[$key]}" | sed 's/^/    /'
  done

if [ "$status" = 0 ]; then echo "every include points to its own folder or one the order allows"; fi
exit "$status"
