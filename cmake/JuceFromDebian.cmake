# Makes JUCE 8.0.6's CMake API available from Debian's packages without the prebuilt
# helper tools (juceaide and friends do not run on Debian 12 and are not needed for a
# Linux VST3 build). scripts/setup.sh puts the CMake files in /opt/juce-8.0.6/cmake.

set(MORVALENT_JUCE_VERSION 8.0.6)

find_path(MORVALENT_JUCE_CMAKE_DIR JUCEUtils.cmake
  HINTS /opt/juce-${MORVALENT_JUCE_VERSION}/cmake
        /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-${MORVALENT_JUCE_VERSION}
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(MORVALENT_JUCE_MODULES_DIR juce_core/juce_core.h
  HINTS /usr/share/juce/modules
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

if(NOT MORVALENT_JUCE_CMAKE_DIR OR NOT MORVALENT_JUCE_MODULES_DIR)
  message(FATAL_ERROR "JUCE ${MORVALENT_JUCE_VERSION} not found: run scripts/setup.sh as root first")
endif()

file(STRINGS "${MORVALENT_JUCE_MODULES_DIR}/juce_core/juce_core.h" _juce_version_line
     REGEX "^[ ]*version:[ ]*")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" _juce_version "${_juce_version_line}")
if(NOT _juce_version VERSION_EQUAL MORVALENT_JUCE_VERSION)
  message(FATAL_ERROR "JUCE modules are version '${_juce_version}', ${MORVALENT_JUCE_VERSION} is needed")
endif()

set(JUCE_MODULES_DIR "${MORVALENT_JUCE_MODULES_DIR}" CACHE INTERNAL "The path to JUCE modules")
include("${MORVALENT_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
include("${MORVALENT_JUCE_CMAKE_DIR}/JUCEUtils.cmake")

file(GLOB _juce_module_dirs LIST_DIRECTORIES true "${MORVALENT_JUCE_MODULES_DIR}/juce_*")
foreach(_dir IN LISTS _juce_module_dirs)
  if(IS_DIRECTORY "${_dir}")
    juce_add_module("${_dir}" ALIAS_NAMESPACE juce)
  endif()
endforeach()
