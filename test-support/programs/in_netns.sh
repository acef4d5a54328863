#!/bin/sh
# Runs a command in a network namespace of its own with only the loopback device up, so a test
# can serve on a fixed port (443 among them) that nothing else on the machine sees. The command
# sees TAVO_TEST_NETNS=1; where no namespace can be made it runs as it is, without it, and the
# tests that need one skip.
set -eu

if [ -z "${TAVO_TEST_NETNS:-}" ]; then
  spaces=-rn
  [ "$(id -u)" -eq 0 ] && spaces=-n
  if ! unshare $spaces true 2>/dev/null; then
    echo "in_netns: no network namespace can be made here; the tests that need one skip" >&2
    exec "$@"
  fi
  TAVO_TEST_NETNS=1 exec unshare $spaces "$0" "$@"
fi

ip link set lo up
exec "$@"
