# Install rules and the Debian package. `cmake --install` puts the program, its menu entry, its
# icon and the README where a desktop and a reader look for them; `cpack` (scripts/package)
# makes orvane_<version>_amd64.deb from the same rules.
include(GNUInstallDirs)

if(UNIX AND NOT APPLE)
  # Commands are typed in lower case on Linux; the menu entry's Exec names this file.
  install(PROGRAMS $<TARGET_FILE:Orvane> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME orvane)
  # install(PROGRAMS) is never stripped by itself; `cmake --install --strip` and CPack ask for it.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP AND NOT \"${CMAKE_STRIP}\" STREQUAL \"\")
      execute_process(COMMAND \"${CMAKE_STRIP}\"
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/orvane\")
    endif()")
  install(FILES packaging/orvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES resources/orvane.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
elseif(NOT WIN32)
  install(TARGETS Orvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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
set(CPACK_PACKAGE_VENDOR "Orvane")
set(CPACK_PACKAGE_CONTACT "Orvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wake-up alarm with a Japanese interface (目覚ましアラーム)")
set(CPACK_PACKAGE_DESCRIPTION "Orvane keeps three daily alarm times and plays a WAV file of \
your choice in a loop when one comes due, raising the output volume to its slider's level while \
it rings. In typing mode the alarm only stops once a chosen text has been typed exactly.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(UNIX AND NOT APPLE)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # dpkg-shlibdeps adds the libraries the program links; these are what it loads or needs
  # besides them: a sound server, a Japanese font, Qt's SVG plugins for the icon (loaded at run
  # time, so no link shows them) and Qt's own Japanese texts.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "pulseaudio | pipewire-pulse, fonts-ipafont-gothic, libqt6svg6, qt6-translations-l10n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
else()
  set(CPACK_GENERATOR ZIP)
endif()

include(CPack)
