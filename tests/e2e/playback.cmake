# SPDX-License-Identifier: MIT
# Playback through real sound servers: PulseAudio's null sink recorded by
# parec, and a JACK dummy server with a JACK MIDI client sending Note Ons.
add_executable(playback_recording_check ${CMAKE_CURRENT_LIST_DIR}/playback_recording_check.cpp)

if(TARGET qelp-batch)
  # A 0.5 s tone (24000 frames) in calls of 512: the fade-out is call 46.
  add_test(NAME e2e.playback_pulse_whole_sound
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/playback_pulse.sh $<TARGET_FILE:qelp-batch>
            $<TARGET_FILE:playback_recording_check> 512 0.5 23040 23040)
  # The same in the default calls of 256: the fade-out is call 92.
  add_test(NAME e2e.playback_pulse_whole_sound_default_frames
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/playback_pulse.sh $<TARGET_FILE:qelp-batch>
            $<TARGET_FILE:playback_recording_check> 256 0.5 23552 23552)
  # A 2 s tone stopped after 0.2 s: the fade-out starts about 0.2 s into the
  # sound. SECONDS counts from the play request, and the first frame is heard a
  # little after it, so the fade-out may come up to the device's 3 buffers and
  # one call (4 x 256 frames) before frame 9600; it may also come later, as
  # the device buffers calls ahead of what is heard.
  add_test(NAME e2e.playback_pulse_stop_after
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/playback_pulse.sh $<TARGET_FILE:qelp-batch>
            $<TARGET_FILE:playback_recording_check> 256 2 8448 14336 0.2)
  set_tests_properties(e2e.playback_pulse_whole_sound
    e2e.playback_pulse_whole_sound_default_frames e2e.playback_pulse_stop_after
    PROPERTIES LABELS e2e TIMEOUT 60 RUN_SERIAL TRUE)
  # The same sound through PipeWire's servers (pipewire, wireplumber,
  # pipewire-pulse), which qelp reaches as a PulseAudio server.
  add_test(NAME e2e.playback_pipewire_whole_sound
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/playback_pulse.sh $<TARGET_FILE:qelp-batch>
            $<TARGET_FILE:playback_recording_check> 512 0.5 23040 23040)
  # The server killed during a play, none at all, and one started again.
  add_test(NAME e2e.playback_pulse_output_lost
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/output_lost_pulse.sh $<TARGET_FILE:qelp-batch>
            $<TARGET_FILE:playback_recording_check>)
  set_tests_properties(e2e.playback_pulse_output_lost PROPERTIES
    LABELS e2e TIMEOUT 60 RUN_SERIAL TRUE)
  set_tests_properties(e2e.playback_pipewire_whole_sound PROPERTIES
    LABELS e2e TIMEOUT 60 RUN_SERIAL TRUE ENVIRONMENT QELP_E2E_SERVER=pipewire)
endif()

pkg_check_modules(E2E_JACK REQUIRED IMPORTED_TARGET jack)
add_executable(midi_jack_trigger ${CMAKE_CURRENT_LIST_DIR}/midi_jack_trigger.cpp)
target_link_libraries(midi_jack_trigger PRIVATE qelp_playback qelp_core PkgConfig::RTMIDI
                      PkgConfig::E2E_JACK)
add_test(NAME e2e.midi_jack_note_on_starts_and_stops
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/midi_jack.sh $<TARGET_FILE:midi_jack_trigger>)
set_tests_properties(e2e.midi_jack_note_on_starts_and_stops
  PROPERTIES LABELS e2e TIMEOUT 60 RUN_SERIAL TRUE)
# The same through PipeWire's JACK.
add_test(NAME e2e.midi_pipewire_note_on_starts_and_stops
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/midi_jack.sh $<TARGET_FILE:midi_jack_trigger>)
set_tests_properties(e2e.midi_pipewire_note_on_starts_and_stops PROPERTIES
  LABELS e2e TIMEOUT 60 RUN_SERIAL TRUE ENVIRONMENT QELP_E2E_SERVER=pipewire)
