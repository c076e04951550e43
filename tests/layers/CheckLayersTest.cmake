# The layering check run on small trees written here: a sound tree passes,
# and each wrong include fails with its own message.
#   cmake -DCHECKER=cmake/CheckLayers.cmake -DWORK=<scratch folder> -P CheckLayersTest.cmake

cmake_minimum_required(VERSION 3.25)

set(failures 0)

# Writes the files ("path=include;path=include;..."), each holding the one
# include, into a fresh tree and runs the checker on it.
function(run_case name files expect_failure expect_text)
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  foreach(entry IN LISTS files)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 path)
    list(GET parts 1 include)
    file(WRITE "${root}/${path}" "// a file of the case\n#include ${include}\n\nint x;\n")
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${root} -P "${CHECKER}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(text "${out}${err}")
  set(ok TRUE)
  if(expect_failure AND rc EQUAL 0)
    set(ok FALSE)
  elseif(NOT expect_failure AND NOT rc EQUAL 0)
    set(ok FALSE)
  endif()
  if(expect_text)
    string(FIND "${text}" "${expect_text}" at)
    if(at EQUAL -1)
      set(ok FALSE)
    endif()
  endif()
  if(NOT ok)
    message("FAILED ${name}: exit ${rc}, expected a message containing \"${expect_text}\"; output:\n${text}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  else()
    message("ok ${name}")
  endif()
endfunction()

# Every layer using the one below it, and Qt where it belongs.
run_case(sound
  "resources/R.cpp=\"platform/win/Types.h\";shared/S.h=\"resources/StringTable.h\";platform/coursecompiler/C.cpp=\"platform/coursedata/LibraryC.h\";library/L.cpp=\"platform/coursecompiler/Patch.h\";course/B.cpp=\"library/TallowmereDoc.h\";editor/E.cpp=<QWidget>;app/A.cpp=\"editor/TallowmereView.h\";tests/editor/e_test.cpp=<QtWidgets/QDialog>;tests/platform/p_test.cpp=\"tests/support/TestSupport.h\";tests/support/TestMain.cpp=\"resources/StringTable.h\";tools/coursebuild/main.cpp=\"course/CourseBuilder.h\""
  FALSE "include nothing above their layer")

run_case(platform_includes_library
  "platform/win/Bad.cpp=\"library/TallowmereDoc.h\""
  TRUE "platform/win/Bad.cpp (platform) includes library/TallowmereDoc.h of library, a layer above its own")
run_case(coursedata_includes_coursecompiler
  "platform/coursedata/Bad.cpp=\"platform/coursecompiler/Patch.h\""
  TRUE "platform/coursedata/Bad.cpp (coursedata) includes platform/coursecompiler/Patch.h of coursecompiler")
run_case(library_includes_course
  "library/Bad.cpp=\"course/CourseFiles.h\""
  TRUE "library/Bad.cpp (library) includes course/CourseFiles.h of course, a layer above its own")
run_case(editor_includes_app
  "editor/Bad.cpp=\"app/TallowmereApp.h\""
  TRUE "editor/Bad.cpp (editor) includes app/TallowmereApp.h of app, a layer above its own")
run_case(test_includes_above_its_layer
  "tests/platform/bad_test.cpp=\"tests/library/items/ItemTestSupport.h\""
  TRUE "tests/platform/bad_test.cpp (platform) includes tests/library/items/ItemTestSupport.h of library")
run_case(shared_uses_qt
  "shared/Bad.h=<QString>"
  TRUE "shared/Bad.h (shared) includes <QString>: only editor and app use Qt")
run_case(tool_uses_qt
  "tools/qzkcheck/main.cpp=<QtCore/QFile>"
  TRUE "tools/qzkcheck/main.cpp (tools) includes <QtCore/QFile>: only editor and app use Qt")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} cases of the layering check failed")
endif()
