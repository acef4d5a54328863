#!/bin/sh
# Runs the command with openbox managing the display's windows (stacking and the active
# window follow a real window manager), and ends openbox afterwards.
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The window manager is ready once it announces itself on the root window (10 s at most).
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  tries=$((tries + 1))
  [ "$tries" -gt 200 ] && break
  sleep 0.05
done
"$@"
code=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $code
