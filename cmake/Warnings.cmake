add_compile_options(-Wall -Wextra -Wpedantic)
if(REMOTE_WERROR)
  add_compile_options(-Werror)
endif()
