#!/bin/sh
# Runs Lumora on the bundled sample board as a local call: builds the board into a fresh
# temporary directory with lumora-board, puts the menu scripts and display files of the
# menus/ directory beside a link to the program (the program finds its menus in the
# directory of the path it was started by), and starts the MAIN menu on node 1. When the
# door ends it says what the door handed back to the board, and the temporary board goes.
#
#   run-sample.sh [BUILD_DIR] [--telnet PORT]
#
# BUILD_DIR holds lumora and lumora-board; without it the installed ones on PATH are used.
# With --telnet the caller comes in over telnet on 127.0.0.1:PORT instead: the door waits
# for the connection (Esc ends the wait), and the sysop watches the same session here. The
# console is also offered on the socket lumora-demo-PORT.sock in the temporary board's
# folder, which only this user may enter (the path is printed), so that lumora-attach can
# watch the node from a third terminal and no other account can take the socket's name.
set -eu
usage() {
    echo "Usage: $0 [BUILD_DIR] [--telnet PORT]"
    echo "Runs Lumora on a temporary copy of the sample board; BUILD_DIR holds lumora and"
    echo "lumora-board (default: the installed ones on PATH). With --telnet the caller comes"
    echo "in over telnet on 127.0.0.1:PORT."
}
build=""
port=""
while [ $# -gt 0 ]; do
    case $1 in
        --telnet)
            [ $# -ge 2 ] || { usage >&2; exit 2; }
            port=$2
            shift 2
            ;;
        --help | -h)
            usage
            exit 0
            ;;
        *)
            [ -z "$build" ] || { usage >&2; exit 2; }
            build=$(cd "$1" && pwd)
            shift
            ;;
    esac
done
here=$(cd "$(dirname "$0")" && pwd)
find_program() {
    if [ -n "$build" ]; then
        [ -x "$build/$1" ] && echo "$build/$1" && return
        echo "$0: $build/$1 is missing; build it first" >&2
    else
        command -v "$1" && return
        echo "$0: $1 is not on PATH; install Lumora or name the build directory" >&2
    fi
    exit 1
}
lumora=$(find_program lumora)
lumora_board=$(find_program lumora-board)

board=$(mktemp -d "${TMPDIR:-/tmp}/lumora-sample.XXXXXX")
chmod 700 "$board"  # the console socket's folder: this user's alone
trap 'rm -rf "$board"' EXIT
trap 'exit 130' INT HUP TERM
description="$here/sample.board"
if [ -n "$port" ]; then
    # A remote call on COM1 at 38400 bps instead of the local one.
    description="$board/sample-telnet.board"
    sed -e 's/^ComPort = COM0:.*/ComPort = COM1:/' -e 's/^BaudRate = 0$/BaudRate = 38400/' \
        "$here/sample.board" >"$description"
fi
"$lumora_board" "$description" "$board" >/dev/null
mkdir -p "$board/program"
ln -s "$lumora" "$board/program/lumora"
for f in "$here"/menus/*; do
    case $f in
        */README) ;;
        *) [ -e "$f" ] && cp "$f" "$board/program/" ;;
    esac
done
echo "Sample board in $board (removed when the door ends)"

RA="$board/system/"
export RA
# DOOR.SYS says COM0:, a local call, which opens no caller line. A VANTOR_COM1 left over
# in the environment could still name the sysop's own terminal as the caller's, so it goes.
unset VANTOR_COM1
if [ -n "$port" ]; then
    VANTOR_COM1="listen:127.0.0.1:$port"
    export VANTOR_COM1
    echo "Connect with: telnet 127.0.0.1 $port"
    if [ -z "${VANTOR_CONSOLE:-}" ]; then
        VANTOR_CONSOLE="socket:$board/lumora-demo-$port.sock"
        export VANTOR_CONSOLE
        attach=lumora-attach
        [ -z "$build" ] || attach="$build/lumora-attach"
        echo "Watch as the sysop with: $attach ${VANTOR_CONSOLE#socket:}"
    fi
fi
# The key of an exit item goes to a file rather than into this terminal, where the shell
# would read it as typed; the demo shows it instead of a board acting on it.
VANTOR_KEYBUF="$board/handed-to-board.key"
export VANTOR_KEYBUF
: >"$board/node1/RA.LOG"
exitinfo_before=$(cksum <"$board/node1/EXITINFO.BBS")
status=0
"$board/program/lumora" MAIN "$board/node1/" || status=$?

echo
echo "The door ended with exit code $status. A board would now get:"
if [ -s "$VANTOR_KEYBUF" ]; then
    printf '  the key "%s" of the exit item, as if the caller had typed it\n' \
        "$(od -An -c "$VANTOR_KEYBUF" | tr -d ' ')"
else
    echo "  no key (the call ended without an exit item)"
fi
if [ "$(cksum <"$board/node1/EXITINFO.BBS")" != "$exitinfo_before" ]; then
    echo "  EXITINFO.BBS written back with the session's time and settings"
else
    echo "  EXITINFO.BBS as it was (the session did not begin, or changed nothing)"
fi
if [ -s "$board/node1/RA.LOG" ]; then
    echo "  these lines in RA.LOG:"
    sed 's/^/    /' "$board/node1/RA.LOG"
fi
exit "$status"
