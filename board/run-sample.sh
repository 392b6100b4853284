#!/bin/sh
# Runs Lumora on the bundled sample board as a local call: builds the board into a fresh
# temporary directory with lumora-board, puts the menu scripts and display files of
# board/menus/ beside a link to the program (the program finds its menus in its own
# directory), and starts the MAIN menu on node 1.
#
#   board/run-sample.sh BUILD_DIR [--telnet PORT]
#
# With --telnet the caller comes in over telnet on 127.0.0.1:PORT instead: the door waits
# for the connection, and the sysop watches the same session in this terminal.
set -eu
if [ $# -ne 1 ] && { [ $# -ne 3 ] || [ "$2" != "--telnet" ]; }; then
    echo "Usage: $0 BUILD_DIR [--telnet PORT]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
port=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
for program in lumora lumora-board; do
    if [ ! -x "$build/$program" ]; then
        echo "$0: $build/$program is missing; build it first" >&2
        exit 1
    fi
done

board=$(mktemp -d "${TMPDIR:-/tmp}/lumora-sample.XXXXXX")
description="$here/sample.board"
if [ -n "$port" ]; then
    # A remote call on COM1 at 38400 bps instead of the local one.
    description="$board/sample-telnet.board"
    sed -e 's/^ComPort = COM0:.*/ComPort = COM1:/' -e 's/^BaudRate = 0$/BaudRate = 38400/' \
        "$here/sample.board" >"$description"
fi
"$build/lumora-board" "$description" "$board" >/dev/null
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
if [ -n "$port" ]; then
    VANTOR_COM1="listen:127.0.0.1:$port"
    export VANTOR_COM1
    echo "Connect with: telnet 127.0.0.1 $port"
fi
exec "$board/program/lumora" MAIN "$board/node1/"
