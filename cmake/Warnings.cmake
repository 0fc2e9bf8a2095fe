# Every target of the project compiles with warnings on; the project's own test build
# (PG_WERROR=ON, set by scripts/test) treats them as errors, a user's or packager's build does not.
# Third-party headers are included as system headers and stay quiet.
option(PG_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
                    -Wunused -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)
if(PG_WERROR)
  add_compile_options(-Werror)
endif()
