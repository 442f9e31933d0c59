# The oracle library of the GIF tests and the fuzz targets: giflib's decoder and the reference
# dictionary encoder. Both tests/gif and fuzz include this file; the first to come makes it, so
# a build without the tests has it too.
if(NOT TARGET snapdeck_gif_oracle)
  find_library(GIFLIB_LIBRARY gif REQUIRED)
  find_path(GIFLIB_INCLUDE_DIR gif_lib.h REQUIRED)
  add_library(snapdeck_gif_oracle STATIC ${CMAKE_CURRENT_LIST_DIR}/GifOracle.cpp
                                         ${CMAKE_CURRENT_LIST_DIR}/LZWReference.cpp)
  target_include_directories(snapdeck_gif_oracle PUBLIC ${GIFLIB_INCLUDE_DIR})
  target_link_libraries(snapdeck_gif_oracle PUBLIC snapdeck_platform ${GIFLIB_LIBRARY})
  snapdeck_warnings(snapdeck_gif_oracle)
endif()
