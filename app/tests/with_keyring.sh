#!/bin/sh
# Runs a command with gnome-keyring's Secret Service started unlocked on the current session
# bus (dbus-run-session gives the test a private one), its files in a fresh folder.
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# The same fresh home as every started program gets (test-support/js/fresh_home.mjs).
export HOME="$dir" XDG_RUNTIME_DIR="$dir" XDG_DATA_HOME="$dir/.local/share" XDG_CACHE_HOME="$dir/.cache" \
  XDG_CONFIG_HOME="$dir/.config" XDG_STATE_HOME="$dir/.local/state"
mkdir -p "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME"
# A prompt to unlock a locked keyring fails at once instead of waiting on a screen for a person.
unset DISPLAY WAYLAND_DISPLAY
printf 'test-password' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
"$@"
