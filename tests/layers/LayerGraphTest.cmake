# The layer graph written from small graphviz files: the layers come out
# from the bottom up with their links, outside targets other than the known
# libraries are left out, and a cycle fails.
#   cmake -DGRAPH=cmake/LayerGraph.cmake -DWORK=<scratch folder> -P LayerGraphTest.cmake

cmake_minimum_required(VERSION 3.25)

set(failures 0)

# Counts a failure unless the needle is found in the text (or, with
# FOUND set to FALSE, unless it is missing).
function(expect_text text needle found what)
  string(FIND "${text}" "${needle}" at)
  if((found AND at EQUAL -1) OR (NOT found AND NOT at EQUAL -1))
    message("FAILED: ${what}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  endif()
endfunction()

function(expect_exit rc success what)
  if((success AND NOT rc EQUAL 0) OR (NOT success AND rc EQUAL 0))
    message("FAILED: ${what}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  endif()
endfunction()

function(run name dot out_rc out_text)
  set(folder "${WORK}/${name}")
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  file(WRITE "${folder}/targets.dot" "${dot}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DDOT=${folder}/targets.dot -DOUT=${folder} -P "${GRAPH}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

set(sound [[digraph "Tallowmere" {
    "node0" [ label = "tallowmere_platform", shape = octagon ];
    "node1" [ label = "tallowmere_library", shape = octagon ];
    "node1" -> "node0"  // tallowmere_library -> tallowmere_platform
    "node2" [ label = "tallowmere_editor", shape = octagon ];
    "node2" -> "node1"  // tallowmere_editor -> tallowmere_library
    "node3" [ label = "Qt6::Widgets", shape = doubleoctagon ];
    "node2" -> "node3"  // tallowmere_editor -> Qt6::Widgets
    "node4" [ label = "Qt6::Core", shape = doubleoctagon ];
    "node3" -> "node4"  // Qt6::Widgets -> Qt6::Core
    "node5" [ label = "ZLIB::ZLIB", shape = septagon ];
    "node0" -> "node5" [ style = dotted ] // tallowmere_platform -> ZLIB::ZLIB
    "node6" [ label = "tallowmere_course", shape = pentagon ];
    "node6" -> "node1" [ style = dashed ] // tallowmere_course -> tallowmere_library
}
]])
run(sound "${sound}" rc text)
expect_exit(${rc} TRUE "a graph without a cycle is written: ${text}")
expect_text("${text}" "tallowmere_platform < tallowmere_library < tallowmere_course < tallowmere_editor" TRUE
  "the layers come from the bottom up: ${text}")
file(READ "${WORK}/sound/layers.md" md)
expect_text("${md}" "| tallowmere_library | tallowmere_platform (PUBLIC) |" TRUE "the library's row names its link")
expect_text("${md}" "| tallowmere_platform | ZLIB::ZLIB (PRIVATE) |" TRUE "a private link is marked")
expect_text("${md}" "| tallowmere_course | tallowmere_library (INTERFACE) |" TRUE "an interface link is marked")
expect_text("${md}" "Qt6::Core" FALSE "Qt's inner targets are left out")
file(READ "${WORK}/sound/layers.dot" dot)
expect_text("${dot}" "tallowmere_editor -> Qt6__Widgets [ style = solid ];" TRUE "the editor links Qt in the dot file")

set(cycle [[digraph "Tallowmere" {
    "node0" [ label = "tallowmere_shared", shape = octagon ];
    "node1" [ label = "tallowmere_library", shape = octagon ];
    "node2" [ label = "tallowmere_platform", shape = octagon ];
    "node0" -> "node2"  // tallowmere_shared -> tallowmere_platform
    "node0" -> "node1"  // tallowmere_shared -> tallowmere_library
    "node1" -> "node0"  // tallowmere_library -> tallowmere_shared
}
]])
run(cycle "${cycle}" rc text)
expect_exit(${rc} FALSE "a cycle fails")
string(REGEX REPLACE "[ \n]+" " " text "${text}")
expect_text("${text}" "in a cycle: tallowmere_library, tallowmere_shared" TRUE "the cycle's layers are named: ${text}")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} checks of the layer graph failed")
endif()
message("ok: the layer graph")
