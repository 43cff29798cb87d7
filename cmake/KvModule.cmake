# One static library per module, made of every .cpp file in the module's
# folder. Headers are included by their bare name ("UT_String.h"): every
# module's folder is on the include path of the modules above it.
function(kv_module name)
  cmake_parse_arguments(KM "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_srcs)
    add_library(kv_${name} STATIC ${_srcs})
  else()
    add_library(kv_${name} INTERFACE)
  endif()
  get_target_property(_type kv_${name} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(kv_${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(d ${KM_DEPS})
      target_link_libraries(kv_${name} INTERFACE kv_${d})
    endforeach()
    target_link_libraries(kv_${name} INTERFACE ${KM_LIBS})
  else()
    target_include_directories(kv_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(d ${KM_DEPS})
      target_link_libraries(kv_${name} PUBLIC kv_${d})
    endforeach()
    target_link_libraries(kv_${name} PUBLIC ${KM_LIBS})
  endif()
endfunction()

# Every test source file of tests/<module>/ becomes one test program, so that
# a fault in one group cannot hide the others.
function(kv_module_tests module)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${module}/*.cpp)
  foreach(src ${_tests})
    get_filename_component(base ${src} NAME_WE)
    set(exe test_${module}_${base})
    add_executable(${exe} ${src})
    target_link_libraries(${exe} PRIVATE kv_${module} kv_testsupport GTest::gtest GTest::gtest_main)
    add_test(NAME ${module}.${base} COMMAND ${exe})
    set_tests_properties(${module}.${base} PROPERTIES
      ENVIRONMENT "KV_SOURCE_DIR=${CMAKE_SOURCE_DIR};KV_BUILD_DIR=${CMAKE_BINARY_DIR}"
      TIMEOUT 300)
  endforeach()
endfunction()
