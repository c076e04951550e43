#!/bin/sh
# Makes the pictures of docs/ with the built widget tests: the main window,
# the Render Properties dialog, the ball behaviour sheet and a sound page.
#   tools/screenshots.sh [BUILD_DIR]     BUILD_DIR: default build/release
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
QT_QPA_PLATFORM=offscreen TALLOWMERE_SCREENSHOTS="$top/docs" \
  "$build/bin/app_tests" --gtest_filter='ScreenshotTest.*'
ls -l "$top"/docs/*.png
