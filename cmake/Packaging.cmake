# SPDX-License-Identifier: MIT
# Install rules and the Debian package. `cmake --install` puts the program, its menu entry, its
# icon, its manual page, its AppStream metadata and the README where a desktop, a software
# centre and a reader look for them; `cpack` (scripts/package) makes orvane_<version>_amd64.deb
# from the same rules.
include(GNUInstallDirs)

set(ORVANE_MAINTAINER "Orvane developers <orvane@users.noreply.github.com>")
set(ORVANE_HOMEPAGE "https://github.com/orvane/orvane")
set(ORVANE_APP_ID io.github.orvane.Orvane)

if(UNIX AND NOT APPLE)
  # Commands are typed in lower case on Linux; the menu entry's Exec names this file.
  install(PROGRAMS $<TARGET_FILE:Orvane> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME orvane)
  # install(PROGRAMS) is never stripped by itself; `cmake --install --strip` and CPack ask for
  # it. The compiler's notes go too, as dh_strip removes them from Debian's own packages.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP AND NOT \"${CMAKE_STRIP}\" STREQUAL \"\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/orvane\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  # The sound module, where the program looks for it from its own folder (OwnFiles.cpp); its
  # compiler's notes go as the program's do.
  install(TARGETS orvane_sound_module LIBRARY DESTINATION ${ORVANE_OWN_FILES_DIR})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP AND NOT \"${CMAKE_STRIP}\" STREQUAL \"\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ORVANE_OWN_FILES_DIR}/$<TARGET_FILE_NAME:orvane_sound_module>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  # The wake helper beside the module, stripped as it is. The package gives it CAP_WAKE_ALARM
  # once installed (packaging/postinst.in): dpkg keeps no capabilities of its own.
  install(TARGETS orvane_wake_helper RUNTIME DESTINATION ${ORVANE_OWN_FILES_DIR})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP AND NOT \"${CMAKE_STRIP}\" STREQUAL \"\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ORVANE_OWN_FILES_DIR}/$<TARGET_FILE_NAME:orvane_wake_helper>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  install(FILES packaging/${ORVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES packaging/${ORVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES resources/orvane.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  # The manual page and the Debian changelog are compressed as Debian policy asks, without
  # gzip's name and time stamp, so that the same sources make the same package.
  find_program(GZIP gzip REQUIRED)
  set(generated ${PROJECT_BINARY_DIR}/packaging)
  add_custom_command(
    OUTPUT ${generated}/orvane.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/orvane.1 ${generated}/orvane.1
    COMMAND ${GZIP} -9nf ${generated}/orvane.1
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/orvane.1
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_command(
    OUTPUT ${generated}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND ${CMAKE_COMMAND}
      -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md
      -DMETAINFO=${PROJECT_SOURCE_DIR}/packaging/${ORVANE_APP_ID}.metainfo.xml
      -DOUTPUT=${generated}/changelog
      -DPACKAGE=orvane
      -DVERSION=${PROJECT_VERSION}
      -DMAINTAINER=${ORVANE_MAINTAINER}
      -P ${CMAKE_CURRENT_LIST_DIR}/DebianChangelog.cmake
    COMMAND ${GZIP} -9nf ${generated}/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md
            ${PROJECT_SOURCE_DIR}/packaging/${ORVANE_APP_ID}.metainfo.xml
            ${CMAKE_CURRENT_LIST_DIR}/DebianChangelog.cmake
    COMMENT "Making the Debian changelog from CHANGELOG.md"
    VERBATIM)
  add_custom_target(orvane_package_files ALL
                    DEPENDS ${generated}/orvane.1.gz ${generated}/changelog.gz)
  install(FILES ${generated}/orvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${generated}/changelog.gz packaging/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvane)
elseif(NOT WIN32)
  install(TARGETS Orvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvane)
endif()
# On Windows the folder holds the program and what it loads only (cmake/Windows.cmake).
if(NOT WIN32)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvane)
  # The README's pictures.
  install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvane/docs
          FILES_MATCHING PATTERN "*.png")
endif()

set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvane developers")
set(CPACK_PACKAGE_CONTACT "${ORVANE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${ORVANE_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wake-up alarm with a Japanese interface (目覚ましアラーム)")
# Debian shows these lines as they are, so they are broken by hand to fit 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [[
Orvane keeps three daily alarm times and plays a WAV file of your choice in a
loop when one comes due. While it rings it raises the output volume of the
sound server (PulseAudio or PipeWire) to the level on its slider, and puts your
own volume back when it stops.

In typing mode the alarm only falls silent once a chosen text has been typed
exactly, so that you are properly awake. The window's texts are in Japanese.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# Folders are made by the install and would otherwise take the modes of whoever's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(UNIX AND NOT APPLE)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # dpkg-shlibdeps adds the libraries the program links; these are what it loads or needs
  # besides them: a sound server, a Japanese font, Qt's SVG plugins for the icon (loaded at run
  # time, so no link shows them) and Qt's own Japanese texts.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "pulseaudio | pipewire-pulse, fonts-ipafont-gothic, qt6-translations-l10n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The wake helper's one capability (setcap) is given at install.
  set(ORVANE_WAKE_HELPER
      ${CPACK_PACKAGING_INSTALL_PREFIX}/${ORVANE_OWN_FILES_DIR}/orvane-wake-helper)
  configure_file(packaging/postinst.in ${PROJECT_BINARY_DIR}/packaging/postinst @ONLY)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/postinst)
else()
  set(CPACK_GENERATOR ZIP)
endif()

include(CPack)
