# The oracle libraries of the GIF tests, the benchmarks and the fuzz targets: giflib's decoder
# and the reference dictionary encoder; beside them the decoders of animated files (giflib with
# compositing, and Pillow). The root CMakeLists.txt includes this file once, so that a build
# without the tests has them too.
find_library(GIFLIB_LIBRARY gif REQUIRED)
find_path(GIFLIB_INCLUDE_DIR gif_lib.h REQUIRED)
add_library(snapdeck_gif_oracle STATIC ${CMAKE_CURRENT_LIST_DIR}/GifOracle.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/LZWReference.cpp)
target_include_directories(snapdeck_gif_oracle PUBLIC ${GIFLIB_INCLUDE_DIR})
target_link_libraries(snapdeck_gif_oracle PUBLIC snapdeck_platform ${GIFLIB_LIBRARY})

add_library(snapdeck_gif_animation_oracle STATIC ${CMAKE_CURRENT_LIST_DIR}/AnimationOracle.cpp)
target_link_libraries(snapdeck_gif_animation_oracle PUBLIC snapdeck_gif_oracle)
target_compile_definitions(snapdeck_gif_animation_oracle PRIVATE
  SNAPDECK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
