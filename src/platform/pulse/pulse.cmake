# Placeholder until the libpulse backend lands: a silent backend.
add_library(orvane_sound STATIC ${CMAKE_CURRENT_LIST_DIR}/SilentSound.cpp ${CMAKE_CURRENT_LIST_DIR}/../Sound.h)
target_include_directories(orvane_sound PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
