#!/usr/bin/env bash
# Only platform/ may include the operating system's terminal, socket, poll and process
# headers; everything above it must stay portable and testable against the fake.
set -u
root=${1:-$(dirname "$0")/../..}
cd "$root" || exit 2
# Either form: a quoted name that is no file of the tree reaches the system header too.
pattern='#[[:space:]]*include[[:space:]]*[<"](termios\.h|sys/socket\.h|sys/poll\.h|poll\.h|netinet/[^>"]*|arpa/inet\.h|netdb\.h|sys/un\.h|unistd\.h|sys/wait\.h|sys/ioctl\.h|signal\.h|csignal|spawn\.h|pty\.h|sys/select\.h|sys/epoll\.h|fcntl\.h|sys/types\.h|sys/stat\.h|dirent\.h|libtelnet\.h)[>"]'
hits=$(grep -rnE "$pattern" engine menu tools 2>/dev/null)
if [ -n "$hits" ]; then
  echo "These files outside platform/ include operating-system headers:"
  echo "$hits"
  exit 1
fi
echo "only platform/ includes operating-system headers"
