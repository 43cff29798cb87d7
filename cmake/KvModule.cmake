# One static library per module, made of every .cpp file in the module's
# folder. The only include root is the source root: headers are included
# with their module's folder ("util/UT_String.h"), so a file's includes say
# which modules it uses.
#
# The sources are compiled in unity batches (KV_UNITY_BUILD): a batch of
# KV_UNITY_BATCH files is one translation unit, so that the headers they share
# are parsed and their inline code compiled once per batch. All sources of a
# batch see each other's file-local names: a source whose static or
# anonymous-namespace helper shares a name with another source's of the
# module is listed with kv_no_unity() and compiled on its own.
#
# A large module may group its files by topic in sub-folders, listed with
# SUBDIRS: their sources belong to the module's library and their headers
# are included with the whole path ("gu/poly/GQ_Boolean.h"). Other
# sub-folders (programs, plug-ins) have CMakeLists.txt files of their own.
# The module's CMakeLists.txt may order its topics, bottom first, in
# KV_TOPICS (and KV_TOPICS_CORE): cmake/check_modules.py then fails on an
# include of a topic above the including file's.
#
# A module may keep a few sources in an "init" list: they are linked into
# every program that uses the module, whether or not anything refers to
# them (start-up registrations).
set(KV_UNITY_BATCH 8 CACHE STRING "Library sources per unity batch")

# Keeps sources of the current module folder out of the unity batches.
function(kv_no_unity)
  foreach(f ${ARGN})
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${f}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

function(kv_module name)
  cmake_parse_arguments(KM "" "" "DEPS;LIBS;INIT;SUBDIRS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(d ${KM_SUBDIRS})
    file(GLOB _sub CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND _srcs ${_sub})
  endforeach()
  set(_init)
  foreach(f ${KM_INIT})
    list(APPEND _init ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  if(_init)
    list(REMOVE_ITEM _srcs ${_init})
  endif()
  if(_srcs)
    add_library(kv_${name} STATIC ${_srcs})
    set(_scope PUBLIC)
  else()
    add_library(kv_${name} INTERFACE)
    set(_scope INTERFACE)
  endif()
  target_include_directories(kv_${name} ${_scope} ${PROJECT_SOURCE_DIR})
  if(_srcs)
    set_target_properties(kv_${name} PROPERTIES
      UNITY_BUILD ${KV_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${KV_UNITY_BATCH})
  endif()
  foreach(d ${KM_DEPS})
    target_link_libraries(kv_${name} ${_scope} kv_${d})
  endforeach()
  target_link_libraries(kv_${name} ${_scope} ${KM_LIBS})
  if(_init)
    add_library(kv_${name}_init OBJECT ${_init})
    target_include_directories(kv_${name}_init PRIVATE ${PROJECT_SOURCE_DIR})
    target_sources(kv_${name} INTERFACE $<TARGET_OBJECTS:kv_${name}_init>)
  endif()
endfunction()

# The test files of tests/<module>/ build into one test program per module,
# <module>_tests, compiled in unity batches (one link instead of one per
# file, and shared headers parsed once per batch). Files that include the
# heap-call counter go into <module>_alloctests of their own, since the
# counter replaces malloc for its whole program, and a file with a main of
# its own or its own global operator new is still a program of its own.
#
# ctest still runs every file as a test of its own, <module>_<Class>Test:
# the program is started with --kv_test_file=<module>/<Class>Test.cpp and
# runs only the tests defined in that file, so that a fault in one group
# cannot hide the others and failures point at their file.
#
# Instrumented builds run several times slower: their tests get more time.
if(KV_SANITIZE OR KV_TSAN)
  set(KV_TEST_TIMEOUT 1800)
else()
  set(KV_TEST_TIMEOUT 300)
endif()

# The address sanitizer's runtime (clang 14's, and g++ 12's alike) notes
# where each thread's block of a loaded module's thread-local variables
# lies, for the leak checker to scan, from the dynamic linker's
# __tls_get_addr, which it intercepts. It takes a block whose address is 16
# bytes past a page boundary for one the C library of old gave a header
# {size, start} just before it, and reads that header. The C library of
# today allocates the block with malloc, the sanitizer's own: the 16 bytes
# are the heap chunk's header (its state and requested size, the number of
# the stack that allocated it), and the leak checker at exit then scans a
# range that starts at that small number, which is not mapped, and dies
# ("Tracer caught signal 11"). Where the block falls depends on the heap's
# history, so a test program that loads the software GL driver (whose
# compiler library keeps thread-locals) failed or passed with the size of
# its environment. Sanitized tests run with that interception off; the leak
# checker still scans such blocks: it takes every heap block the dynamic
# linker allocated as reachable and scans it (build_ThreadLocalLeakCheckTest).
function(kv_sanitized_test_environment name)
  if(KV_SANITIZE)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      "ASAN_OPTIONS=string_append::intercept_tls_get_addr=0")
  endif()
endfunction()

# Test files compiled together in one unity batch.
set(KV_TEST_UNITY_BATCH 8 CACHE STRING "Test files per unity batch")

# Extra modules a module's tests need go in KV_TEST_DEPS_<module>; test
# files that must be compiled on their own (file-local names that clash with
# another file's of the folder) in KV_TEST_NO_UNITY_<module>. A test
# file that needs settings of its own gets them on its source file (see
# kv_test_compile_definitions); such a file is compiled on its own, outside
# the unity batches.
function(kv_module_tests module)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${module}/*.cpp)
  set(_srcs_tests)
  set(_srcs_alloctests)
  foreach(f ${KV_TEST_NO_UNITY_${module}})
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${module}/${f}.cpp
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  set(_own)
  foreach(src ${_tests})
    file(STRINGS ${src} _main REGEX "^(int +)?main *\\(|^([A-Za-z_].*[ *])?operator (new|delete) *\\(")
    file(STRINGS ${src} _counts REGEX "tests/support/KvAllocCounter.h")
    if(_main)
      list(APPEND _own ${src})
    elseif(_counts)
      list(APPEND _srcs_alloctests ${src})
    else()
      list(APPEND _srcs_tests ${src})
    endif()
  endforeach()
  foreach(kind tests alloctests)
    if(NOT _srcs_${kind})
      continue()
    endif()
    set(exe ${module}_${kind})
    add_executable(${exe} ${_srcs_${kind}})
    target_link_libraries(${exe} PRIVATE kv_testmain)
    _kv_test_program(${module} ${exe})
    if(kind STREQUAL "alloctests")
      target_link_libraries(${exe} PRIVATE kv_testalloc)
    endif()
    set_target_properties(${exe} PROPERTIES
      UNITY_BUILD ${KV_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${KV_TEST_UNITY_BATCH})
    foreach(src ${_srcs_${kind}})
      get_filename_component(base ${src} NAME_WE)
      _kv_add_test(${module}_${base} ${exe} --kv_test_file=${module}/${base}.cpp)
    endforeach()
  endforeach()
  # A test file with a main of its own (it runs itself as a child program),
  # or one that replaces the global operator new and delete, stays a program
  # of its own, <module>_<Class>Test.
  foreach(src ${_own})
    get_filename_component(base ${src} NAME_WE)
    set(exe ${module}_${base})
    add_executable(${exe} ${src})
    _kv_test_program(${module} ${exe})
    file(STRINGS ${src} _main REGEX "^(int +)?main *\\(")
    if(NOT _main)
      target_link_libraries(${exe} PRIVATE kv_testmain)
    endif()
    file(STRINGS ${src} _counts REGEX "tests/support/KvAllocCounter.h")
    if(_counts)
      target_link_libraries(${exe} PRIVATE kv_testalloc)
    endif()
    _kv_add_test(${exe} ${exe})
  endforeach()
endfunction()

function(_kv_test_program module exe)
  target_link_libraries(${exe} PRIVATE kv_${module} kv_testsupport)
  if(module IN_LIST KV_TEST_WIRED)
    target_link_libraries(${exe} PRIVATE kv_testwired)
  endif()
  foreach(d ${KV_TEST_DEPS_${module}})
    target_link_libraries(${exe} PRIVATE kv_${d})
  endforeach()
  kv_test_options(${exe})
endfunction()

function(_kv_add_test name exe)
  add_test(NAME ${name} COMMAND ${exe} ${ARGN})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "KV_SOURCE_DIR=${CMAKE_SOURCE_DIR};KV_BUILD_DIR=${CMAKE_BINARY_DIR}"
    TIMEOUT ${KV_TEST_TIMEOUT})
  kv_sanitized_test_environment(${name})
endfunction()

# Compile definitions for one test file, named by its test
# (<module>_<Class>Test); call it after the module's tests are made.
function(kv_test_compile_definitions test)
  string(REGEX MATCH "^([^_]+)_(.+)$" _m ${test})
  set(_src ${CMAKE_CURRENT_SOURCE_DIR}/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.cpp)
  if(NOT EXISTS ${_src})
    message(FATAL_ERROR "kv_test_compile_definitions: no test file for ${test}")
  endif()
  set_property(SOURCE ${_src} APPEND PROPERTY COMPILE_DEFINITIONS ${ARGN})
endfunction()
