# lib3ds (Debian's lib3ds-dev), the other reader of 3D Studio files: the tests' oracle for scenes
# and the benchmarks' peer for load_scene. Found once, as the imported target lib3ds::lib3ds.
include_guard(GLOBAL)
find_library(LIB3DS_LIBRARY NAMES 3ds REQUIRED)
find_path(LIB3DS_INCLUDE_DIR lib3ds/file.h REQUIRED)
add_library(lib3ds::lib3ds UNKNOWN IMPORTED)
set_target_properties(lib3ds::lib3ds PROPERTIES
  IMPORTED_LOCATION "${LIB3DS_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${LIB3DS_INCLUDE_DIR}")
