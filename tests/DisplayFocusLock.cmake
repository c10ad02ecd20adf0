# Read by ctest after the discovered test lists. Every test process shares one X display, and
# only one window can hold its keyboard focus: a text editor loses its text entry, and an open
# pop-up menu closes, when another process takes the focus (any click on a component that
# wants the keyboard takes it). The editor tests therefore take turns through one resource
# lock; they still run beside the unit and host tests.
foreach(morvalent_test IN LISTS MorvalentEditorTests_TESTS)
  set_tests_properties("${morvalent_test}" PROPERTIES RESOURCE_LOCK display_keyboard_focus)
endforeach()
# Host tests that open the plug-in's editor in a window take their turn too (the editor's own
# host tests, which also run alone, among them).
foreach(morvalent_test IN LISTS MorvalentHostTests_TESTS MorvalentEditorHostTests)
  if(morvalent_test MATCHES "^EditorUpdateCheckHost\\." OR morvalent_test MATCHES "^EditorHost")
    set_tests_properties("${morvalent_test}" PROPERTIES RESOURCE_LOCK display_keyboard_focus)
  endif()
endforeach()
