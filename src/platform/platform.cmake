# SPDX-License-Identifier: MIT
# Picks the backends of the platform being built for; callers only see the interface headers.
# Each system's folder defines the Qt-free library orvane_sound and lists in
# ORVANE_QT_BACKEND_SOURCES the sources of its Qt-side backends (window system, sleep
# inhibitor), which the Qt library compiles; the
# Qt steps both window backends share are added here.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/windows.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/linux/linux.cmake)
endif()
list(APPEND ORVANE_QT_BACKEND_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/WindowSystem.h
  ${CMAKE_CURRENT_LIST_DIR}/WindowSteps.h ${CMAKE_CURRENT_LIST_DIR}/WindowSteps.cpp)
