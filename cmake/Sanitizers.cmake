if(PG_SANITIZE STREQUAL "address")
  # GCC 12 reports false maybe-uninitialized warnings in libstdc++ under the sanitizers.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                      -Wno-maybe-uninitialized)
  add_link_options(-fsanitize=address,undefined)
elseif(PG_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT PG_SANITIZE STREQUAL "")
  message(FATAL_ERROR "PG_SANITIZE must be empty, address or thread")
endif()
