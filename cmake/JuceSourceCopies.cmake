# Helpers for compiling a JUCE source from a mended copy made at configure time. Each copy is
# made only from the exact file it was written for (a SHA-256 check): any other version of
# JUCE stops the configure, so that a mend is never silently lost or applied to code it was not
# made for. The copies are rewritten only when they change, so that a reconfigure does not
# rebuild JUCE.

# Writes text to a file unless the file already holds exactly that text.
function(morvalent_write_if_changed path text)
  set(current "")
  if(EXISTS "${path}")
    file(READ "${path}" current)
  endif()
  if(NOT current STREQUAL "${text}")
    file(WRITE "${path}" "${text}")
  endif()
endfunction()

# Stops the configure unless the file's SHA-256 is the expected one; `what` names the mend.
function(morvalent_require_juce_file file expected what)
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  file(SHA256 "${file}" actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR
      "${file} is not the file ${what} was written for (SHA-256 ${actual}, expected ${expected}). "
      "Review the mend in ${CMAKE_CURRENT_FUNCTION_LIST_FILE} against this JUCE before building.")
  endif()
endfunction()

# Replaces <old> with <new> in the caller's variable <variable>; stops the configure with
# <error> when <old> does not occur in it.
function(morvalent_replace_present variable old new error)
  string(FIND "${${variable}}" "${old}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${error}")
  endif()
  string(REPLACE "${old}" "${new}" replaced "${${variable}}")
  set(${variable} "${replaced}" PARENT_SCOPE)
endfunction()

# morvalent_mended_juce_copy(<original> <sha256> <copy> <what> OLD_VAR NEW_VAR [OLD_VAR NEW_VAR ...])
# Writes <copy>: <original> with the text of each OLD_VAR replaced by that of its NEW_VAR (the
# names of variables of the caller's). Each old text must occur in the file.
function(morvalent_mended_juce_copy original expected copy what)
  morvalent_require_juce_file("${original}" "${expected}" "${what}")
  file(READ "${original}" source)
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET pairs ${i} old_var)
    list(GET pairs ${j} new_var)
    morvalent_replace_present(source "${${old_var}}" "${${new_var}}"
                              "The text to mend (${old_var}, for ${what}) was not found in ${original}")
  endforeach()
  morvalent_write_if_changed("${copy}" "${source}")
endfunction()

# The SHA-256 of each module's unity source that mended copies of its files are compiled into.
set(MORVALENT_JUCE_UNITY_SHA256_juce_core "e7857f87698fb910931bf4f800c0a66e6b26a4fcbc5c2970591355087046406a")
set(MORVALENT_JUCE_UNITY_SHA256_juce_gui_basics "3ca7d9f4c8a555582646152bccaef31db0e543ae2ed455863c8f515a330d64b4")

# morvalent_unity_copy(<module> <mended files>)
# Writes a copy of a module's unity source beside the mended copies of some of its files (given
# relative to the module, e.g. native/juce_Windowing_linux.cpp, made under
# ${CMAKE_BINARY_DIR}/juce_patched/<module>/): every quoted include is made absolute, except the
# mended ones, which then resolve beside the copy. Sets <module>_unity_copy in the caller.
function(morvalent_unity_copy module mended)
  set(module_dir "${MORVALENT_JUCE_MODULES_DIR}/${module}")
  set(unity "${module_dir}/${module}.cpp")
  set(copy "${CMAKE_BINARY_DIR}/juce_patched/${module}/${module}.cpp")
  morvalent_require_juce_file("${unity}" "${MORVALENT_JUCE_UNITY_SHA256_${module}}" "the mended copies of ${module}")

  file(READ "${unity}" source)
  string(REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${module_dir}/\\1\"" source "${source}")
  foreach(file IN LISTS mended)
    morvalent_replace_present(source "#include \"${module_dir}/${file}\"" "#include \"${file}\""
                              "${unity} does not include ${file}")
  endforeach()

  morvalent_write_if_changed("${copy}" "${source}")
  set(${module}_unity_copy "${copy}" PARENT_SCOPE)
endfunction()

# morvalent_compile_mended_juce_file(<module> <mended file>)
# Compiles the module, in every target that uses it, from a unity copy that takes the mended
# copy of <mended file> (relative to the module) from the build tree, together with the files
# of the module mended before.
function(morvalent_compile_mended_juce_file module mended)
  get_property(files GLOBAL PROPERTY MORVALENT_MENDED_FILES_${module})
  list(APPEND files "${mended}")
  list(REMOVE_DUPLICATES files)
  set_property(GLOBAL PROPERTY MORVALENT_MENDED_FILES_${module} "${files}")
  morvalent_unity_copy(${module} "${files}")

  set(original "${MORVALENT_JUCE_MODULES_DIR}/${module}/${module}.cpp")
  get_target_property(sources ${module} INTERFACE_SOURCES)
  if(NOT "${original}" IN_LIST sources AND "${${module}_unity_copy}" IN_LIST sources)
    return() # swapped already, for a file mended before
  endif()
  morvalent_swap_juce_source(${module} "${original}" "${${module}_unity_copy}")
endfunction()

# Compiles <copy> in place of <original> in every target that uses <target> (a JUCE module or
# the plug-in client's wrapper target, whose sources are interface sources).
function(morvalent_swap_juce_source target original copy)
  get_target_property(sources ${target} INTERFACE_SOURCES)
  list(FIND sources "${original}" index)
  if(index EQUAL -1)
    message(FATAL_ERROR "${target} does not list ${original}: its sources are ${sources}")
  endif()
  list(REMOVE_AT sources ${index})
  list(INSERT sources ${index} "${copy}")
  set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()
