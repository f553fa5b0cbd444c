#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need and that is
# missing. Each component lists its packages in scripts/packages/<component>.txt
# (one name a line, '#' starts a comment), so components add theirs without
# touching this script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

mapfile -t wanted < <(cat "$here"/packages/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Post-install steps of components (fonts fetched from npm and the like).
for hook in "$here"/setup.d/*.sh; do
  [ -e "$hook" ] && bash "$hook"
done
exit 0
