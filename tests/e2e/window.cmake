# The window end to end: the real qelp under its own Xvfb, playing into its own
# PulseAudio null sink.
if(TARGET qelp)
  add_test(NAME e2e.window_play
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/window_play_e2e.sh $<TARGET_FILE:qelp>)
  set_tests_properties(e2e.window_play PROPERTIES LABELS e2e TIMEOUT 120)
endif()
