# One static library per module, made of every .cpp file in the module's
# folder. The only include root is the source root: headers are included
# with their module's folder ("util/UT_String.h"), so a file's includes say
# which modules it uses.
#
# A module may keep a few sources in an "init" list: they are linked into
# every program that uses the module, whether or not anything refers to
# them (start-up registrations).
function(kv_module name)
  cmake_parse_arguments(KM "" "" "DEPS;LIBS;INIT" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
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

# Every tests/<module>/<Class>Test.cpp becomes one test program,
# <module>_<Class>Test, so that a fault in one group cannot hide the others.
# Instrumented builds run several times slower: their tests get more time.
if(KV_SANITIZE OR KV_TSAN)
  set(KV_TEST_TIMEOUT 1800)
else()
  set(KV_TEST_TIMEOUT 300)
endif()

# Extra modules a module's tests need go in KV_TEST_DEPS_<module>.
function(kv_module_tests module)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${module}/*.cpp)
  foreach(src ${_tests})
    get_filename_component(base ${src} NAME_WE)
    set(exe ${module}_${base})
    add_executable(${exe} ${src})
    target_link_libraries(${exe} PRIVATE kv_${module} kv_testsupport)
    file(STRINGS ${src} _counts REGEX "tests/support/KvAllocCounter.h")
    if(_counts)
      target_link_libraries(${exe} PRIVATE kv_testalloc)
    endif()
    foreach(d ${KV_TEST_DEPS_${module}})
      target_link_libraries(${exe} PRIVATE kv_${d})
    endforeach()
    kv_test_options(${exe})
    add_test(NAME ${exe} COMMAND ${exe})
    set_tests_properties(${exe} PROPERTIES
      ENVIRONMENT "KV_SOURCE_DIR=${CMAKE_SOURCE_DIR};KV_BUILD_DIR=${CMAKE_BINARY_DIR}"
      TIMEOUT ${KV_TEST_TIMEOUT})
  endforeach()
endfunction()
