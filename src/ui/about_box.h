// SPDX-License-Identifier: MIT
#pragma once
// Help > About qelp: the version and the libraries qelp runs on, each with
// the version it reports at run time (Qt, libsndfile, RtAudio, RtMidi) or
// was built with (Highway, a header library).

#include <QString>

class QWidget;

namespace qelp {

QString aboutTitle();  // "About qelp"
QString aboutText();

// The modal box; returns when it is closed.
void showAboutBox(QWidget* parent);

}  // namespace qelp
