# Warnings shared by every target of the project; both builds must stay clean.
add_library(daderi_warnings INTERFACE)
target_compile_options(daderi_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wformat=2 -Wno-format-nonliteral)
