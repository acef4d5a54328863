#!/bin/sh
# Runs a test program on a desktop of two side-by-side monitors, LEFT and RIGHT (1920x1080
# each, split from one wide Xvfb screen), with openbox as the window manager. Meant to run
# under `xvfb-run -s "-noreset -screen 0 3840x1080x24"`: without -noreset the server forgets
# the monitors when xrandr disconnects.
set -eu
home=$(mktemp -d)
trap 'kill "$wm" 2>/dev/null || true; rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" openbox --sm-disable &
wm=$!
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  tries=$((tries + 1))
  [ "$tries" -lt 200 ] || { echo "openbox did not start" >&2; exit 1; }
  sleep 0.05
done
xrandr --setmonitor LEFT 1920/508x1080/286+0+0 screen
xrandr --setmonitor RIGHT 1920/508x1080/286+1920+0 none
TAVO_TEST_DESKTOP=two-monitors "$@"
