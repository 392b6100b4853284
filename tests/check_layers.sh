#!/usr/bin/env bash
# The engine's folders are layers: a file includes only from its own folder or from the
# folders below it, and a need that points upward is met by a callback the upper layer
# registers at start-up. This prints the include graph between the folders and fails on an
# upward arrow that is not in the list of known ones below.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

# The folders from the bottom up; vantor.h, the public interface, sits on top of them all.
layers=(state util bbsfiles term display dialogs statusbar shell sysop core)

# Upward arrows still to be broken, each with the reason it is still there.
allowed=(
  "display -> sysop: a control code shows the minutes to the next event, which the security code computes"
  "statusbar -> sysop: a statistics page shows the minutes to the next event, which the security code computes"
  "sysop -> core: the sysop's screens run the watchdog and hang-up ends the session through lifecycle"
)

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
echo "include graph of engine/ (arrow: files of the left folder include from the right):"
while read -r count from to; do
  [ -z "$from" ] && continue
  mark=""
  if [ "$(level "$from")" -lt "$(level "$to")" ]; then
    mark="  UPWARD"
    known=0
    for a in "${allowed[@]}"; do
      [ "${a%%:*}" = "$from -> $to" ] && known=1
    done
    if [ "$known" = 1 ]; then
      mark="  upward (known)"
    else
      mark="  UPWARD, not allowed"
      status=1
    fi
  fi
  printf '  %-10s -> %-10s %4d%s\n' "$from" "$to" "$count" "$mark"
done < <(echo "$edges" | sort | uniq -c | awk '{ print $1, $2, $3 }')

# A known arrow that has gone must leave the list, so the list only shrinks.
for a in "${allowed[@]}"; do
  pair=${a%%:*}
  if ! echo "$edges" | awk '{ print $1 " -> " $2 }' | grep -qxF "$pair"; then
    # A note, not a failure, so that moving files out of the engine never turns this red.
    echo "note: the known upward arrow '$pair' is gone: take it out of the list"
  fi
done

if [ "$status" = 0 ]; then echo "no upward include outside the known list"; fi
exit "$status"
