#!/usr/bin/env bash
# The bundle's launcher entry passes desktop-file-validate, is installed under
# $XDG_DATA_HOME (default ~/.local/share) starting the bundle's own program,
# and stays inside the bundle's seal.
#   scripts/desktop_entry_test.sh BIN KEY TEAM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$1 key=$2 team=$3
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
check() {
  if ! "$@"; then
    echo "FAILED: $*" >&2
    exit 1
  fi
}

# A folder with a space and a dollar sign: the Exec key must quote them.
out="$work/my \$apps"
app=$("$here/make-bundle.sh" "$bin" "$out" "$key" "$team")
check desktop-file-validate "$app/share/applications/vorn.desktop"
check "$bin/vorn-codesign" --verify --deep --strict "$app"

XDG_DATA_HOME="$work/data" "$here/install-desktop-entry.sh" "$app" >/dev/null
entry="$work/data/applications/vorn.desktop"
check desktop-file-validate "$entry"
check cmp -s "$here/../icon/logo.png" "$work/data/icons/hicolor/64x64/apps/vorn.png"
check grep -qxF "Exec=\"$work/my \\\\\$apps/Vorn.app/bin/vorn\"" "$entry"
for line in 'Name=Vorn' 'Icon=vorn' 'Categories=Office;Utility;' 'Type=Application'; do
  check grep -qxF "$line" "$entry"
done

# Without XDG_DATA_HOME: under ~/.local/share.
env -u XDG_DATA_HOME HOME="$work/home" "$here/install-desktop-entry.sh" "$app" >/dev/null
check desktop-file-validate "$work/home/.local/share/applications/vorn.desktop"
check test -f "$work/home/.local/share/icons/hicolor/64x64/apps/vorn.png"

# Not a bundle: refused, nothing written.
if XDG_DATA_HOME="$work/none" "$here/install-desktop-entry.sh" "$work" 2>/dev/null; then
  echo "FAILED: a folder that is not a bundle was installed" >&2
  exit 1
fi
check test ! -e "$work/none"
echo "desktop entry: ok"
