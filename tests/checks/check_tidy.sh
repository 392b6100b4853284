#!/usr/bin/env bash
# Runs clang-tidy, with the checks the tree's .clang-tidy keeps, over every source file of
# the platform, the engine, the door program and the tools (not the tests), as the build
# compiles them, several files at once. Any finding fails the check.
#
# Usage: check_tidy.sh SOURCE_DIR BUILD_DIR [JOBS]   (BUILD_DIR holds compile_commands.json)
set -u
root=$1
build=$2
jobs=${3:-6}
tidy=$(command -v clang-tidy || command -v clang-tidy-14)
if [ -z "$tidy" ]; then
  echo "clang-tidy is not installed (./bootstrap.sh test installs it)"
  exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "no compile_commands.json in $build"
  exit 1
fi
cd "$root" || exit 2
# The compile database holds GCC's flags: clang is told to pass over the warnings it does
# not know rather than stop at them.
find platform engine menu tools -name '*.cpp' | sort |
  xargs -P "$jobs" -n 3 "$tidy" -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option \
    2> >(grep -v '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated\.$' >&2)
status=$?
if [ "$status" -ne 0 ]; then
  echo "clang-tidy found problems (see above)"
  exit 1
fi
echo "clang-tidy: no findings"
