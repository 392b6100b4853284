#!/bin/sh
# Runs Lumora on the bundled sample board as a local call: builds the board into a fresh
# temporary directory with lumora-board, puts the menu scripts and display files of
# board/menus/ beside a link to the program (the program finds its menus in its own
# directory), and starts the MAIN menu on node 1.
#
#   board/run-sample.sh BUILD_DIR
set -eu
if [ $# -ne 1 ]; then
    echo "Usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for program in lumora lumora-board; do
    if [ ! -x "$build/$program" ]; then
        echo "$0: $build/$program is missing; build it first" >&2
        exit 1
    fi
done

board=$(mktemp -d "${TMPDIR:-/tmp}/lumora-sample.XXXXXX")
"$build/lumora-board" "$here/sample.board" "$board" >/dev/null
mkdir -p "$board/program"
ln -s "$build/lumora" "$board/program/lumora"
for f in "$here"/menus/*; do
    case $f in
        */README) ;;
        *) [ -e "$f" ] && cp "$f" "$board/program/" ;;
    esac
done
echo "Sample board in $board"

RA="$board/system/"
export RA
# DOOR.SYS says COM0:, a local call, which opens no caller line. A VANTOR_COM1 left over
# in the environment could still name the sysop's own terminal as the caller's, so it goes.
unset VANTOR_COM1
exec "$board/program/lumora" MAIN "$board/node1/"
