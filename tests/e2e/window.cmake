# SPDX-License-Identifier: MIT
# The window end to end: the real qelp under its own Xvfb, playing into its own
# PulseAudio null sink.
if(TARGET qelp)
  add_executable(window_e2e_checks ${CMAKE_CURRENT_LIST_DIR}/window_e2e_checks.cpp)
  add_test(NAME e2e.window_play
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/window_play_e2e.sh $<TARGET_FILE:qelp>
                   $<TARGET_FILE:window_e2e_checks>)
  set_tests_properties(e2e.window_play PROPERTIES LABELS e2e TIMEOUT 120)
  # The server killed while the window plays, then started again.
  add_test(NAME e2e.window_output_lost
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/window_output_lost_e2e.sh $<TARGET_FILE:qelp>
                   $<TARGET_FILE:playback_recording_check>)
  set_tests_properties(e2e.window_output_lost PROPERTIES LABELS e2e TIMEOUT 120 RUN_SERIAL TRUE)
endif()
