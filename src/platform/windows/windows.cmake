# SPDX-License-Identifier: MIT
# The Windows backends: winmm plays, and Core Audio sets the outputs' level and mute; the window
# system edits the system menu and brings the window forward through the Windows API; a
# waitable timer wakes the computer, and powrprof tells whether the power plan lets it.
add_library(orvane_sound STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../Sound.h
  ${CMAKE_CURRENT_LIST_DIR}/../AlarmTone.h ${CMAKE_CURRENT_LIST_DIR}/../AlarmTone.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../AudibleCheck.h ${CMAKE_CURRENT_LIST_DIR}/../AudibleCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../WavImage.h ${CMAKE_CURRENT_LIST_DIR}/../WavImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../OpenApart.h ${CMAKE_CURRENT_LIST_DIR}/../OpenApart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WinApi.h
  ${CMAKE_CURRENT_LIST_DIR}/WinText.h ${CMAKE_CURRENT_LIST_DIR}/WinText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ComObject.h
  ${CMAKE_CURRENT_LIST_DIR}/EndpointVolumes.h ${CMAKE_CURRENT_LIST_DIR}/EndpointVolumes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WinmmSound.h ${CMAKE_CURRENT_LIST_DIR}/WinmmSound.cpp
)
# Includes go by path from src/ ("platform/Sound.h").
orvane_layer_rooms(orvane_sound platform)
target_link_libraries(orvane_sound PUBLIC winmm ole32)

set(ORVANE_QT_BACKEND_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/WinWindowSystem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WinSleepInhibitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../WakeTimer.h ${CMAKE_CURRENT_LIST_DIR}/../WakeStatusNotice.h
  ${CMAKE_CURRENT_LIST_DIR}/WinWakeTimer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../PowerEvents.h ${CMAKE_CURRENT_LIST_DIR}/WinPowerEvents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WinCodePage932.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../InstanceChannel.h ${CMAKE_CURRENT_LIST_DIR}/WinInstanceChannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../TerminationSignals.h ${CMAKE_CURRENT_LIST_DIR}/TerminationSignals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../ProcessMemory.h ${CMAKE_CURRENT_LIST_DIR}/ProcessMemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../LoginStart.h ${CMAKE_CURRENT_LIST_DIR}/WinLoginStart.cpp)
set(ORVANE_QT_BACKEND_LIBRARIES powrprof advapi32)
