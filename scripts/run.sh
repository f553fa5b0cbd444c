#!/usr/bin/env bash
# Sets up the machine, builds, and starts the application.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/setup.sh"
dir=$("$here/build.sh")
exec "$dir/bin/vorn" "$@"
