// SPDX-License-Identifier: MIT
#include "ui/audio_frames_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "playback/call_frames.h"
#include "ui/qelp_settings.h"

namespace qelp {
namespace {

// Keeps the device buffer size as a setting and offers a fixed list of sizes for it in a submenu.
// Triggering an item only writes the setting. The menu reads it once, while being built, to place
// the tick; after that the exclusive action group moves the tick.
const QString kFramesKey = QStringLiteral("audio/frames");
constexpr uint32_t kChoices[] = {64, 128, 256, 512, 1024, 2048};

}  // namespace

uint32_t savedAudioFrames() {
  bool ok = false;
  const qlonglong frames = openQelpSettings()->value(kFramesKey).toLongLong(&ok);
  // The range is checked on the 64-bit value, before narrowing: 4294967552 would otherwise turn
  // into 256. A missing or non-numeric value leaves ok false and gives the default.
  return ok && framesSettingAllowed(frames) ? static_cast<uint32_t>(frames) : kDefaultFramesAt48k;
}

void saveAudioFrames(uint32_t frames) {
  openQelpSettings()->setValue(kFramesKey, frames);
}

QMenu* addAudioFramesMenu(QMenu* soundMenu) {
  QMenu* menu = soundMenu->addMenu(QObject::tr("Device &Buffer"));
  menu->setObjectName(QStringLiteral("audioFramesMenu"));
  auto* group = new QActionGroup(menu);
  group->setExclusive(true);
  const uint32_t saved = savedAudioFrames();
  for (uint32_t frames : kChoices) {
    QAction* item = menu->addAction(QObject::tr("%1 frames (%2 ms at 48 kHz)")
                                        .arg(frames)
                                        .arg(frames / 48.0, 0, 'f', 1));
    item->setCheckable(true);
    // A saved size that is allowed but not listed, such as 300, ticks no item.
    item->setChecked(frames == saved);
    item->setData(frames);
    group->addAction(item);
    QObject::connect(item, &QAction::triggered, menu, [frames] { saveAudioFrames(frames); });
  }
  menu->addSeparator();
  QAction* note = menu->addAction(QObject::tr("Applies from the next start of qelp"));
  note->setEnabled(false);
  return menu;
}

}  // namespace qelp
