# libsquish (Debian: libsquish-dev): DXT1/DXT3 compression in the texture
# tool and decoding in the DDS reader. Gives the target Squish::Squish.
find_path(SQUISH_INCLUDE_DIR squish.h)
find_library(SQUISH_LIBRARY NAMES squish)
if(NOT SQUISH_INCLUDE_DIR OR NOT SQUISH_LIBRARY)
  message(FATAL_ERROR "libsquish not found: install the package libsquish-dev")
endif()
add_library(Squish::Squish UNKNOWN IMPORTED)
set_target_properties(Squish::Squish PROPERTIES
  IMPORTED_LOCATION "${SQUISH_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${SQUISH_INCLUDE_DIR}")
