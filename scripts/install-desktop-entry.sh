#!/usr/bin/env bash
# Puts the launcher entry and the icon of the bundle APP (a Vorn.app made by
# make-bundle.sh) where the desktop looks for them: $XDG_DATA_HOME (default
# ~/.local/share)/applications/vorn.desktop, starting APP/bin/vorn wherever
# APP now is, and icons/hicolor/64x64/apps/vorn.png.
#   scripts/install-desktop-entry.sh APP
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 APP" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop-entry.inc.sh"
app=$(cd -- "$1" && pwd)
icon="$app/share/icons/hicolor/64x64/apps/vorn.png"
if [ ! -x "$app/bin/vorn" ] || [ ! -f "$icon" ]; then
  echo "$0: $app is not a Vorn bundle (no bin/vorn or no icon)" >&2
  exit 1
fi
data=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p -- "$data/applications" "$data/icons/hicolor/64x64/apps"
cp -- "$icon" "$data/icons/hicolor/64x64/apps/vorn.png"
desktop_entry "$app/bin/vorn" >"$data/applications/vorn.desktop.new"
mv -f -- "$data/applications/vorn.desktop.new" "$data/applications/vorn.desktop"
if command -v update-desktop-database >/dev/null; then
  update-desktop-database -q "$data/applications" || true
fi
echo "$data/applications/vorn.desktop"
