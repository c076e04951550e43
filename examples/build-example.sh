#!/usr/bin/env bash
# Generates the example library, builds it headless and checks the result;
# then the example course over it: its sources and library document, the
# document's library (with the course's trees), the course built headless
# with coursebuild and checked.
#   build-example.sh BIN_DIR
# BIN_DIR holds the built programs (tallowmere, mklibrary, qzbcheck, dxtex,
# coursebuild, qzkcheck).
# Output goes to $TALLOWMERE_EXAMPLE_OUT (default: build/example of the
# checkout); the library is registered in $TALLOWMERE_REGISTRY when that is
# set, else in a registry folder of its own under the output folder.
set -euo pipefail
bin=${1:?usage: build-example.sh BIN_DIR}
bin=$(cd "$bin" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
out=${TALLOWMERE_EXAMPLE_OUT:-$here/../build/example}
mkdir -p "$out"
out=$(cd "$out" && pwd)

fail() {
  echo "build-example: $*" >&2
  exit 1
}

for program in tallowmere mklibrary qzbcheck dxtex coursebuild qzkcheck; do
  [ -x "$bin/$program" ] || fail "$bin/$program is missing; build the project first."
done

library="$out/library"   # the generated sources and library.ini
temp="$out/output"       # the ini's Temp: the .QZB, its log, the .dds files
registry=${TALLOWMERE_REGISTRY:-$out/registry}

"$bin/mklibrary" example "$library" "$temp" || fail "the example library could not be generated."
ini="$library/library.ini"
name=$(sed -n 's/^name - //p' "$library/manifest.txt")
[ -n "$name" ] || fail "$library/manifest.txt has no library name."
qzb="$temp/$name.QZB"
log="$temp/$name.log"
stderr="$out/tallowmere.stderr"

echo "Building the example library from $ini"
status=0
TALLOWMERE_NONINTERACTIVE=1 TALLOWMERE_REGISTRY="$registry" "$bin/tallowmere" "$ini" 2> "$stderr" || status=$?
if [ "$status" -ne 0 ]; then
  if grep -qs "not built yet" "$stderr" "$log"; then
    echo "The headless library build is not part of this program yet; the example sources are in $library."
    exit 0
  fi
  echo "build-example: tallowmere exited with status $status; the library was not built." >&2
  for f in "$log" "$stderr"; do
    if [ -s "$f" ]; then
      echo "--- last lines of $f:" >&2
      tail -n 20 "$f" >&2
    fi
  done
  exit 1
fi
[ -f "$qzb" ] || fail "tallowmere reported success but $qzb is missing."
# A texture the tool could not convert goes into the library without an
# image; the example is meant to be whole.
missing=$(grep -c -e "holds no image" -e "Unable to launch" "$log" || true)
[ "$missing" -eq 0 ] || fail "$missing pictures could not be converted; see $log."

"$bin/qzbcheck" "$qzb" || fail "$qzb does not pass the library check."

echo "The example library:  $qzb ($(stat -c %s "$qzb") bytes)"
echo "Its log:              $log"
echo "Registered in:        $registry"

# The course: its designer's files and document, and the document's library.
course="$out/course"
document="$course/course.tlb"
courselog="$course/course.log"
rm -f "$courselog"
echo "Writing the example course into $course"
TALLOWMERE_NONINTERACTIVE=1 TALLOWMERE_REGISTRY="$registry" \
  "$bin/mklibrary" course "$course" "$library" "$temp" 2> "$out/mklibrary-course.stderr" ||
  fail "the example course could not be written; see $out/mklibrary-course.stderr and $courselog."
courseqzb="$temp/Tallowmere Example Course.QZB"
[ -f "$courseqzb" ] || fail "the course's library $courseqzb is missing."
missing=$(grep -c -e "holds no image" -e "Unable to launch" "$courselog" || true)
[ "$missing" -eq 0 ] || fail "$missing pictures of the course's library could not be converted; see $courselog."
"$bin/qzbcheck" "$courseqzb" || fail "$courseqzb does not pass the library check."

echo "Building the example course from $document"
status=0
built=$(TALLOWMERE_NONINTERACTIVE=1 TALLOWMERE_REGISTRY="$registry" "$bin/coursebuild" "$document" \
  2> "$out/coursebuild.stderr") || status=$?
if [ "$status" -ne 0 ]; then
  echo "build-example: coursebuild exited with status $status; the course was not built." >&2
  tail -n 20 "$courselog" >&2 || true
  exit 1
fi
qzk=${built#coursebuild: wrote }
[ -f "$qzk" ] || fail "coursebuild reported $qzk, which is missing."
"$bin/qzkcheck" "$qzk" || fail "$qzk does not pass the course check."

echo "The example course:   $qzk ($(stat -c %s "$qzk") bytes)"
echo "Its library:          $courseqzb"
echo "Its document and log: $document, $courselog"
