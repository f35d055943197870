# GCC 12's -Wmaybe-uninitialized misfires on std::variant and std::optional once sanitizer
# instrumentation is on; the plain build keeps the warning.
if(REMOTE_SANITIZE)
  add_compile_options(-Wno-maybe-uninitialized)
endif()
# Instrumented code compiles two to three times faster with light optimisation and line tables
# only (a test TU: 31 s at -O2 -g with ASan+UBSan, 10 s at -Og -g1), and the reports still name
# file and line. The options come last, so they override the build type's.
if(REMOTE_SANITIZE STREQUAL "address")
  add_compile_options(-Og -g1)
elseif(REMOTE_SANITIZE STREQUAL "thread")
  add_compile_options(-O1 -g1)
endif()
if(REMOTE_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(REMOTE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT REMOTE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "REMOTE_SANITIZE must be empty, address or thread, not '${REMOTE_SANITIZE}'")
endif()
