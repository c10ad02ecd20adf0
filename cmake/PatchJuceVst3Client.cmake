# JUCE 8.0.6's VST3 client trusts the 64-bit length in the private block it appends to the
# plug-in state: a project whose length is wrong makes setState read outside the data and
# takes the host down. The module therefore compiles a copy of that one client source, made
# here from the installed file with a bounds check added. Any other version of the file is
# refused, so that the check is never silently lost or applied to code it was not made for.
#
# Call after juce_add_plugin; the shared wrapper target carries the client's sources to every
# module built from it (native and cross builds alike).

include(JuceSourceCopies)

function(morvalent_patch_juce_vst3_client)
  set(original "${MORVALENT_JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
  set(expected_sha256 "7ef5925e3b3a478d1f9fe5dc9e1379ddda2a5aa77648b2be559ae22123ec8236")
  set(patched "${CMAKE_BINARY_DIR}/juce_patched/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")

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

  morvalent_mended_juce_copy("${original}" "${expected_sha256}" "${patched}"
                             "the state-length check" old_snippet new_snippet)
  morvalent_swap_juce_source(juce_audio_plugin_client_VST3 "${original}" "${patched}")
endfunction()
