#!/usr/bin/env bash
# Runs inside a fresh dbus-run-session: starts a keyring on that bus (with a
# password, so its login collection exists and writes need no prompt), records
# the bus address for the test, then becomes the WebDriver server.
set -u
dir="$1"; port="$2"
printf '%s' "${DBUS_SESSION_BUS_ADDRESS:-}" > "$dir/bus"
if command -v gnome-keyring-daemon >/dev/null 2>&1; then
  printf 'norvane-e2e' | gnome-keyring-daemon --unlock --components=secrets --daemonize >"$dir/keyring.env" 2>/dev/null || true
fi
exec WebKitWebDriver --port="$port" --host=127.0.0.1
