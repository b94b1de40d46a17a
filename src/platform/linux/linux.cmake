# The Linux sound backend: libsndfile decodes, libpulse plays. No Qt in here.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ORVANE_PULSE REQUIRED IMPORTED_TARGET libpulse sndfile)

add_library(orvane_sound STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../Sound.h
  ${CMAKE_CURRENT_LIST_DIR}/AudioSource.h ${CMAKE_CURRENT_LIST_DIR}/AudioSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeMap.h ${CMAKE_CURRENT_LIST_DIR}/VolumeMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PulseSound.cpp
)
target_include_directories(orvane_sound PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(orvane_sound PUBLIC PkgConfig::ORVANE_PULSE)
