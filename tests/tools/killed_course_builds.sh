#!/usr/bin/env bash
# Course builds stopped at random moments, and course builds run at once.
#   killed_course_builds.sh BIN_DIR WORK_DIR [KILLS]
# The generated example course is built once without extra data (the
# previous course) and once with its reflections and lighting recalculated
# (the new course). Builds of the new kind are then killed at random moments
# spread over a build's run time: each must leave the previous course or the
# finished new one, byte for byte, and no temporary file. Then two builds of the same document run
# at once, ten times: both succeed and the course is the new one.
set -euo pipefail
bin=${1:?usage: killed_course_builds.sh BIN_DIR WORK_DIR [KILLS]}
work=${2:?usage: killed_course_builds.sh BIN_DIR WORK_DIR [KILLS]}
kills=${3:-50}

fail() {
  echo "killed_course_builds: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
export TALLOWMERE_NONINTERACTIVE=1 TALLOWMERE_REGISTRY="$work/registry" XDG_DATA_HOME="$work/data"
"$bin/mklibrary" example "$work/library" "$work/output" > /dev/null || fail "mklibrary example failed"
"$bin/mklibrary" course "$work/course" "$work/library" "$work/output" --cells-x 120 --cells-z 120 \
  > /dev/null 2> "$work/mklibrary.stderr" || fail "mklibrary course failed; see $work/mklibrary.stderr"

doc="$work/course/course.tlb"
course="$work/output/Tallowmere Example Course.QZK"
build() { "$bin/coursebuild" "$doc" "$@" > /dev/null 2>> "$work/coursebuild.stderr"; }
new_kind=(--lighting 2 --reflections 2)

build --lighting 0 || fail "the previous course was not built"
cp "$course" "$work/previous.QZK"
start=$(date +%s%N)
build "${new_kind[@]}" || fail "the new course was not built"
took_ms=$((($(date +%s%N) - start) / 1000000))
cp "$course" "$work/new.QZK"
cmp -s "$work/previous.QZK" "$work/new.QZK" && fail "the previous and the new course are alike"

previous=0 finished=0
for ((i = 1; i <= kills; i++)); do
  cp "$work/previous.QZK" "$course"
  "$bin/coursebuild" "$doc" "${new_kind[@]}" > /dev/null 2>> "$work/coursebuild.stderr" &
  pid=$!
  # Up to a tenth past a whole build, so that some builds finish.
  sleep "$(awk -v r="$RANDOM" -v ms="$took_ms" 'BEGIN { printf "%.3f", r / 32767 * ms * 1.1 / 1000 }')"
  kill -9 "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
  if cmp -s "$course" "$work/previous.QZK"; then
    previous=$((previous + 1))
  elif cmp -s "$course" "$work/new.QZK"; then
    finished=$((finished + 1))
  else
    cp "$course" "$work/killed-$i.QZK"
    fail "build $i, killed, left a course that is neither the previous nor the new one: $work/killed-$i.QZK"
  fi
  # The program's temporary files have no name while they are written. Only
  # replacing a file takes a name for the finished one, renamed over the old
  # one at once: a kill between the two leaves it, and the next build in the
  # folder removes it with every temporary of a process that is gone.
  named=$(find "$work/output" "$work/course" -name ".*.tallowmere-$pid-*" | head -n 3)
  if [ -n "$named" ]; then
    build "${new_kind[@]}" || fail "build $i: the build after a killed one failed"
    left=$(find "$work/output" "$work/course" -name ".*.tallowmere-$pid-*" | head -n 3)
    [ -z "$left" ] || fail "build $i, killed, left temporary files that the next build kept: $left"
  fi
  left=$(find "$work/output" "$work/course" -name '.*' -newer "$work/previous.QZK" | head -n 3)
  [ -z "$left" ] || fail "build $i, killed, left temporary files: $left"
done

for ((i = 1; i <= 10; i++)); do
  cp "$work/previous.QZK" "$course"
  build "${new_kind[@]}" & first=$!
  build "${new_kind[@]}" & second=$!
  wait "$first" || fail "run $i: the first of two builds at once failed"
  wait "$second" || fail "run $i: the second of two builds at once failed"
  cmp -s "$course" "$work/new.QZK" || fail "run $i: two builds at once left another course"
done

echo "killed_course_builds: $kills builds killed within ${took_ms} ms: $previous left the previous course," \
  "$finished the new one; 10 pairs of builds at once gave the new course"
