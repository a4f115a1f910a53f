#!/usr/bin/env bash
# The program with a screen reader's bus: a private D-Bus session (run this under
# dbus-run-session), the AT-SPI bus and registry, the program with its accessibility on, and
# the AT-SPI client of accessibility_client.py. Needs an X server and a sound server
# (scripts/with-xvfb, scripts/with-pulse).
# Arguments: the program's folder.
set -u
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/lexavo-a11y-test-XXXXXX)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"; rm -rf "$bin/sound"' EXIT
[ -x /usr/libexec/at-spi-bus-launcher ] && [ -x /usr/bin/python3 ] ||
  { echo "at-spi2-core and python3-pyatspi are needed (scripts/install-deps installs them)"; exit 1; }
# What the program asks the desktop to open is written down, not opened.
mkdir "$work/path"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\n' "$work" >"$work/path/xdg-open"
chmod +x "$work/path/xdg-open"
rm -rf "$bin/sound"

/usr/libexec/at-spi-bus-launcher --launch-immediately 2>/dev/null &
pids+=($!)
PATH=$work/path:$PATH QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LANG=zh_CN.UTF-8 "$bin/lexavo" 2>"$work/lexavo.err" &
pids+=($!)
/usr/bin/python3 "$here/accessibility_client.py" "$work"
