#!/usr/bin/env bash
# The two set-up commands of the README:
#   ./bootstrap.sh demo   builds Lumora and runs it on the bundled sample board
#                         (add --telnet PORT to let a caller in on 127.0.0.1:PORT)
#   ./bootstrap.sh test   builds everything with the sanitizers and runs every test
# On a fresh Debian machine it installs what it needs through apt-get when run as root,
# and otherwise stops with the one apt-get line to run.
set -eu
cd "$(dirname "$0")"
here=$(pwd)

packages="cmake g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev libtelnet-dev clang-format git"
# The test run also checks the Debian package with lintian, runs the caller's names
# through the shells a sysop may name as the command interpreter, and traces the program
# with strace to find every file it looks at, and runs clang-tidy over the sources.
test_packages="lintian dash bash zsh mksh ksh fish tcsh busybox strace clang-tidy"

need_packages() {
  local missing=""
  for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq $missing
  else
    echo "Lumora needs some Debian packages. Run this, then try again:"
    echo "  sudo apt-get install -y$missing"
    exit 1
  fi
}

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-}" in
  demo)
    need_packages
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_TESTS=OFF >/dev/null
    cmake --build build -j "$jobs"
    shift
    exec "$here/board/run-sample.sh" "$here/build" "$@"
    ;;
  test)
    packages="$packages $test_packages"
    need_packages
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVANTOR_SANITIZE=ON -DVANTOR_WERROR=ON >/dev/null
    cmake --build build-test -j "$jobs"
    cd build-test
    ctest --output-on-failure -j "$jobs" --timeout 300
    ;;
  *)
    echo "usage: $0 demo | test"
    exit 2
    ;;
esac
