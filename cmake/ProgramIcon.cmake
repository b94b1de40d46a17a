# SPDX-License-Identifier: MIT
# The program's windows' icon as PNG pictures, made from resources/orvane.svg while building. Qt reads PNG
# by itself, so showing the windows' icon loads no plug-in (an SVG would load Qt SVG and its
# icon engine before the window could show).
include(${CMAKE_CURRENT_LIST_DIR}/IconRender.cmake)
set(ORVANE_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
set(ORVANE_ICON_PNGS)
foreach(size 16 32 64 128)
  set(png ${ORVANE_ICON_DIR}/orvane-${size}.png)
  orvane_icon_render_command(render ${size} ${png})
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANE_ICON_DIR}
    ${render}
    DEPENDS ${ORVANE_ICON_SVG}
    COMMENT "Making the ${size} px icon"
    VERBATIM)
  list(APPEND ORVANE_ICON_PNGS ${png})
endforeach()
qt_add_resources(orvane_ui orvane_icons PREFIX / BASE ${ORVANE_ICON_DIR}
                 FILES ${ORVANE_ICON_PNGS})
