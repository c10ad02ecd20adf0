# JUCE 8.0.6's VST3 client trusts the 64-bit length in the private block it appends to the
# plug-in state: a project whose length is wrong makes setState read outside the data and
# takes the host down. The module therefore compiles a copy of that one client source, made
# here from the installed file with a bounds check added. Any other version of the file is
# refused, so that the check is never silently lost or applied to code it was not made for.
#
# Call after juce_add_plugin; the shared wrapper target carries the client's sources to every
# module built from it (native and cross builds alike).

function(morvalent_patch_juce_vst3_client)
  set(original "${MORVALENT_JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
  set(expected_sha256 "7ef5925e3b3a478d1f9fe5dc9e1379ddda2a5aa77648b2be559ae22123ec8236")
  set(patched "${CMAKE_BINARY_DIR}/juce_patched/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")

  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")

  file(SHA256 "${original}" actual_sha256)
  if(NOT actual_sha256 STREQUAL expected_sha256)
    message(FATAL_ERROR
      "${original} is not the file the state-length check was written for "
      "(SHA-256 ${actual_sha256}, expected ${expected_sha256}). Review the client's "
      "setStateInformation and update cmake/PatchJuceVst3Client.cmake before building.")
  endif()

  set(old_snippet [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
]=])

  set(new_snippet [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // Morvalent: the block and the zero word before it must lie inside the data. A
                // length that does not fit is no block of ours: the plug-in gets every byte, as
                // when the marker is absent.
                const auto roomForBlock = size - jucePrivDataIdentifierSize - sizeof (uint64);

                if (roomForBlock >= sizeof (uint64) && privateDataSize <= roomForBlock - sizeof (uint64))
                {
                    size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                    if (privateDataSize > 0)
                        setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                    size -= sizeof (uint64);
                }
]=])

  file(READ "${original}" source)
  string(FIND "${source}" "${old_snippet}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The state-length snippet was not found in ${original}")
  endif()
  string(REPLACE "${old_snippet}" "${new_snippet}" source "${source}")

  # Rewritten only when it changes, so that a reconfigure does not rebuild the module.
  set(current "")
  if(EXISTS "${patched}")
    file(READ "${patched}" current)
  endif()
  if(NOT current STREQUAL source)
    file(WRITE "${patched}" "${source}")
  endif()

  get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
  list(FIND sources "${original}" index)
  if(index EQUAL -1)
    message(FATAL_ERROR "juce_audio_plugin_client_VST3 does not list ${original}: its sources are ${sources}")
  endif()
  list(REMOVE_AT sources ${index})
  list(INSERT sources ${index} "${patched}")
  set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()
