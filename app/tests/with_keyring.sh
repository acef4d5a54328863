#!/bin/sh
# Runs a command with gnome-keyring's Secret Service started unlocked on the current session
# bus (dbus-run-session gives the test a private one), its files in a fresh folder.
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export HOME="$dir" XDG_RUNTIME_DIR="$dir" XDG_DATA_HOME="$dir/data"
mkdir -p "$XDG_DATA_HOME"
printf 'test-password' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
"$@"
