# The Linux backends: libsndfile decodes, libpulse plays (no Qt in orvane_sound); the window
# system is plain Qt. Also included on its own by bench/sound.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ORVANE_PULSE REQUIRED IMPORTED_TARGET libpulse sndfile)

add_library(orvane_sound STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../Sound.h
  ${CMAKE_CURRENT_LIST_DIR}/AudioSource.h ${CMAKE_CURRENT_LIST_DIR}/AudioSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeMap.h ${CMAKE_CURRENT_LIST_DIR}/VolumeMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PulseSound.cpp
)
# Includes go by path from src/ ("platform/Sound.h").
cmake_path(SET ORVANE_SOURCE_ROOT NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../..)
target_include_directories(orvane_sound PUBLIC ${ORVANE_SOURCE_ROOT})
target_link_libraries(orvane_sound PUBLIC PkgConfig::ORVANE_PULSE)

set(ORVANE_QT_BACKEND_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LinuxWindowSystem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinuxSleepInhibitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinuxCodePage932.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../InstanceChannel.h ${CMAKE_CURRENT_LIST_DIR}/LinuxInstanceChannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../TerminationSignals.h ${CMAKE_CURRENT_LIST_DIR}/TerminationSignals.cpp)
# The sleep inhibitor speaks D-Bus; a second start finds the running copy over a local socket.
find_package(Qt6 REQUIRED COMPONENTS DBus Network)
set(ORVANE_QT_BACKEND_LIBRARIES Qt6::DBus Qt6::Network)
