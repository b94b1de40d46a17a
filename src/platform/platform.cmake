# Picks the backends of the platform being built for; callers only see the interface headers.
# Each backend folder defines the Qt-free library orvane_sound and lists in
# ORVANE_WINDOW_SOURCES the sources of its WindowSystem.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/winmm/winmm.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/pulse/pulse.cmake)
  set(ORVANE_WINDOW_SOURCES src/platform/qt/QtWindowSystem.cpp)
endif()
