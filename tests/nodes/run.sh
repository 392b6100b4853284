#!/bin/sh
# Starts 32 doors of the sample board at once (or NODES, up to 256), each with its own
# caller on a loopback connection, drives them all with keys and prints the figures: key
# answers and their latency, the CPU and wake-ups of the waiting doors, their peak memory,
# the shared log, USERON.BBS and the drop files. IDLE_SECONDS sets the waiting window;
# under `taskset -c 0,1` the doors run on two cores.
#
#   tests/nodes/run.sh BUILD_DIR [NODES] [FIRST_PORT]
set -eu
if [ $# -lt 1 ]; then
    echo "Usage: $0 BUILD_DIR [NODES] [FIRST_PORT]" >&2
    exit 2
fi
exec python3 "$(dirname "$0")/nodes.py" "$@"
