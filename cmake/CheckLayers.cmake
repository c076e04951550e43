# The layering check: fails when a source file includes a header of a layer
# above its own, or when a file outside editor/ and app/ (and their tests)
# includes Qt.
#   cmake -DROOT=<source tree> -P cmake/CheckLayers.cmake
# Quoted includes name their header from the source root ("library/Lights.h").
# Each file belongs to the layer of the longest prefix below that matches its
# path; a file or header that none matches is not checked.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P CheckLayers.cmake")
endif()

# prefix|rank|layer, from the bottom up. A layer may include its own rank and
# every lower one. The tests of a layer stand at its rank.
set(LAYERS
  "platform/|0|platform"
  "resources/|1|resources"
  "shared/|2|shared"
  "platform/coursedata/|3|coursedata"
  "platform/coursecompiler/|4|coursecompiler"
  "library/|5|library"
  "course/|6|course"
  "tools/|7|tools"
  "bench/|7|tools"
  "editor/|8|editor"
  "app/|9|app"
  "tests/support/|0|platform"
  "tests/support/TestMain.cpp|1|resources"
  "tests/platform/|0|platform"
  "tests/resources/|1|resources"
  "tests/shared/|2|shared"
  "tests/platform/coursedata/|3|coursedata"
  "tests/platform/coursecompiler/|4|coursecompiler"
  "tests/library/|5|library"
  "tests/course/|6|course"
  "tests/tools/|7|tools"
  "tests/children/|7|tools"
  "tests/fuzz/|7|tools"
  "tests/editor/|8|editor"
  "tests/app/|9|app")
# The lowest rank that may include Qt.
set(FIRST_QT_RANK 8)

# Sets <out>_RANK and <out>_NAME for the path; both empty when no prefix matches.
function(layer_of path out)
  set(best_length -1)
  set(rank "")
  set(name "")
  foreach(entry IN LISTS LAYERS)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 prefix)
    string(LENGTH "${prefix}" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL prefix AND length GREATER best_length)
      set(best_length ${length})
      list(GET fields 1 rank)
      list(GET fields 2 name)
    endif()
  endforeach()
  set(${out}_RANK "${rank}" PARENT_SCOPE)
  set(${out}_NAME "${name}" PARENT_SCOPE)
endfunction()

set(files "")
foreach(folder platform resources shared library course editor app tools bench tests)
  file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  list(APPEND files ${found})
endforeach()
list(SORT files)
set(problems "")
set(checked 0)
foreach(file IN LISTS files)
  layer_of("${file}" own)
  if(own_RANK STREQUAL "")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(header "${CMAKE_MATCH_1}")
      layer_of("${header}" used)
      if(NOT used_RANK STREQUAL "" AND used_RANK GREATER own_RANK)
        string(APPEND problems
          "${file} (${own_NAME}) includes ${header} of ${used_NAME}, a layer above its own\n")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<(Q[A-Za-z0-9_]*(/[^>]*)?)>")
      if(own_RANK LESS FIRST_QT_RANK)
        string(APPEND problems
          "${file} (${own_NAME}) includes <${CMAKE_MATCH_1}>: only editor and app use Qt\n")
      endif()
    endif()
  endforeach()
endforeach()

if(problems)
  message("${problems}")
  message(FATAL_ERROR "The layering check failed.")
endif()
message(STATUS "Layers: ${checked} files include nothing above their layer.")
