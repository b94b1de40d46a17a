# SPDX-License-Identifier: MIT
# What only the Windows build has: the icon made from resources/orvane.svg at build time (no
# Qt SVG on Windows), Orvane.exe's resources (version, icon, manifest), and the install rules
# that make a folder which runs as it is: the program, the Qt DLLs and plug-ins it loads, Qt's
# Japanese texts, qt.conf and, with MinGW, the compiler's runtime DLLs.
# Included from CMakeLists.txt once the targets orvane_ui and Orvane exist.

# --- The icon: PNGs rendered from the SVG (cmake/IconRender.cmake), packed into an ICO for the
# executable by ImageMagick.
include(${CMAKE_CURRENT_LIST_DIR}/IconRender.cmake)
if(NOT ORVANE_IMAGEMAGICK)
  message(FATAL_ERROR "The Windows build makes its icon with ImageMagick (magick or convert), "
                      "which was not found (Debian: imagemagick librsvg2-bin).")
endif()

set(ORVANE_ICON_DIR ${CMAKE_BINARY_DIR}/icon)
set(ORVANE_ICON_SIZES 16 20 24 32 40 48 64 256)
set(ORVANE_ICON_PNGS)
set(ORVANE_ICON_COMMANDS)
foreach(size IN LISTS ORVANE_ICON_SIZES)
  set(png ${ORVANE_ICON_DIR}/orvane-${size}.png)
  list(APPEND ORVANE_ICON_PNGS ${png})
  orvane_icon_render_command(render ${size} ${png})
  list(APPEND ORVANE_ICON_COMMANDS ${render})
endforeach()
set(ORVANE_ICO ${ORVANE_ICON_DIR}/orvane.ico)
add_custom_command(
  OUTPUT ${ORVANE_ICON_PNGS} ${ORVANE_ICO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANE_ICON_DIR}
  ${ORVANE_ICON_COMMANDS}
  COMMAND ${ORVANE_IMAGEMAGICK} ${ORVANE_ICON_PNGS} ${ORVANE_ICO}
  DEPENDS ${ORVANE_ICON_SVG}
  COMMENT "Rendering the icon from resources/orvane.svg"
  VERBATIM)

# The windows' own icon is made for every system by cmake/ProgramIcon.cmake; these pictures
# are for the executable's ICO.

# --- Orvane.exe's resources. ------------------------------------------------------------------
set(ORVANE_VERSION4 ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
set(ORVANE_MANIFEST ${CMAKE_BINARY_DIR}/packaging/orvane.manifest)
configure_file(packaging/windows/orvane.manifest.in ${ORVANE_MANIFEST} @ONLY)
configure_file(packaging/windows/orvane.rc.in ${CMAKE_BINARY_DIR}/packaging/orvane.rc @ONLY)
target_sources(Orvane PRIVATE ${CMAKE_BINARY_DIR}/packaging/orvane.rc)
set_property(SOURCE ${CMAKE_BINARY_DIR}/packaging/orvane.rc APPEND PROPERTY OBJECT_DEPENDS
             ${ORVANE_ICO} ${ORVANE_MANIFEST})
if(MSVC)
  # The manifest comes from the .rc file only.
  target_link_options(Orvane PRIVATE /MANIFEST:NO)
endif()

# --- The folder that runs as it is (cmake --install). -----------------------------------------
install(TARGETS Orvane RUNTIME DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
        DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
set(ORVANE_INSTALLED_DLLS
    $<TARGET_FILE_NAME:Qt6::Core> $<TARGET_FILE_NAME:Qt6::Gui> $<TARGET_FILE_NAME:Qt6::Widgets>
    platforms/$<TARGET_FILE_NAME:Qt6::QWindowsIntegrationPlugin>
    styles/$<TARGET_FILE_NAME:Qt6::QWindowsVistaStylePlugin>)
install(FILES packaging/windows/qt.conf DESTINATION .)
# Qt's own texts in Japanese (the file dialog, the edit boxes' menus). The .qm files are the
# same on every system: on Linux, Debian's qt6-translations-l10n has them.
# Qt's installer keeps them in the Qt prefix; Qt6Core's package is in <prefix>/lib/cmake/Qt6Core.
get_filename_component(ORVANE_QT_ROOT "${Qt6Core_DIR}/../../.." ABSOLUTE)
find_file(ORVANE_QTBASE_JA qtbase_ja.qm
          PATHS ${ORVANE_QT_ROOT}/${QT6_INSTALL_TRANSLATIONS} /usr/share/qt6/translations
          NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(ORVANE_QTBASE_JA)
  install(FILES ${ORVANE_QTBASE_JA} DESTINATION translations)
else()
  message(WARNING "qtbase_ja.qm not found (Debian: qt6-translations-l10n): Qt's own texts "
                  "stay in English")
endif()
if(MINGW)
  # The compiler's runtime, beside the program. Where the compiler keeps them differs between
  # distributions: ask it.
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
    endif()
    install(FILES ${path} DESTINATION .)
    list(APPEND ORVANE_INSTALLED_DLLS ${dll})
  endforeach()
endif()
if(MSVC)
  # The Visual C++ runtime DLLs, beside the program.
  set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
  include(InstallRequiredSystemLibraries)
endif()
# install(FILES) is never stripped by itself; `cmake --install --strip` and CPack ask for it.
# MinGW's libstdc++-6.dll alone sheds 22 of its 24 MB.
if(CMAKE_STRIP AND NOT MSVC)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(dll IN ITEMS ${ORVANE_INSTALLED_DLLS})
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${dll}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")
endif()

set(CPACK_PACKAGE_FILE_NAME Orvane-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
