// SPDX-License-Identifier: MIT
#pragma once
// The device buffer preference: Sound > Device Buffer, a choice of frames per
// call at 48 kHz, kept in the settings under "audio/frames". The output opens
// once, at start-up, so a new choice applies from the next start; the menu
// says so.

#include <cstdint>

class QMenu;

namespace qelp {

// The saved choice; the default (256) when none is saved or the saved one is
// outside 32 to 4096.
uint32_t savedAudioFrames();
void saveAudioFrames(uint32_t frames);

// Adds the submenu to `soundMenu`, the saved choice ticked.
QMenu* addAudioFramesMenu(QMenu* soundMenu);

}  // namespace qelp
