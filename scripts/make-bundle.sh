#!/usr/bin/env bash
# Lays out an installed copy, OUT/Vorn.app/bin/{vorn, vorn-dictate, vorn-ditto,
# vorn-codesign, vorn-open}, from the executables in BIN, with its launcher
# entry and icon under OUT/Vorn.app/share (scripts/install-desktop-entry.sh
# puts them where the desktop looks), and seals it with the Ed25519 private
# key KEY under TEAM, so the updater can verify and swap it whole.
#   scripts/make-bundle.sh BIN OUT KEY TEAM
# `cmake --build build --target bundle` runs it with the build's key and team.
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 BIN OUT KEY TEAM" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop-entry.inc.sh"
bin=$1 out=$2 key=$3 team=$4
app="$out/Vorn.app"
rm -rf -- "$app"
mkdir -p -- "$app/bin"
for tool in vorn vorn-dictate vorn-ditto vorn-codesign vorn-open; do
  if [ -x "$bin/$tool" ]; then
    cp -p -- "$bin/$tool" "$app/bin/$tool"
  elif [ "$tool" != vorn ] && [ "$tool" != vorn-dictate ]; then
    echo "$0: $bin/$tool is missing" >&2
    exit 1
  fi
done
mkdir -p -- "$app/share/applications" "$app/share/icons/hicolor/64x64/apps"
cp -- "$here/../icon/logo.png" "$app/share/icons/hicolor/64x64/apps/vorn.png"
desktop_entry "$(cd -- "$app" && pwd)/bin/vorn" >"$app/share/applications/vorn.desktop"
"$bin/vorn-codesign" --sign "$key" --identifier app.vorn --team "$team" "$app"
echo "$app"
