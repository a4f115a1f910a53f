#!/usr/bin/env bash
# Validates the desktop entry (as an install writes it) and the AppStream metainfo.
# Arguments: this folder, a scratch folder.
set -euo pipefail
src=$1 out=$2
mkdir -p "$out"
sed 's|@LEXAVO_EXEC@|/usr/local/lib/lexavo/lexavo|' "$src/org.lexavo.Lexavo.desktop.in" >"$out/org.lexavo.Lexavo.desktop"
desktop-file-validate "$out/org.lexavo.Lexavo.desktop"
appstreamcli validate --no-net --pedantic "$src/org.lexavo.Lexavo.metainfo.xml"
python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$src/org.lexavo.Lexavo.svg"
echo "desktop entry, metainfo and icon are valid"
