#!/usr/bin/env bash
# Builds the example library headless and prints where the library file went.
# $1: the folder holding the built programs.
set -euo pipefail
bin=${1:?usage: build-example.sh BIN_DIR}
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$here/library/library.ini" ]; then
  echo "The example library is not part of this build yet; the program was built in $bin."
  exit 0
fi
out=${TALLOWMERE_EXAMPLE_OUT:-$here/../build/example}
mkdir -p "$out"
"$here/make-library-ini.sh" "$here/library" "$out" > "$out/library.ini"
TALLOWMERE_NONINTERACTIVE=1 "$bin/tallowmere" "$out/library.ini"
