# Sourced by make-bundle.sh and install-desktop-entry.sh: the launcher entry
# of a bundle, and the quoting its Exec key needs.

# PATH as one Exec argument: quoted when it holds a reserved character, then
# escaped as a desktop-entry string (every backslash doubled, % as %%).
desktop_exec_arg() {
  local p=${1//%/%%}
  if [[ $p =~ [[:space:]\"\'\\\>\<~\|\&\;\$\*\?\#\(\)\`] ]]; then
    p=${p//\\/\\\\}
    p=${p//\"/\\\"}
    p=${p//\`/\\\`}
    p=${p//\$/\\\$}
    p="\"$p\""
  fi
  printf '%s' "${p//\\/\\\\}"
}

# The entry that starts the program at PATH.
desktop_entry() {
  cat <<ENTRY
[Desktop Entry]
Type=Application
Name=Vorn
Exec=$(desktop_exec_arg "$1")
Icon=vorn
Terminal=false
Categories=Office;Utility;
ENTRY
}
