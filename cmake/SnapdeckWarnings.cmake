# The one place where warning flags are set. Every target of the project calls
# snapdeck_warnings(target) once.
function(snapdeck_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wcast-align -Wunused -Wimplicit-fallthrough)
  if(SNAPDECK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
