# Warnings for the project's own sources only: JUCE's module sources compile into the same
# targets and keep JUCE's own flags.
function(morvalent_warnings)
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wconversion -Wno-sign-conversion
    -Wunused -Wnull-dereference -Wimplicit-fallthrough)
endfunction()
