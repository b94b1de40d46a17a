# The Windows backends: winmm plays and sets the volume, the system menu loses Size.
add_library(orvane_sound STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../Sound.h
  ${CMAKE_CURRENT_LIST_DIR}/WinApi.h
  ${CMAKE_CURRENT_LIST_DIR}/WinmmSound.cpp
)
target_include_directories(orvane_sound PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(orvane_sound PUBLIC winmm)

set(ORVANE_WINDOW_SOURCES src/platform/windows/WinWindowSystem.cpp)
set(ORVANE_FILESYSTEM_SOURCES src/platform/winmm/WinFileSystem.cpp)
