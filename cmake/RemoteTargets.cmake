# Helpers every module's CMakeLists.txt uses, so that a new module is one small file.
include_guard(GLOBAL)

# Headers are included by their path from the repository root: "platform/base/channel.hpp".
include_directories(${PROJECT_SOURCE_DIR})

# Adds every folder below DIR that holds a CMakeLists.txt; folders without one are searched.
# BINARY_SUFFIX names each folder's build directory "<folder><suffix>", so that the programs of
# tools/ and bench/ can sit in build/tools/ and build/bench/ under their folder's own name.
function(remote_add_subdirectories dir)
  cmake_parse_arguments(ARG "" "BINARY_SUFFIX" "" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(NOT IS_DIRECTORY "${child}")
      continue()
    endif()
    file(RELATIVE_PATH rel "${CMAKE_CURRENT_SOURCE_DIR}" "${child}")
    if(EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}" "${CMAKE_CURRENT_BINARY_DIR}/${rel}${ARG_BINARY_SUFFIX}")
    else()
      remote_add_subdirectories("${rel}" BINARY_SUFFIX "${ARG_BINARY_SUFFIX}")
    endif()
  endforeach()
endfunction()

# remote_pkg(SODIUM libsodium) -> target PkgConfig::SODIUM, defined once for the whole build.
function(remote_pkg prefix)
  if(NOT TARGET PkgConfig::${prefix})
    pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET GLOBAL ${ARGN})
  endif()
endfunction()

# remote_add_library(NAME SOURCES ... LIBS ...): a static library of one module.
function(remote_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# remote_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s])
# A GoogleTest program; each TEST becomes one ctest entry, with REMOTE_SOURCE_DIR and
# REMOTE_BINARY_DIR defined. Label "tsan" adds it to the
# ThreadSanitizer pass of scripts/test; label "integration" marks tests that start real peers.
function(remote_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # gtest_discover_tests flattens PROPERTIES into one list, so no value may hold a ';': each
  # test gets one label ("tsan" wins, as it selects the ThreadSanitizer pass) and one variable.
  set(properties TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "REMOTE_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if("tsan" IN_LIST ARG_LABELS)
    list(APPEND properties LABELS tsan)
  elseif(ARG_LABELS)
    list(GET ARG_LABELS 0 label)
    list(APPEND properties LABELS ${label})
  endif()
  target_compile_definitions(${name} PRIVATE REMOTE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             REMOTE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    PROPERTIES ${properties})
  if("tsan" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY REMOTE_TSAN_TESTS ${name})
  endif()
endfunction()

# remote_add_fuzz(NAME SOURCES ... LIBS ... CORPUS dir)
# The target defines LLVMFuzzerTestOneInput. Normally it is linked with a replay driver and
# registered as a test that feeds it every file of its seed corpus; with REMOTE_FUZZ_AFL it is
# linked with AFL++'s driver for real fuzzing (scripts/fuzz).
function(remote_add_fuzz name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(REMOTE_FUZZ_AFL)
    # The driver needs AFL's runtime, which afl-g++'s classic instrumentation does not link; and
    # afl-g++ drops an argument that names that runtime file, so link a renamed copy.
    find_file(REMOTE_AFL_DRIVER libAFLDriver.a PATHS /usr/lib/afl /usr/local/lib/afl REQUIRED)
    find_file(REMOTE_AFL_RUNTIME afl-compiler-rt.o PATHS /usr/lib/afl /usr/local/lib/afl REQUIRED)
    configure_file(${REMOTE_AFL_RUNTIME} ${PROJECT_BINARY_DIR}/afl-runtime.o COPYONLY)
    add_executable(fuzz-${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/afl_forkserver_first.cpp)
    target_link_libraries(fuzz-${name} PRIVATE ${ARG_LIBS} ${REMOTE_AFL_DRIVER} ${PROJECT_BINARY_DIR}/afl-runtime.o)
  else()
    add_executable(fuzz-${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(fuzz-${name} PRIVATE ${ARG_LIBS})
    add_test(NAME fuzz_replay.${name} COMMAND fuzz-${name} ${ARG_CORPUS})
    set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS "fuzz" TIMEOUT 300)
  endif()
endfunction()

# remote_add_bench(NAME SOURCES ... LIBS ...): a benchmark program in build/bench/. It prints
# one line per figure, "name: value unit" (bench/figure.hpp), and never fails on time.
function(remote_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# remote_add_tool(NAME SOURCES ... LIBS ...): a debugging tool in build/tools/.
function(remote_add_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
endfunction()

# Called once at the end of the top-level CMakeLists.txt.
function(remote_finish_targets)
  get_property(tsan_tests GLOBAL PROPERTY REMOTE_TSAN_TESTS)
  add_custom_target(tsan-tests)
  if(tsan_tests)
    add_dependencies(tsan-tests ${tsan_tests})
  endif()
endfunction()
