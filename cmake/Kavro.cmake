# Build helpers shared by every folder.
#
#   kavro_library(<target> [STATIC|SHARED|OBJECT] [DIRS d...] [INCLUDE_DIRS d...]
#                 [PRIVATE_INCLUDE_DIRS d...] [LINK l...] [PRIVATE_LINK l...]
#                 [EXCLUDE regex...])
#     Sources are every .c/.cc/.cpp below DIRS (default: the current folder),
#     except those under tests/, fuzz/ and bench/. Public include folders
#     default to the current folder and its include/ when it exists.
#
#   kavro_tests(<target> [LINK l...] [LABELS l...] [DIR d] [TIMEOUT s]
#               [DEFINITIONS d...] [DEPENDS t...] [PRIVATE_INCLUDE_DIRS d...])
#     Every tests/*.cpp becomes one test program <target>_<stem>, linked
#     with <target>, GoogleTest's main and the test support library, built
#     with the compile definitions and after the targets given. Tests that
#     need a library's internals get its private folders through
#     PRIVATE_INCLUDE_DIRS. All of them reuse one precompiled header of
#     GoogleTest and GoogleMock (kavro_test_pch).
#
#     With TSAN, every program also runs in the ThreadSanitizer build (label
#     "tsan"); kavro_tsan_tests(<test>...) marks single programs so.
#
#   kavro_optimized_tests(<test>...)
#     Test programs whose own loops do the heavy work, compiled optimised in
#     the sanitizer builds as well.
#
#   kavro_long_tests(<test program> <gtest filter>)
#     Moves the cases of a test program that match the filter (GoogleTest's
#     syntax, e.g. "Merge.*:Concat.*") to a test of their own, <program>_long,
#     labelled "long"; the program's own test runs the rest. A case needing
#     many seconds is labelled so: `ctest -LE long` stays quick, CI runs both.
#
#   kavro_fuzzer(<name> SOURCES s... [LINK l...] [SEEDS script])
#     Built only with KAVRO_FUZZ (the sanitizer build, with clang). The
#     optional seed script is called with an output folder by scripts/fuzz.sh
#     before the fuzzer runs.

set(KAVRO_WARNINGS -Wall -Wextra)

# KAVRO_FUZZ builds the fuzz targets into the sanitizer build: the libFuzzer
# coverage hooks are added to every object, so the sanitizer tests and the fuzz
# targets share one set of objects instead of two builds of the whole tree.
if(KAVRO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KAVRO_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  set(KAVRO_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_custom_target(fuzzers)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "")
endif()

# AddressSanitizer and UndefinedBehaviorSanitizer; every report stops the
# program. With clang, float-to-integer overflow is checked as well (gcc's
# undefined set leaves it out).
if(KAVRO_SANITIZE)
  set(KAVRO_SANITIZERS address,undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    string(APPEND KAVRO_SANITIZERS ",float-cast-overflow")
  endif()
  # Only pointer-overflow may recover, so that cmake/ubsan.supp can silence it
  # in third-party headers; halt_on_error still stops on every other report.
  add_compile_options(-fsanitize=${KAVRO_SANITIZERS} -fno-sanitize-recover=all -fsanitize-recover=pointer-overflow
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${KAVRO_SANITIZERS})
  # intercept_tls_get_addr=0: gcc 12's runtime takes a dynamic TLS block that
  # happens to start 16 bytes into a page for a glibc 2.19 one and reads a
  # bogus range from before it, so the leak check at exit dies now and then
  # ("Tracer caught signal 11") in tests that load the GL drivers.
  set(KAVRO_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0"
    # cmake/lsan.supp names the libraries that keep memory to the end on purpose.
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${CMAKE_CURRENT_LIST_DIR}/ubsan.supp")
endif()
option(KAVRO_TSAN "Build with ThreadSanitizer (its own build folder)" OFF)
if(KAVRO_TSAN)
  if(KAVRO_SANITIZE)
    message(FATAL_ERROR "KAVRO_TSAN and KAVRO_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # cmake/tsan.supp names the libraries whose own threads sync through code
  # ThreadSanitizer does not see.
  set(KAVRO_SANITIZER_ENV "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp")
endif()

# Test programs are GoogleTest glue around the libraries: optimising their
# template-heavy code and describing it fully took most of every build's time
# (one firmware test took 55 s to compile under the sanitizers, 11 s without
# optimisation and the fuzzing hooks; the plain build's test objects, at -O1,
# were more than half of its compile time), while the work they drive runs in
# the libraries, which keep the build's own flags. Line tables keep file:line
# in every report and backtrace.
if(KAVRO_SANITIZE OR KAVRO_TSAN)
  set(KAVRO_TEST_COMPILE_OPTIONS -O0 -g1)
  if(KAVRO_FUZZ)
    list(APPEND KAVRO_TEST_COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
  endif()
else()
  set(KAVRO_TEST_COMPILE_OPTIONS "$<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O0;-g1>")
endif()
# Every test program is position-independent code rather than a PIE: the ones
# that link Qt must be (Qt adds -fPIC), and one setting for all of them lets
# them share one precompiled header.
list(APPEND KAVRO_TEST_COMPILE_OPTIONS -fPIC)

# kavro_test_pch(): the target whose precompiled GoogleTest and GoogleMock
# headers every test program reuses (parsing them took a fifth of a test's
# compile time). Its compile options are those of the test programs, which
# the compiler requires of a precompiled header's users.
set(KAVRO_GTEST_PCH_HEADERS <gtest/gtest.h> <gmock/gmock.h>)
function(kavro_test_pch)
  if(TARGET kavro_test_pch)
    return()
  endif()
  set(src ${CMAKE_BINARY_DIR}/kavro_test_pch.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// Holds the tests' precompiled header.\n")
  add_library(kavro_test_pch OBJECT ${src})
  target_compile_options(kavro_test_pch PRIVATE ${KAVRO_WARNINGS} ${KAVRO_TEST_COMPILE_OPTIONS})
  # A clang header without its files' times restores from ccache as usable.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(kavro_test_pch PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  target_link_libraries(kavro_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(kavro_test_pch PRIVATE ${KAVRO_GTEST_PCH_HEADERS})
  # Which header each test program reuses is settled once every folder has
  # made its targets (their Qt libraries are known only then).
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kavro__choose_test_pch)
endfunction()

# The page and proxy tests' Qt: a second precompiled header holds these
# modules' common headers (about 2.5 s of each such test's compile). A header
# precompiled with one set of Qt's module macros (QT_WEBKIT_LIB, ...) may only
# serve a program compiled with the same set, so it serves the test programs
# whose Qt modules are exactly these; the others keep kavro_test_pch.
set(KAVRO_QT_TEST_PCH_LINK Qt5::WebKitWidgets Qt5::Network Qt5::Test)
set(KAVRO_QT_TEST_PCH_HEADERS
  ${KAVRO_GTEST_PCH_HEADERS}
  <QtCore/QCoreApplication> <QtCore/QDir> <QtCore/QElapsedTimer> <QtCore/QFile> <QtCore/QJsonArray>
  <QtCore/QJsonDocument> <QtCore/QJsonObject> <QtCore/QObject> <QtCore/QString> <QtCore/QStringList>
  <QtCore/QThread> <QtCore/QTimer> <QtCore/QUrl> <QtCore/QVariant>
  <QtGui/QImage> <QtGui/QMouseEvent> <QtGui/QWindow>
  <QtWidgets/QApplication> <QtWidgets/QWidget>
  <QtWebKit/QWebElement> <QtWebKitWidgets/QWebFrame> <QtWebKitWidgets/QWebPage> <QtWebKitWidgets/QWebView>
  <QtTest/QSignalSpy> <QtTest/QTest>)

# kavro__qt_modules(<out> <item>...): the Qt targets whose usage requirements
# (compile definitions among them) reach a program linking <item>..., sorted;
# "?" when a link item is a generator expression this cannot follow.
function(kavro__qt_modules out)
  set(seen)
  set(queue ${ARGN})
  set(qt)
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "^\\$<LINK_ONLY:[^>]*>$")
      continue()  # links, but passes on no compile definitions
    elseif(item MATCHES "[$<>]")
      set(${out} "?" PARENT_SCOPE)
      return()
    elseif(NOT TARGET ${item})
      if(item MATCHES "^Qt5::")
        # A module found only in a folder's own scope: not one of the header's.
        set(${out} "?" PARENT_SCOPE)
        return()
      endif()
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^Qt5::")
      list(APPEND qt ${item})
    endif()
    get_target_property(next ${item} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND queue ${next})
    endif()
  endwhile()
  list(SORT qt)
  set(${out} "${qt}" PARENT_SCOPE)
endfunction()

function(kavro__choose_test_pch)
  get_property(programs GLOBAL PROPERTY KAVRO_TEST_PROGRAMS)
  # Found here, the header's modules are targets every folder's can be
  # compared with.
  find_package(Qt5 QUIET COMPONENTS WebKitWidgets Network Test)
  set(pch_qt "?")
  if(Qt5_FOUND)
    kavro__qt_modules(pch_qt ${KAVRO_QT_TEST_PCH_LINK})
  endif()
  foreach(exe IN LISTS programs)
    # The file AUTOMOC makes of a program's meta-object code includes only
    # its own headers: loading a header precompiled for the test itself
    # took gcc up to 2 s, many times what the file costs.
    get_target_property(moc ${exe} AUTOMOC)
    if(moc)
      get_target_property(bin ${exe} BINARY_DIR)
      set_source_files_properties(${bin}/${exe}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${exe}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    get_target_property(direct ${exe} LINK_LIBRARIES)
    kavro__qt_modules(qt ${direct})
    if(NOT pch_qt STREQUAL "?" AND qt STREQUAL pch_qt)
      if(NOT TARGET kavro_test_pch_qt)
        set(src ${CMAKE_BINARY_DIR}/kavro_test_pch_qt.cpp)
        file(CONFIGURE OUTPUT ${src} CONTENT "// Holds the Qt tests' precompiled header.\n")
        add_library(kavro_test_pch_qt OBJECT ${src})
        get_target_property(options kavro_test_pch COMPILE_OPTIONS)
        target_compile_options(kavro_test_pch_qt PRIVATE ${options})
        target_link_libraries(kavro_test_pch_qt PRIVATE GTest::gtest GTest::gmock ${KAVRO_QT_TEST_PCH_LINK})
        target_precompile_headers(kavro_test_pch_qt PRIVATE ${KAVRO_QT_TEST_PCH_HEADERS})
      endif()
      target_precompile_headers(${exe} REUSE_FROM kavro_test_pch_qt)
    else()
      target_precompile_headers(${exe} REUSE_FROM kavro_test_pch)
    endif()
  endforeach()
endfunction()

function(kavro_library target)
  cmake_parse_arguments(A "STATIC;SHARED;OBJECT" "" "DIRS;SOURCES;INCLUDE_DIRS;PRIVATE_INCLUDE_DIRS;LINK;PRIVATE_LINK;EXCLUDE" ${ARGN})
  if(NOT A_DIRS AND NOT A_SOURCES)
    set(A_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(sources ${A_SOURCES})
  foreach(d IN LISTS A_DIRS)
    if(NOT IS_ABSOLUTE ${d})
      set(d ${CMAKE_CURRENT_SOURCE_DIR}/${d})
    endif()
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${d}/*.c ${d}/*.cc ${d}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  # Test, fuzz and benchmark folders build on their own; matched below the
  # source tree only, so that a checkout in a folder of such a name builds.
  set(kept "")
  foreach(s IN LISTS sources)
    set(rel ${s})
    if(IS_ABSOLUTE ${s})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${s})
    endif()
    if(NOT "/${rel}" MATCHES "/(tests|fuzz|bench)/")
      list(APPEND kept ${s})
    endif()
  endforeach()
  set(sources ${kept})
  foreach(rx IN LISTS A_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${rx}")
  endforeach()
  set(kind STATIC)
  if(A_SHARED)
    set(kind SHARED)
  elseif(A_OBJECT)
    set(kind OBJECT)
  endif()
  add_library(${target} ${kind} ${sources})
  # The folder order's check (the root CMakeLists.txt) runs before any library.
  if(TARGET kavro_include_order)
    add_dependencies(${target} kavro_include_order)
  endif()
  if(NOT A_INCLUDE_DIRS)
    set(A_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
      list(APPEND A_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    endif()
  endif()
  target_include_directories(${target} PUBLIC ${A_INCLUDE_DIRS})
  if(A_PRIVATE_INCLUDE_DIRS)
    target_include_directories(${target} PRIVATE ${A_PRIVATE_INCLUDE_DIRS})
  endif()
  target_compile_options(${target} PRIVATE ${KAVRO_WARNINGS})
  target_link_libraries(${target} PUBLIC Threads::Threads ${A_LINK})
  if(A_PRIVATE_LINK)
    target_link_libraries(${target} PRIVATE ${A_PRIVATE_LINK})
  endif()
  # The topic texts' check (the root CMakeLists.txt, defined after the
  # folders) runs before any library.
  add_dependencies(${target} kavro_topic_texts)
endfunction()

# kavro_tests(<library> [NAME <prefix>] [DIR <folder>] [LINK ...] ...): one program
# per .cpp of the folder (tests/ by default), named <prefix>_<stem> (the prefix
# is the library's name unless NAME gives another, as for the engine's modules).
function(kavro_tests target)
  if(NOT KAVRO_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "TSAN" "NAME;DIR;TIMEOUT" "LINK;LABELS;DEFINITIONS;DEPENDS;PRIVATE_INCLUDE_DIRS" ${ARGN})
  if(NOT A_NAME)
    set(A_NAME ${target})
  endif()
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  kavro_test_pch()
  foreach(src IN LISTS tests)
    get_filename_component(stem ${src} NAME_WE)
    set(exe ${A_NAME}_${stem})
    add_executable(${exe} ${src})
    target_compile_options(${exe} PRIVATE ${KAVRO_WARNINGS} ${KAVRO_TEST_COMPILE_OPTIONS})
    target_link_libraries(${exe} PRIVATE ${target} kavro_testing ${A_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
    set_property(GLOBAL APPEND PROPERTY KAVRO_TEST_PROGRAMS ${exe})
    if(A_PRIVATE_INCLUDE_DIRS)
      target_include_directories(${exe} PRIVATE ${A_PRIVATE_INCLUDE_DIRS})
    endif()
    if(A_DEFINITIONS)
      target_compile_definitions(${exe} PRIVATE ${A_DEFINITIONS})
    endif()
    if(A_DEPENDS)
      add_dependencies(${exe} ${A_DEPENDS})
    endif()
    add_test(NAME ${exe} COMMAND ${exe})
    set_tests_properties(${exe} PROPERTIES TIMEOUT ${A_TIMEOUT}
      ENVIRONMENT "KAVRO_TEST_BINARY_DIR=${CMAKE_BINARY_DIR};KAVRO_SOURCE_DIR=${CMAKE_SOURCE_DIR};${KAVRO_SANITIZER_ENV}")
    set(labels ${A_LABELS})
    if(A_TSAN)
      list(APPEND labels tsan)
    endif()
    if(labels)
      set_tests_properties(${exe} PROPERTIES LABELS "${labels}")
    endif()
  endforeach()
endfunction()

# kavro_tsan_tests(<test>...): tests of this folder that also run under
# ThreadSanitizer (label "tsan"), where a folder's kavro_tests call does not
# mark all of its tests with TSAN.
function(kavro_tsan_tests)
  if(NOT KAVRO_TESTS)
    return()
  endif()
  foreach(t IN LISTS ARGN)
    set_property(TEST ${t} APPEND PROPERTY LABELS tsan)
  endforeach()
endfunction()

# kavro_optimized_tests(<test>...): test programs whose own code does the
# heavy work (a reference model over every input): every build compiles them
# optimised rather than unoptimised, which ran them several times slower than
# it took to compile them. They do without the shared precompiled header,
# which is built unoptimised.
function(kavro_optimized_tests)
  if(NOT KAVRO_TESTS)
    return()
  endif()
  foreach(t IN LISTS ARGN)
    target_compile_options(${t} PRIVATE -O1)
    set_target_properties(${t} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
  endforeach()
endfunction()

# kavro_long_tests(<test> <filter>... [COST <seconds>]): the cases of <test>
# that match the GoogleTest filters run apart, labelled "long": one filter
# makes <test>_long, several make <test>_long_1 ... _n, one test each, which
# run side by side (group cases that share a suite's costly set-up). COST,
# about the seconds a test takes, starts the heaviest first in a fresh build
# folder, where ctest has no times of its own yet.
function(kavro_long_tests exe)
  if(NOT KAVRO_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "COST" "" ${ARGN})
  set(filters ${A_UNPARSED_ARGUMENTS})
  list(LENGTH filters count)
  get_test_property(${exe} ENVIRONMENT env)
  set(n 0)
  foreach(filter IN LISTS filters)
    math(EXPR n "${n} + 1")
    set(name ${exe}_long)
    if(count GREATER 1)
      set(name ${exe}_long_${n})
    endif()
    add_test(NAME ${name} COMMAND ${exe})
    set_tests_properties(${name} PROPERTIES LABELS long TIMEOUT 600 ENVIRONMENT "${env};GTEST_FILTER=${filter}")
    if(A_COST)
      set_tests_properties(${name} PROPERTIES COST ${A_COST})
    endif()
  endforeach()
  list(JOIN filters ":" all)
  set_property(TEST ${exe} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${all}")
endfunction()

function(kavro_fuzzer name)
  if(NOT KAVRO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "SEEDS" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${KAVRO_WARNINGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_LINK})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzzers ${name})
  set(seeds "")
  if(A_SEEDS)
    get_filename_component(seeds ${A_SEEDS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(APPEND ${CMAKE_BINARY_DIR}/fuzzers.txt "${name}|${seeds}\n")
endfunction()

# kavro_add_subfolders(): adds every sub-folder holding a CMakeLists.txt.
function(kavro_add_subfolders)
  file(GLOB subdirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(d IN LISTS subdirs)
    if(IS_DIRECTORY ${d} AND EXISTS ${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# kavro_bench(<name> SOURCES s... [LINK l...])
function(kavro_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${KAVRO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LINK} benchmark::benchmark)
endfunction()

# kavro_page_bundle(<target> <resource set> <ui folder>)
#   Builds every file below the ui folder's kavro/ into a static library
#   <target> of Qt resources named <resource set>, at the resource root
#   (":/kavro/..."); a program or plug-in that links it calls
#   Q_INIT_RESOURCE(<resource set>). The folder's build files and tests stay
#   out; files added to kavro/ later need no change here.
function(kavro_page_bundle target set ui)
  find_package(Qt5 REQUIRED COMPONENTS Core)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${ui}/kavro/*)
  set(qrc "<RCC>\n  <qresource prefix=\"/\">\n")
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel ${ui} ${f})
    string(APPEND qrc "    <file alias=\"${rel}\">${f}</file>\n")
  endforeach()
  string(APPEND qrc "  </qresource>\n</RCC>\n")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${set}.qrc CONTENT "${qrc}")
  qt5_add_resources(sources ${CMAKE_CURRENT_BINARY_DIR}/${set}.qrc)
  add_library(${target} STATIC ${sources})
  target_link_libraries(${target} PRIVATE Qt5::Core)
endfunction()

# kavro_plugin_module(<target> <file stem> <sources...> [LINK l...])
#   The plug-in file <file stem>.kavro that the host loads, exporting
#   makePluginWidget; the host's bundle collects every such module.
function(kavro_plugin_module target stem)
  cmake_parse_arguments(A "" "" "LINK" ${ARGN})
  add_library(${target} MODULE ${A_UNPARSED_ARGUMENTS})
  target_compile_options(${target} PRIVATE ${KAVRO_WARNINGS})
  target_link_libraries(${target} PRIVATE ${A_LINK})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${stem} SUFFIX ".kavro")
endfunction()

# kavro_plugin_loads(<module target> [<plug-in>...])
#   The plug-ins (their file stems) whose page resources the module's pages
#   load (their "qrc-..." schemes). The bundle writes them into the module's
#   description <file>.json beside it in Plugins/, and the host refuses a
#   plug-in one of whose plug-ins is not installed.
function(kavro_plugin_loads target)
  set_property(TARGET ${target} PROPERTY KAVRO_PLUGIN_LOADS "${ARGN}")
endfunction()

# kavro_x11_tests(<test>...): tests that draw through Qt's X11 platform
# plug-in. It reads key map names through libxkbcommon-x11, which copies
# counted, unterminated atom names with strndup: valid, but it trips
# AddressSanitizer's strict string check, which these tests run without.
function(kavro_x11_tests)
  if(NOT KAVRO_TESTS OR NOT KAVRO_SANITIZE)
    return()
  endif()
  foreach(t IN LISTS ARGN)
    get_test_property(${t} ENVIRONMENT env)
    string(REPLACE "strict_string_checks=1" "strict_string_checks=0" env "${env}")
    set_tests_properties(${t} PROPERTIES ENVIRONMENT "${env}")
  endforeach()
endfunction()
