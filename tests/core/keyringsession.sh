#!/bin/sh
# Runs a test program in a D-Bus session of its own with an unlocked gnome-keyring, whose
# files go to a temporary folder that is removed afterwards: no real keyring is touched.
set -eu
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/share" "$dir/runtime"
chmod 700 "$dir/runtime"
export XDG_DATA_HOME="$dir/share" XDG_RUNTIME_DIR="$dir/runtime"
dbus-run-session -- sh -c '
  printf "%s" "chave-de-teste" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' sh "$@"
