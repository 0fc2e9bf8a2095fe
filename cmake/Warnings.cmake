# Every target of the project compiles with warnings on and treated as errors.
# Third-party headers are included as system headers and stay quiet.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
                    -Wunused -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough -Werror)
