#!/usr/bin/env bash
# Set-up, build and the two jobs of the README:
#   ./build.sh run    install what is missing, build, build the example library
#   ./build.sh test   install what is missing, check the layers, build, run every test
set -euo pipefail
cd "$(dirname "$0")"
top=$PWD

packages=(g++ cmake ninja-build pkg-config qt6-base-dev libsquish-dev zlib1g-dev
          googletest libgtest-dev libgmock-dev libbenchmark-dev locales xauth)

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

jobs=$(nproc 2>/dev/null || echo 4)

configure_build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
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
    ctest --test-dir build/release --output-on-failure -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      LSAN_OPTIONS=suppressions="$top/tests/lsan.supp" \
      ctest --test-dir build/asan --output-on-failure -j "$jobs"
    echo "All tests passed."
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
