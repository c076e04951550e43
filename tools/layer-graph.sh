#!/usr/bin/env bash
# Writes docs/layers.dot and docs/layers.md: the graph of the layer targets as
# the build links them (cmake --graphviz on a fresh configuration), and fails
# when the layers depend on each other in a cycle.
#   tools/layer-graph.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# CMake reads these graph options from the build folder.
cat > "$work/CMakeGraphVizOptions.cmake" <<'OPTIONS'
set(GRAPHVIZ_EXECUTABLES OFF)
set(GRAPHVIZ_GENERATE_PER_TARGET OFF)
set(GRAPHVIZ_GENERATE_DEPENDERS OFF)
OPTIONS
cmake -S "$top" -B "$work" -DBUILD_TESTING=OFF --graphviz="$work/targets.dot" >/dev/null
cmake -DDOT="$work/targets.dot" -DOUT="$top/docs" -P "$top/cmake/LayerGraph.cmake"
