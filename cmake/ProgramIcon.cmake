# SPDX-License-Identifier: MIT
# The program's icon as PNG pictures, made from resources/orvane.svg while building. Qt reads PNG
# by itself, so showing the windows' icon loads no plug-in (an SVG would load Qt SVG and its
# icon engine before the window could show).
find_program(ORVANE_RSVG_CONVERT rsvg-convert)
# On Windows "convert" is the system's file-system converter, never ImageMagick's.
if(WIN32)
  find_program(ORVANE_MAGICK magick)
else()
  find_program(ORVANE_MAGICK NAMES magick convert)
endif()
if(NOT ORVANE_RSVG_CONVERT AND NOT ORVANE_MAGICK)
  message(FATAL_ERROR "Making the icon needs rsvg-convert (Debian: librsvg2-bin) or ImageMagick")
endif()
set(ORVANE_ICON_SVG ${PROJECT_SOURCE_DIR}/resources/orvane.svg)
set(ORVANE_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
set(ORVANE_ICON_PNGS)
foreach(size 16 32 64 256)
  set(png ${ORVANE_ICON_DIR}/orvane-${size}.png)
  if(ORVANE_RSVG_CONVERT)
    set(make_png ${ORVANE_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${ORVANE_ICON_SVG})
  else()
    set(make_png ${ORVANE_MAGICK} -background none ${ORVANE_ICON_SVG} -resize ${size}x${size}
        -strip ${png})
  endif()
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANE_ICON_DIR}
    COMMAND ${make_png}
    DEPENDS ${ORVANE_ICON_SVG}
    COMMENT "Making the ${size} px icon"
    VERBATIM)
  list(APPEND ORVANE_ICON_PNGS ${png})
endforeach()
qt_add_resources(orvane_ui orvane_icons PREFIX / BASE ${ORVANE_ICON_DIR}
                 FILES ${ORVANE_ICON_PNGS})
