add_library(tallowmere_warnings INTERFACE)
target_compile_options(tallowmere_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -ffp-contract=off)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12's basic-block vectoriser drops the rounding of floats widened back
  # to doubles (a float hit point copied into double fields keeps the
  # double's digits), and the queries rely on exact rounding.
  target_compile_options(tallowmere_warnings INTERFACE -fno-tree-slp-vectorize)
endif()
if(TALLOWMERE_WERROR)
  # g++ 12 reports std::string copies as overlapping or uninitialised when
  # inlined at -O2 and above (its known false positives); they stay warnings.
  target_compile_options(tallowmere_warnings INTERFACE -Werror
    -Wno-error=restrict -Wno-error=maybe-uninitialized -Wno-error=stringop-overflow)
endif()
if(TALLOWMERE_SANITIZE)
  target_compile_options(tallowmere_warnings INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tallowmere_warnings INTERFACE -fsanitize=address,undefined)
endif()
if(TALLOWMERE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TALLOWMERE_FUZZ needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # The whole core is instrumented; only the fuzz targets link libFuzzer's main.
  target_compile_options(tallowmere_warnings INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g)
  target_link_options(tallowmere_warnings INTERFACE -fsanitize=address,undefined)
endif()
