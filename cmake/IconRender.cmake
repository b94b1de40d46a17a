# SPDX-License-Identifier: MIT
# Rendering the program's icon, resources/orvane.svg, into PNG pictures while building: with
# rsvg-convert (Debian: librsvg2-bin), or with ImageMagick where it is missing. "convert" is
# looked for only off Windows hosts, where convert.exe is the system's disk tool.
include_guard(GLOBAL)

find_program(ORVANE_RSVG_CONVERT rsvg-convert)
if(CMAKE_HOST_WIN32)
  find_program(ORVANE_IMAGEMAGICK NAMES magick)
else()
  find_program(ORVANE_IMAGEMAGICK NAMES magick convert-im6.q16 convert)
endif()
set(ORVANE_ICON_SVG ${PROJECT_SOURCE_DIR}/resources/orvane.svg)

#   orvane_icon_render_command(OUT SIZE PNG)
# Sets OUT to the COMMAND, for add_custom_command, that renders the icon at SIZE x SIZE pixels
# into the file PNG, with its transparency.
function(orvane_icon_render_command out size png)
  if(ORVANE_RSVG_CONVERT)
    set(command COMMAND ${ORVANE_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${ORVANE_ICON_SVG})
  elseif(ORVANE_IMAGEMAGICK)
    set(command COMMAND ${ORVANE_IMAGEMAGICK} -background none -density 1200 ${ORVANE_ICON_SVG}
                        -resize ${size}x${size} -strip PNG32:${png})
  else()
    message(FATAL_ERROR "Making the icon needs rsvg-convert (Debian: librsvg2-bin) or ImageMagick")
  endif()
  set(${out} ${command} PARENT_SCOPE)
endfunction()
