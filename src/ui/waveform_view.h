// SPDX-License-Identifier: MIT
#pragma once
// The waveform: the current sound as min/max columns, the revert snapshot
// behind it in a dimmer colour, the zero line, and the play position.
//
// Both sounds are spans the window keeps alive while the view holds them;
// their overview pyramids arrive later (built in the background) and are
// matched to a sound by its generation number. Until a sound's pyramid is
// there, narrow views are drawn from its samples and wide ones not at all.
// Which samples each column shows, and the zoom and scroll, are the
// WaveformGeometry's; this widget only paints and turns input into it.
//
// Wheel: zoom at the mouse; Shift+wheel or a sideways wheel: scroll.
// Ctrl+plus / Ctrl+minus: zoom at the view's centre. The scroll bar below the
// waveform shows while zoomed.

#include <QImage>
#include <QRgb>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/overview_builder.h"
#include "core/overview_pyramid.h"
#include "ui/waveform_geometry.h"

class QScrollBar;

namespace qelp {

// The window's dark style: a background a little darker than the window's,
// the sound in the play button's stopped colour, the snapshot in a muted one.
inline constexpr QRgb kWaveformBackgroundColor = qRgb(31, 29, 38);
inline constexpr QRgb kWaveformSoundColor = qRgb(26, 230, 179);
inline constexpr QRgb kWaveformSnapshotColor = qRgb(84, 96, 120);
inline constexpr QRgb kWaveformAxisColor = qRgb(66, 63, 80);
inline constexpr QRgb kWaveformPositionColor = qRgb(204, 51, 102);
inline constexpr QRgb kWaveformTextColor = qRgb(224, 224, 230);

// One sound the view draws.
struct WaveformSource {
  std::span<const float> samples;
  uint64_t generation = 0;                          // matches offered pyramids to it
  std::shared_ptr<const OverviewPyramid> overview;  // of these samples, or null
  std::shared_ptr<const void> keepAlive;            // optional owner of the samples
};

class WaveformView : public QWidget {
  Q_OBJECT

 public:
  explicit WaveformView(QWidget* parent = nullptr);
  ~WaveformView() override;

  // The sounds drawn. A pyramid given here must be of these samples.
  void setSound(WaveformSource source);
  void setSnapshot(WaveformSource source);
  const WaveformSource& sound() const { return sound_; }
  const WaveformSource& snapshot() const { return snapshot_; }

  // Attaches a built pyramid to the sound and/or snapshot of its generation
  // (of the same length); false when neither has it.
  bool offerOverview(const BuiltOverview& built);

  // The frame the play line is at; -1 hides it.
  void setPlayPosition(int64_t frame);
  int64_t playPosition() const { return playPosition_; }

  const WaveformGeometry& waveformGeometry() const { return geometry_; }
  // The rectangle the waveform is drawn in (the scroll bar is below it).
  QRect waveformRect() const;

  QSize sizeHint() const override;

 public slots:
  void zoomIn();
  void zoomOut();
  void showWholeSound();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void soundsChanged();
  void viewChanged();  // after a zoom or scroll: scroll bar, repaint
  void scrollBarMoved(int value);
  int64_t scrollUnit() const;
  // The rows a source covers in each column from firstColumn on; top above
  // bottom where it has no samples.
  struct Extent {
    int top = 1;
    int bottom = 0;
  };
  std::vector<Extent> extentsOf(const WaveformSource& source, int firstColumn,
                                int endColumn) const;
  void paintLayers(class QPainter& painter, int firstColumn, int endColumn);
  std::optional<int> playColumn() const;

  WaveformGeometry geometry_;
  QImage layers_;  // the two layers of the last paint, reused while its size fits
  WaveformSource sound_;
  WaveformSource snapshot_;
  int64_t playPosition_ = -1;
  QScrollBar* scrollBar_ = nullptr;
};

}  // namespace qelp
