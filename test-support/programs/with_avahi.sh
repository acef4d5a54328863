#!/bin/sh
# Runs a command in a network namespace of its own, on a private system bus with the Avahi
# daemon (Debian avahi-daemon, run as the namespace's root without dropping it or a chroot):
# the namespace has a veth pair whose end zr0 holds the local address 192.168.1.20 and the
# non-local 100.128.0.1 and 8.8.8.8, so tests can connect from other addresses than 127.0.0.1 and read
# announced services back with avahi-browse. Nothing leaves the namespace.
#
#   with_avahi.sh [--no-daemon | --no-publishing] COMMAND ARG...
#
# --no-daemon runs the bus without the daemon; --no-publishing runs a daemon that refuses to
# publish. The command sees ZARVO_REMOTE_NETNS=1 and ZARVO_REMOTE_AVAHI=running, none or
# refusing. Where no namespace can be made, the command runs as it is, without those variables,
# and its namespace tests skip.
set -eu

mode=running
case "${1:-}" in
  --no-daemon) mode=none; shift ;;
  --no-publishing) mode=refusing; shift ;;
esac

if [ -z "${ZARVO_REMOTE_INSIDE:-}" ]; then
  # The daemon hands its folder to its own user, which a user namespace of one mapped id cannot:
  # root makes the namespaces directly.
  spaces=-rnm
  [ "$(id -u)" -eq 0 ] && spaces=-nm
  if ! unshare $spaces true 2>/dev/null; then
    echo "with_avahi: no network namespace can be made here; the namespace tests skip" >&2
    exec "$@"
  fi
  case "$mode" in
    none) flag=--no-daemon ;;
    refusing) flag=--no-publishing ;;
    *) flag= ;;
  esac
  ZARVO_REMOTE_INSIDE=1 exec unshare $spaces --propagation private "$0" $flag "$@"
fi

ip link set lo up
ip link add zr0 type veth peer name zr1
ip link set zr1 up
ip link set zr0 up
ip addr add 192.168.1.20/24 dev zr0
ip addr add 100.128.0.1/24 dev zr0
ip addr add 8.8.8.8/32 dev zr0

work=$(mktemp -d)
# The daemon's pid file and socket live in a fixed folder under /run: a private /run per
# namespace, so that nothing is left on the machine's own.
mount -t tmpfs tmpfs /run
mkdir -p /run/avahi-daemon

cat > "$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path=$work/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
publishing=no
[ "$mode" = refusing ] && publishing=yes
cat > "$work/avahi.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=zr0
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
disable-publishing=$publishing
publish-hinfo=no
publish-workstation=no
CONF

pids=
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $pids; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile >"$work/bus.log" 2>&1 &
pids="$!"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus_socket"
tries=0
until dbus-send --system --dest=org.freedesktop.DBus --print-reply / org.freedesktop.DBus.GetId >/dev/null 2>&1; do
  tries=$((tries + 1))
  [ "$tries" -lt 500 ] || { echo "with_avahi: the private bus did not start" >&2; cat "$work/bus.log" >&2; exit 1; }
  sleep 0.02
done

if [ "$mode" != none ]; then
  avahi-daemon -f "$work/avahi.conf" --no-drop-root --no-chroot --no-rlimits --no-proc-title >"$work/avahi.log" 2>&1 &
  pids="$! $pids"
  tries=0
  until dbus-send --system --dest=org.freedesktop.Avahi --print-reply / \
      org.freedesktop.Avahi.Server.GetState 2>/dev/null | grep -q "int32 2"; do
    tries=$((tries + 1))
    [ "$tries" -lt 500 ] || { echo "with_avahi: the Avahi daemon did not come up" >&2; cat "$work/avahi.log" >&2; exit 1; }
    sleep 0.02
  done
fi

status=0
ZARVO_REMOTE_NETNS=1 ZARVO_REMOTE_AVAHI=$mode "$@" || status=$?
exit "$status"
