# moonfold_target_defaults(target): the warnings and sanitizer flags every project target gets.
function(moonfold_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wno-missing-field-initializers)
  if(MOONFOLD_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# moonfold_quick_link(target): for the tests and the tools that drive them, whose speed does not matter. The
# program links the plain code of the rules library's objects (see src/rules) rather than redoing its
# link-time optimisation, and links with mold where it is installed (scripts/install-deps): several times
# faster than the default linker with all the debug information. (Not with the optimisation: mold 1.10
# leaves symbols of GCC's LTO objects undefined.)
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=mold MOONFOLD_HAVE_MOLD)
function(moonfold_quick_link target)
  # Only with GCC, whose rules objects carry plain code: clang's are the optimiser's form alone, which only
  # the default linker (with its plugin) reads.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${target} PRIVATE -fno-lto)
    if(MOONFOLD_HAVE_MOLD)
      # --no-fork: mold ends with the link instead of leaving a process behind to tidy up.
      target_link_options(${target} PRIVATE -fuse-ld=mold -Wl,--no-fork)
    endif()
  endif()
endfunction()

# MOONFOLD_TEST_ENVIRONMENT: what every test runs with (under the sanitizers: leaks of system libraries that
# are not ours, listed in cmake/lsan.supp, are not reported).
set(MOONFOLD_TEST_ENVIRONMENT "")
if(MOONFOLD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  set(MOONFOLD_TEST_ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
endif()
if(MOONFOLD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR MOONFOLD_SANITIZE OR MOONFOLD_TSAN)
    message(FATAL_ERROR "MOONFOLD_FUZZ needs clang, and brings its own sanitizers (the fuzz preset sets both)")
  endif()
  # Every library gets libFuzzer's coverage hooks and the sanitizers; the fuzz targets link libFuzzer itself
  # (tests/fuzz). Any undefined behaviour stops the run, and the standard library checks its indexes.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=address,undefined)
endif()
if(MOONFOLD_TSAN)
  if(MOONFOLD_SANITIZE)
    message(FATAL_ERROR "MOONFOLD_TSAN and MOONFOLD_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
  # A data race fails the test that ran into it.
  set(MOONFOLD_TEST_ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")
endif()

# moonfold_add_test(name SOURCES ... LIBS ...): one GoogleTest executable, its cases registered with CTest.
function(moonfold_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  moonfold_target_defaults(${name})
  moonfold_quick_link(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600 ENVIRONMENT "${MOONFOLD_TEST_ENVIRONMENT}")
endfunction()

# moonfold_add_screenshots(SOURCES ... LIBS ...): screenshots for build/tools/moonfold-screenshots. The sources
# (each with a MOONFOLD_SCREENSHOTS block, see tools/screenshots/Shots.h) are compiled into the tool itself,
# so their registrations always run; LIBS are what they need to build their scenes.
function(moonfold_add_screenshots)
  cmake_parse_arguments(S "" "" "SOURCES;LIBS" ${ARGN})
  foreach(source IN LISTS S_SOURCES)
    get_filename_component(absolute "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set_property(GLOBAL APPEND PROPERTY MOONFOLD_SCREENSHOT_SOURCES "${absolute}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY MOONFOLD_SCREENSHOT_LIBS ${S_LIBS})
endfunction()
