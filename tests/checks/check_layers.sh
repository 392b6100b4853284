#!/usr/bin/env bash
# The engine's folders are layers: a file includes only from its own folder or from the
# folders below it, and a need that points upward is met by a callback the upper layer
# registers at start-up. This prints the include graph between the folders and fails on an
# upward arrow.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

# The folders from the bottom up; vantor.h, the public interface, sits on top of them all.
layers=(state util bbsfiles term display dialogs statusbar shell sysop core)

level() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo "${#layers[@]}"
}

# "from to" for every include of one engine folder by a file in another.
edges=$(grep -rnoE '^#[[:space:]]*include[[:space:]]*"engine/[a-z_]+/' engine |
  sed -E 's#^engine/([^:]*):[0-9]+:.*"engine/([a-z_]+)/$#\1 \2#' |
  awk '{ n = split($1, p, "/"); from = (n > 1) ? p[1] : "vantor.h"; if (from != $2) print from, $2 }')

status=0
# A folder that is not in the order has no place yet: give it one above.
for dir in engine/*/; do
  name=$(basename "$dir")
  if [ "$(level "$name")" = "${#layers[@]}" ]; then
    echo "engine/$name/ is not in the order of the layers"
    status=1
  fi
done

echo "include graph of engine/ (arrow: files of the left folder include from the right):"
while read -r count from to; do
  [ -z "$from" ] && continue
  mark=""
  if [ "$(level "$from")" -lt "$(level "$to")" ]; then
    mark="  UPWARD"
    status=1
  fi
  printf '  %-10s -> %-10s %4d%s\n' "$from" "$to" "$count" "$mark"
done < <(echo "$edges" | sort | uniq -c | awk '{ print $1, $2, $3 }')

if [ "$status" = 0 ]; then echo "no engine folder includes from a folder above its own"; fi
exit "$status"
