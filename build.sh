#!/usr/bin/env bash
# Set-up, build and the two jobs of the README:
#   ./build.sh run    install what is missing, build, build the example library
#   ./build.sh test   install what is missing, check the layers, build, run every test, fuzz
# TALLOWMERE_JOBS caps the parallel jobs (default: every core);
# TALLOWMERE_FUZZ_SECONDS is how long each fuzz target runs (default 20).
set -euo pipefail
cd "$(dirname "$0")"
top=$PWD

packages=(g++ cmake ninja-build pkg-config qt6-base-dev libsquish-dev zlib1g-dev
          googletest libgtest-dev libgmock-dev libbenchmark-dev locales xauth
          clang libclang-rt-dev)

need_locale() { ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; }

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    if [ "$(id -u)" = 0 ]; then
      export DEBIAN_FRONTEND=noninteractive
      apt-get update -q
      apt-get install -y -q --no-install-recommends "${missing[@]}"
    else
      echo "Missing packages. Run as root:"
      echo "  apt-get install -y --no-install-recommends ${missing[*]}"
      exit 1
    fi
  fi
  # The number-formatting tests run under a German locale.
  if need_locale && [ "$(id -u)" = 0 ]; then
    sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen 2>/dev/null || true
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
  fi
}

jobs=${TALLOWMERE_JOBS:-$(nproc 2>/dev/null || echo 4)}

configure_build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# Every test of a build, each in a process of its own (ctest), then each test
# binary once more as one process in a shuffled order, so that no test
# passes only for its own process or its place in the order. No test at all
# is a failure.
run_tests() { # dir
  local dir=$1
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --no-tests=error
  local program environment
  while read -r program environment; do
    [ -n "$program" ] || continue
    if [ ! -x "$dir/bin/$program" ]; then
      echo "$dir/bin/$program was not built." >&2
      exit 1
    fi
    echo "$dir: $program as one shuffled process"
    env $environment "$dir/bin/$program" --gtest_shuffle --gtest_brief=1 </dev/null
  done <"$dir/test-programs.txt"
}

# Builds the fuzz targets with clang and runs each from its seeds for a
# bounded time; a crash, leak or sanitizer report fails. Prints how many
# executions a second each target made.
run_fuzzers() {
  local dir=build/fuzz seconds=${TALLOWMERE_FUZZ_SECONDS:-20}
  CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALLOWMERE_FUZZ=ON -DBUILD_TESTING=OFF -DTALLOWMERE_BUILD_UI=OFF >/dev/null
  cmake --build "$dir" --target fuzzers -j "$jobs"
  rm -rf "$dir/seeds" "$dir/runs"
  "$dir/bin/fuzz_seeds" "$top/$dir/seeds"
  local target
  while read -r target; do
    [ -n "$target" ] || continue
    local run="$top/$dir/runs/$target"
    mkdir -p "$run/corpus"
    # Run in its own folder, where a crash or leak leaves its input.
    if ! (cd "$run" && "$top/$dir/bin/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
            -print_final_stats=1 "$run/corpus" "$top/$dir/seeds/$target" >log 2>&1); then
      echo "fuzz_$target found a problem (its input is in $run):" >&2
      grep -v '^#' "$run/log" | tail -n 40 >&2
      exit 1
    fi
    echo "fuzz_$target: $(sed -n 's/^stat::average_exec_per_sec: *//p' "$run/log") executions a second for ${seconds} s"
  done <"$dir/fuzz-targets.txt"
}

case "${1:-}" in
  run)
    install_missing
    configure_build build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    exec "$top/examples/build-example.sh" "$top/build/release/bin"
    ;;
  test)
    install_missing
    # No file includes a header of a layer above its own; only the UI uses Qt.
    cmake -DROOT="$top" -P "$top/cmake/CheckLayers.cmake"
    # BUILD_TESTING explicitly: "run" leaves it off in build/release.
    configure_build build/release -DCMAKE_BUILD_TYPE=Release -DTALLOWMERE_WERROR=ON -DBUILD_TESTING=ON
    configure_build build/asan -DCMAKE_BUILD_TYPE=Debug -DTALLOWMERE_SANITIZE=ON -DTALLOWMERE_WERROR=ON -DBUILD_TESTING=ON
    export QT_QPA_PLATFORM=offscreen
    run_tests build/release
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      LSAN_OPTIONS=suppressions="$top/tests/lsan.supp" run_tests build/asan
    run_fuzzers
    echo "All tests passed."
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
