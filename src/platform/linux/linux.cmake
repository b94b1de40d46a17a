# SPDX-License-Identifier: MIT
# The Linux backends: libsndfile decodes, libpulse plays (no Qt in orvane_sound_pulse); the window
# system is plain Qt. orvane_sound_pulse is also included on its own by bench/sound.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/Layers.cmake)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ORVANE_PULSE REQUIRED IMPORTED_TARGET libpulse sndfile)

add_library(orvane_sound_pulse STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../Sound.h
  ${CMAKE_CURRENT_LIST_DIR}/../AlarmTone.h ${CMAKE_CURRENT_LIST_DIR}/../AlarmTone.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../AudibleCheck.h ${CMAKE_CURRENT_LIST_DIR}/../AudibleCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../WavImage.h ${CMAKE_CURRENT_LIST_DIR}/../WavImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../OpenApart.h ${CMAKE_CURRENT_LIST_DIR}/../OpenApart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioSource.h ${CMAKE_CURRENT_LIST_DIR}/AudioSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BackgroundOpener.h ${CMAKE_CURRENT_LIST_DIR}/BackgroundOpener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeMap.h ${CMAKE_CURRENT_LIST_DIR}/VolumeMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PulseLoop.h ${CMAKE_CURRENT_LIST_DIR}/PulseLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PulseSink.h ${CMAKE_CURRENT_LIST_DIR}/PulseSink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PulseStream.h ${CMAKE_CURRENT_LIST_DIR}/PulseStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PulseSound.h ${CMAKE_CURRENT_LIST_DIR}/PulseSound.cpp
)
# Includes go by path from src/ ("platform/Sound.h").
orvane_layer_rooms(orvane_sound_pulse platform)
find_package(Threads REQUIRED)
target_link_libraries(orvane_sound_pulse PUBLIC PkgConfig::ORVANE_PULSE Threads::Threads)
# Linked into the module, which shows nothing of it but its entry.
set_target_properties(orvane_sound_pulse PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

if(NOT ORVANE_SOUND_BACKEND_ONLY)
  # The sound module: libpulse, libsndfile and the libraries they bring are loaded on a worker
  # thread once the window shows, never before main(). It sits beside the program in the build
  # tree, and in <libdir>/orvane once installed.
  include(GNUInstallDirs)
  add_library(orvane_sound_module MODULE ${CMAKE_CURRENT_LIST_DIR}/SoundModuleEntry.cpp)
  target_link_libraries(orvane_sound_module PRIVATE orvane_sound_pulse)
  # Its entry is all it shows: nothing of libstdc++'s templates it holds meets the program's.
  set(ORVANE_SOUND_MODULE_SYMBOLS ${CMAKE_CURRENT_BINARY_DIR}/orvane-sound-module.map)
  file(WRITE ${ORVANE_SOUND_MODULE_SYMBOLS}
       "{ global: orvane_sound_module_create; local: *; };\n")
  target_link_options(orvane_sound_module PRIVATE
                      LINKER:--version-script=${ORVANE_SOUND_MODULE_SYMBOLS})
  set_property(TARGET orvane_sound_module APPEND PROPERTY LINK_DEPENDS
               ${ORVANE_SOUND_MODULE_SYMBOLS})
  # No run path, in the build tree or installed: its libraries come from the system's folders
  # only, never from the working folder (an empty entry) or its own.
  set_target_properties(orvane_sound_module PROPERTIES OUTPUT_NAME orvane-sound-pulse
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    SKIP_BUILD_RPATH ON INSTALL_RPATH "")
  # Debian's multiarch folder where there is one: the package's /usr/lib/<triplet>/orvane, which
  # dpkg does not take for a folder of public libraries (that would call ldconfig).
  if(CMAKE_LIBRARY_ARCHITECTURE)
    set(ORVANE_SOUND_MODULE_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/orvane)
  else()
    set(ORVANE_SOUND_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/orvane)
  endif()
  cmake_path(RELATIVE_PATH ORVANE_SOUND_MODULE_DIR BASE_DIRECTORY ${CMAKE_INSTALL_BINDIR}
             OUTPUT_VARIABLE ORVANE_SOUND_MODULE_FROM_BIN)

  # The helper that sets the alarm clock waking the computer: on its own, without Qt, as it is
  # the one program given a privilege (CAP_WAKE_ALARM, by the package). It sits with the
  # module: beside the program in the build tree, in the module's folder once installed.
  add_executable(orvane_wake_helper ${CMAKE_CURRENT_LIST_DIR}/WakeHelper.cpp)
  set_target_properties(orvane_wake_helper PROPERTIES OUTPUT_NAME orvane-wake-helper
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  # Hardened as Debian builds its programs: checked buffers, and relocations read-only.
  target_compile_definitions(orvane_wake_helper PRIVATE
    $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  target_link_options(orvane_wake_helper PRIVATE LINKER:-z,relro LINKER:-z,now)

  # How the program finds those files of its own, shared by the module's loader and the wake
  # timer.
  add_library(orvane_own_files STATIC
    ${CMAKE_CURRENT_LIST_DIR}/OwnFiles.h ${CMAKE_CURRENT_LIST_DIR}/OwnFiles.cpp)
  orvane_layer_rooms(orvane_own_files platform)
  target_compile_definitions(orvane_own_files PRIVATE
    ORVANE_OWN_FILES_FROM_BIN="${ORVANE_SOUND_MODULE_FROM_BIN}"
    ORVANE_WAKE_HELPER_FILE="$<TARGET_FILE_NAME:orvane_wake_helper>")
  set_target_properties(orvane_own_files PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  add_dependencies(orvane_own_files orvane_wake_helper)

  # What the program links for sound: the module's loader, which links neither library nor Qt.
  find_package(Threads REQUIRED)
  add_library(orvane_sound STATIC
    ${CMAKE_CURRENT_LIST_DIR}/../Sound.h
    ${CMAKE_CURRENT_LIST_DIR}/SoundModule.h ${CMAKE_CURRENT_LIST_DIR}/SoundModule.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LinuxSound.cpp)
  orvane_layer_rooms(orvane_sound platform)
  target_link_libraries(orvane_sound PUBLIC orvane_own_files ${CMAKE_DL_LIBS} Threads::Threads)
  target_compile_definitions(orvane_sound PRIVATE
    ORVANE_SOUND_MODULE_FILE="$<TARGET_FILE_NAME:orvane_sound_module>")
  add_dependencies(orvane_sound orvane_sound_module)
endif()

set(ORVANE_QT_BACKEND_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LinuxWindowSystem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinuxSleepInhibitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinuxCodePage932.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../InstanceChannel.h ${CMAKE_CURRENT_LIST_DIR}/LinuxInstanceChannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../TerminationSignals.h ${CMAKE_CURRENT_LIST_DIR}/TerminationSignals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../ProcessMemory.h ${CMAKE_CURRENT_LIST_DIR}/ProcessMemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../PowerEvents.h ${CMAKE_CURRENT_LIST_DIR}/LinuxPowerEvents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../WakeTimer.h ${CMAKE_CURRENT_LIST_DIR}/../WakeStatusNotice.h
  ${CMAKE_CURRENT_LIST_DIR}/LinuxWakeTimer.h ${CMAKE_CURRENT_LIST_DIR}/LinuxWakeTimer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../LoginStart.h
  ${CMAKE_CURRENT_LIST_DIR}/LinuxLoginStart.h ${CMAKE_CURRENT_LIST_DIR}/LinuxLoginStart.cpp)
# The sleep inhibitor, the power events, the wake timer and the single copy speak D-Bus; the
# wake timer runs the helper found beside the program.
find_package(Qt6 REQUIRED COMPONENTS DBus)
set(ORVANE_QT_BACKEND_LIBRARIES Qt6::DBus orvane_own_files)
