add_library(tallowmere_warnings INTERFACE)
target_compile_options(tallowmere_warnings INTERFACE
  -Wall -Wextra -Wshadow -ffp-contract=off)
if(TALLOWMERE_WERROR)
  target_compile_options(tallowmere_warnings INTERFACE -Werror)
endif()
if(TALLOWMERE_SANITIZE)
  target_compile_options(tallowmere_warnings INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tallowmere_warnings INTERFACE -fsanitize=address,undefined)
endif()
