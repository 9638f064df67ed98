# The sanitizers' options for every test. A handler that runs after the
# function whose locals it captured by reference returned (a connection whose
# context outlives them) writes into a dead frame: with use-after-return the
# locals live on a heap stack that is poisoned at the return, so that write
# fails the test instead of corrupting a later frame.
set(CORVANE_ASAN_OPTIONS "detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1")

# corvane_add_test(<name> SOURCES <files...> LIBS <targets...> [TIMEOUT <s>] [LABELS <l...>]
#                  [WINDOW_MANAGER] [SOUND_SERVER])
# One QtTest executable registered with CTest, run offscreen, or with
# WINDOW_MANAGER on an X server of its own with a window manager (for what
# needs real window frames; skipped where those tools are missing), and with
# SOUND_SERVER beside a sound server of its own; each links the shared test
# support (tests/support), and runs once more only where the leak check's own
# tracer died after every test function passed.
function(corvane_add_test name)
  cmake_parse_arguments(T "WINDOW_MANAGER;SOUND_SERVER" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test testsupport ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CORVANE_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  set(_wrappers ${CMAKE_SOURCE_DIR}/tests/support/run-again-if-leak-check-died.sh)
  if(T_WINDOW_MANAGER)
    list(APPEND _wrappers ${CMAKE_SOURCE_DIR}/tests/support/run-with-wm.sh)
  endif()
  if(T_SOUND_SERVER)
    list(APPEND _wrappers ${CMAKE_SOURCE_DIR}/tests/support/run-with-sound.sh)
  endif()
  add_test(NAME ${name} COMMAND ${_wrappers} $<TARGET_FILE:${name}>)
  if(T_WINDOW_MANAGER OR T_SOUND_SERVER)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
  # Time-outs must hold on a loaded two-core machine under the sanitizers:
  # 300 s unless a test asks for more, never under 120 s.
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  elseif(T_TIMEOUT LESS 120)
    message(WARNING "${name}: TIMEOUT ${T_TIMEOUT} raised to 120 s")
    set(T_TIMEOUT 120)
  endif()
  # A home of its own for each test, so that one that forgets to set up its
  # environment still never reaches the user's settings or files.
  set(_home ${CMAKE_BINARY_DIR}/test-home/${name})
  file(MAKE_DIRECTORY ${_home})
  set(_own "HOME=${_home};XDG_CONFIG_HOME=${_home}/.config;XDG_DATA_HOME=${_home}/.local/share;XDG_CACHE_HOME=${_home}/.cache;CORVANE_REGISTRY=${_home}/registry.db;CORVANE_HOME=${_home}/corvane;CORVANE_UPDATE_BASE=http://127.0.0.1:9/updates/")
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "${_own};QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=${CORVANE_ASAN_OPTIONS};LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
