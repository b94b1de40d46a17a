# Picks the backends of the platform being built for; callers only see the interface headers.
# Each backend folder defines the Qt-free library orvane_sound and lists in
# ORVANE_WINDOW_SOURCES the sources of its WindowSystem, in ORVANE_FILESYSTEM_SOURCES those of
# its durable file replacement (FileSystem.h).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/windows.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/linux/linux.cmake)
  set(ORVANE_WINDOW_SOURCES src/platform/linux/LinuxWindowSystem.cpp)
  set(ORVANE_FILESYSTEM_SOURCES src/platform/posix/PosixFileSystem.cpp)
endif()
