# SPDX-License-Identifier: MIT
# Each layer of src/ is a library that sees only its own room and the rooms below it. Its include
# folder in the build tree holds links to just those rooms, so an include that climbs a layer
# ("forms/MainWindow.h" from core/) names a file the compiler cannot find, and fails the build.
#
#   orvane_layer_rooms(TARGET ROOM...)   the rooms of src/ that TARGET's sources may include
function(orvane_layer_rooms target)
  cmake_path(SET source_root NORMALIZE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src)
  set(folder ${CMAKE_BINARY_DIR}/layers/${target})
  file(MAKE_DIRECTORY ${folder})
  foreach(room ${ARGN})
    if(NOT IS_SYMLINK ${folder}/${room})
      file(CREATE_LINK ${source_root}/${room} ${folder}/${room} SYMBOLIC RESULT made)
      if(NOT made EQUAL 0)
        # No links here (Windows without the right to make them): every room is seen, and the
        # layers are checked on the systems that have them.
        target_include_directories(${target} PUBLIC ${source_root})
        return()
      endif()
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${folder})
endfunction()
