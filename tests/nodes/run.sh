#!/bin/sh
# Starts 32 doors of the sample board at once, each with its own caller on a loopback
# connection, drives them all with keys and prints the figures: key answers and their
# latency, the CPU of the waiting doors, the shared log, USERON.BBS and the drop files.
#
#   tests/nodes/run.sh BUILD_DIR [NODES]
set -eu
if [ $# -lt 1 ]; then
    echo "Usage: $0 BUILD_DIR [NODES]" >&2
    exit 2
fi
exec python3 "$(dirname "$0")/nodes.py" "$@"
