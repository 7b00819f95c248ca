# Targets of one kind share one precompiled header: each header is over 100 MB
# and takes seconds to build, and the headers of one kind are identical.
function(quenby_shared_pch target owner_property)
  get_property(_owner GLOBAL PROPERTY ${owner_property})
  if(_owner)
    target_precompile_headers(${target} REUSE_FROM ${_owner})
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    set_property(GLOBAL PROPERTY ${owner_property} ${target})
  endif()
endfunction()

# One static library per subsystem folder, so a folder builds and tests on its
# own and the link graph mirrors the layering of the engine. RECURSE: the
# folder's subfolders (its parts) belong to the same library.
set(QUENBY_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

function(quenby_module name)
  cmake_parse_arguments(M "RECURSE" "DIR" "DEPS" ${ARGN})
  if(M_RECURSE)
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
    file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${M_DIR}/*.h)
  else()
    file(GLOB _sources CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
    file(GLOB _headers CONFIGURE_DEPENDS ${M_DIR}/*.h)
  endif()
  if(_sources)
    add_library(${name} STATIC ${_sources} ${_headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
    target_compile_options(${name} PRIVATE ${QUENBY_WARNINGS})
    quenby_shared_pch(${name} QUENBY_MODULE_PCH ${PROJECT_SOURCE_DIR}/cmake/pch.h)
  else()
    add_library(${name} INTERFACE ${_headers})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# One test program per library folder: tests/<dir>/*.cpp.
function(quenby_test_program name)
  cmake_parse_arguments(T "QT" "DIR;LABEL;LOCK;TIMEOUT" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${T_DIR}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE ${T_DEPS} quenby_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${QUENBY_WARNINGS})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  # Qt test programs build position-independent code, which a header built
  # without it does not fit.
  if(T_LABEL STREQUAL "ui" OR T_QT)
    target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch.h <gtest/gtest.h> <gmock/gmock.h>)
  else()
    quenby_shared_pch(${name} QUENBY_TEST_PCH ${PROJECT_SOURCE_DIR}/cmake/pch.h <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  set(_properties LABELS ${T_LABEL})
  # A program whose longest test needs more than the run's default limit says so.
  if(T_TIMEOUT)
    list(APPEND _properties TIMEOUT ${T_TIMEOUT})
  endif()
  # Platform tests share one X server, pointer and keyboard: they run one at a time.
  if(T_LABEL STREQUAL "platform")
    list(APPEND _properties RESOURCE_LOCK desktop_session)
  elseif(T_LOCK)
    # The program's tests share something else than a desktop, such as a fixed port.
    list(APPEND _properties RESOURCE_LOCK ${T_LOCK})
  endif()
  gtest_discover_tests(${name} PROPERTIES ${_properties} DISCOVERY_TIMEOUT 60)
endfunction()
