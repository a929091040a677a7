#!/usr/bin/env bash
# Runs inside a fresh dbus-run-session: starts a keyring on that bus (with a
# password, so its login collection exists and writes need no prompt), records
# the bus address for the test, then becomes the WebDriver server.
set -u
dir="$1"; port="$2"
printf '%s' "${DBUS_SESSION_BUS_ADDRESS:-}" > "$dir/bus"
# The keyring stays in the foreground, in this session's process group, so
# that ending the group ends it; it is ready once it owns its bus name.
if command -v gnome-keyring-daemon >/dev/null 2>&1; then
  printf 'norvane-e2e' | gnome-keyring-daemon --foreground --unlock --components=secrets >"$dir/keyring.env" 2>/dev/null &
  for _ in $(seq 100); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true && break
    sleep 0.05
  done
fi
exec WebKitWebDriver --port="$port" --host=127.0.0.1
