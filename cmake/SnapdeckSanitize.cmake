# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build, so that libraries,
# tests and tools are all instrumented alike.
if(SNAPDECK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
