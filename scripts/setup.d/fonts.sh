#!/usr/bin/env bash
# Fetches the four Geist faces and the two Geist Mono faces (SIL Open Font
# License) from the npm package `geist` at a fixed version, checks them and
# copies them into fonts/. Without network or npm the build goes on without
# them: the family "Geist" then falls back to fontconfig's sans and "Geist
# Mono" to its monospace.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
version=1.7.2
dest="$top/fonts"
cache="$top/.cache/geist-$version"
# Each face: its file name, its folder in the package and its SHA-256.
declare -A dir=(
  [Geist-Regular.ttf]=geist-sans [Geist-Medium.ttf]=geist-sans
  [Geist-SemiBold.ttf]=geist-sans [Geist-Bold.ttf]=geist-sans
  [GeistMono-Regular.ttf]=geist-mono [GeistMono-Medium.ttf]=geist-mono
)
declare -A sha=(
  [Geist-Regular.ttf]=5c8968eafb98a4c4f47033daf29e38e284a6f2a82eb017d171ab040fe7c4b615
  [Geist-Medium.ttf]=0090e004725f6f64b841715b4167920580f883fcf9b67fc6d744089103fec101
  [Geist-SemiBold.ttf]=612ec98df33935354f39e81e54101656961ab6e5549f64b63eb57868ba7bab8d
  [Geist-Bold.ttf]=e866b423b755233cae8bce6a37519f6fe630be9772fa08fc3114bff15bc8580f
  [GeistMono-Regular.ttf]=42d8ad2e610238e64e8abfcde3037c63f7850a73928742b7ab7229d897bcb155
  [GeistMono-Medium.ttf]=90b15711dc3779b2e64e8aff5228154dd019a90bce4947549c4a8a8a43f2ac25
)
faces=(Geist-Regular.ttf Geist-Medium.ttf Geist-SemiBold.ttf Geist-Bold.ttf
       GeistMono-Regular.ttf GeistMono-Medium.ttf)

checked() {  # checked FILE FACE: the file is that face, byte for byte
  [ -f "$1" ] && [ "$(sha256sum "$1" | cut -d' ' -f1)" = "${sha[$2]}" ]
}

all_there=1
for face in "${faces[@]}"; do
  checked "$dest/$face" "$face" || all_there=0
done
[ "$all_there" = 1 ] && exit 0

fallback() {
  echo "setup: the Geist faces are not available ($1); \"Geist\" falls back to fontconfig's sans" >&2
  exit 0
}

command -v npm >/dev/null || fallback "npm is not installed"
mkdir -p "$cache"
tarball="$cache/geist-$version.tgz"
if [ ! -f "$tarball" ]; then
  (cd "$cache" && timeout 180 npm pack "geist@$version" --silent >/dev/null 2>&1) ||
    fallback "npm pack geist@$version failed"
fi
rm -rf "$cache/package"
tar -xzf "$tarball" -C "$cache" package/LICENSE.txt \
  $(for face in "${faces[@]}"; do echo "package/dist/fonts/${dir[$face]}/$face"; done) ||
  { rm -f "$tarball"; fallback "the package does not hold the faces"; }
for face in "${faces[@]}"; do
  checked "$cache/package/dist/fonts/${dir[$face]}/$face" "$face" ||
    { rm -f "$tarball"; fallback "$face does not match its checksum"; }
done
mkdir -p "$dest"
for face in "${faces[@]}"; do
  cp "$cache/package/dist/fonts/${dir[$face]}/$face" "$dest/"
done
cp "$cache/package/LICENSE.txt" "$dest/OFL.txt"
echo "setup: Geist $version faces in fonts/" >&2
