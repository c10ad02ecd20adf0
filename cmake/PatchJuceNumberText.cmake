# JUCE 8.0.6 writes a double as text (String (double), and through it var, JSON and XML) with a
# stream whose buffer is given the classic locale while the stream itself formats with the
# process's global C++ locale. In a host that sets a comma-decimal global locale, the plug-in's
# state and preset files would say "0,5", which no JSON reader reads back: the state would be
# lost at the next load. The module therefore compiles JUCE's core module from a copy whose
# number stream formats with the classic locale too, as JUCE means it to (reading numbers back
# is already independent of any locale).
#
# The copy of juce_core.cpp includes every other source of the module from its installed place
# and the mended string source from the build tree; every target that compiles juce_core gets
# it, native and cross builds alike.

include(JuceSourceCopies)

function(morvalent_patch_juce_number_text)
  set(original "${MORVALENT_JUCE_MODULES_DIR}/juce_core/text/juce_String.cpp")
  set(patched "${CMAKE_BINARY_DIR}/juce_patched/juce_core/text/juce_String.cpp")
  set(what "the locale-free number text")

  set(old_stream [=[
            {
                std::ostream o (this);

                if (numDecPlaces > 0)
]=])

  set(new_stream [=[
            {
                std::ostream o (this);
                // Morvalent: the stream formats with its own locale, not its buffer's.
                o.imbue (std::locale::classic());

                if (numDecPlaces > 0)
]=])

  morvalent_mended_juce_copy("${original}" "81fcc7cf0680b6bf7dc73982cd7dc58acd26e2a5342d2947c0d3899efaf858a1" "${patched}" "${what}" old_stream new_stream)
  morvalent_compile_mended_juce_file(juce_core text/juce_String.cpp)
endfunction()
