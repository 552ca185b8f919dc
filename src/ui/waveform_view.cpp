// SPDX-License-Identifier: MIT
#include "ui/waveform_view.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace qelp {
namespace {

// Full scale fills this share of the half height, so peaks stay visible.
constexpr double kHeadroom = 0.95;
// Without a pyramid, views of up to this many samples are scanned directly
// (a few milliseconds at most); wider ones wait for the pyramid.
constexpr int64_t kDirectScanLimit = int64_t{1} << 21;
// The scroll bar counts in ints: longer sounds scroll in steps of several samples.
constexpr int64_t kScrollBarRange = int64_t{1} << 30;
// One wheel notch (120 eighths of a degree) zooms by the square root of 2 and
// scrolls by a tenth of the view.
constexpr double kNotch = 120.0;
constexpr double kZoomPerNotch = 1.4142135623730951;
constexpr double kScrollPerNotch = 0.1;

int64_t sizeOf(const WaveformSource& source) {
  return static_cast<int64_t>(source.samples.size());
}

// The row of 0.0, which the zero line covers.
int centreRow(const QRect& area) {
  return area.top() + (area.height() - 1) / 2;
}

bool overviewFits(const WaveformSource& source) {
  return source.overview != nullptr && source.overview->sampleCount() == sizeOf(source);
}

}  // namespace

WaveformView::WaveformView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted
  scrollBar_ = new QScrollBar(Qt::Horizontal, this);
  scrollBar_->hide();
  connect(scrollBar_, &QScrollBar::valueChanged, this, &WaveformView::scrollBarMoved);
}

WaveformView::~WaveformView() = default;

QSize WaveformView::sizeHint() const {
  return {640, 160};
}

QRect WaveformView::waveformRect() const {
  QRect area = rect();
  if (!scrollBar_->isHidden()) area.setBottom(scrollBar_->geometry().top() - 1);
  return area;
}

void WaveformView::setSound(WaveformSource source) {
  sound_ = std::move(source);
  soundsChanged();
}

void WaveformView::setSnapshot(WaveformSource source) {
  snapshot_ = std::move(source);
  soundsChanged();
}

bool WaveformView::offerOverview(const BuiltOverview& built) {
  bool taken = false;
  for (WaveformSource* source : {&sound_, &snapshot_}) {
    if (built.pyramid != nullptr && source->generation == built.generation &&
        built.pyramid->sampleCount() == sizeOf(*source)) {
      source->overview = built.pyramid;
      taken = true;
    }
  }
  if (taken) update();
  return taken;
}

void WaveformView::soundsChanged() {
  geometry_.setSampleCount(std::max(sizeOf(sound_), sizeOf(snapshot_)));
  viewChanged();
}

std::optional<int> WaveformView::playColumn() const {
  if (playPosition_ < 0) return std::nullopt;
  return geometry_.columnOfSample(playPosition_);
}

void WaveformView::setPlayPosition(int64_t frame) {
  frame = std::max<int64_t>(frame, -1);
  if (frame == playPosition_) return;
  const std::optional<int> before = playColumn();
  playPosition_ = frame;
  const std::optional<int> after = playColumn();
  if (before == after) return;
  // Only the two columns change: the rest is not repainted.
  const QRect area = waveformRect();
  if (before) update(QRect(*before, area.top(), 1, area.height()));
  if (after) update(QRect(*after, area.top(), 1, area.height()));
}

void WaveformView::zoomIn() {
  geometry_.zoom(2.0, geometry_.width() / 2);
  viewChanged();
}

void WaveformView::zoomOut() {
  geometry_.zoom(0.5, geometry_.width() / 2);
  viewChanged();
}

void WaveformView::showWholeSound() {
  geometry_.showWholeSound();
  viewChanged();
}

int64_t WaveformView::scrollUnit() const {
  return 1 + geometry_.scrollMaximum() / kScrollBarRange;
}

void WaveformView::viewChanged() {
  const bool zoomed = !geometry_.empty() && !geometry_.showsWholeSound();
  if (zoomed == scrollBar_->isHidden()) {
    scrollBar_->setVisible(zoomed);
    // The waveform's height changes; its width (the columns) does not.
  }
  if (zoomed) {
    const int64_t unit = scrollUnit();
    const QSignalBlocker quiet(scrollBar_);
    scrollBar_->setRange(0, static_cast<int>(geometry_.scrollMaximum() / unit));
    scrollBar_->setPageStep(
        static_cast<int>(std::max<int64_t>(1, geometry_.visibleLength() / unit)));
    scrollBar_->setSingleStep(std::max(1, scrollBar_->pageStep() / 20));
    scrollBar_->setValue(static_cast<int>(geometry_.firstSample() / unit));
  }
  update();
}

void WaveformView::scrollBarMoved(int value) {
  const int64_t unit = scrollUnit();
  // The far end of the bar is the end of the sound, whatever the rounding.
  geometry_.scrollTo(value == scrollBar_->maximum() ? geometry_.scrollMaximum()
                                                    : int64_t{value} * unit);
  update();
}

void WaveformView::resizeEvent(QResizeEvent*) {
  const int barHeight = scrollBar_->sizeHint().height();
  scrollBar_->setGeometry(0, height() - barHeight, width(), barHeight);
  geometry_.setWidth(width());
  viewChanged();
}

void WaveformView::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  // Shift turns the wheel sideways on some systems and not on others.
  const bool sideways = (event->modifiers() & Qt::ShiftModifier) || delta.y() == 0;
  const double notches = (delta.y() != 0 ? delta.y() : delta.x()) / kNotch;
  if (notches == 0.0 || geometry_.empty()) {
    event->ignore();
    return;
  }
  if (sideways) {
    geometry_.scrollByColumns(-notches * kScrollPerNotch * geometry_.width());
  } else {
    const int anchor = static_cast<int>(std::floor(event->position().x()));
    geometry_.zoom(std::pow(kZoomPerNotch, notches), anchor);
  }
  event->accept();
  viewChanged();
}

void WaveformView::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    // Ctrl+plus is Ctrl+Shift+= on many layouts, and Ctrl+= is meant the same.
    if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal) {
      zoomIn();
      return;
    }
    if (event->key() == Qt::Key_Minus) {
      zoomOut();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

std::vector<WaveformView::Extent> WaveformView::extentsOf(const WaveformSource& source,
                                                          int firstColumn, int endColumn) const {
  std::vector<Extent> extents(static_cast<size_t>(std::max(endColumn - firstColumn, 0)));
  if (source.samples.empty() || firstColumn >= endColumn) return extents;
  // One column more on the left, so that the first one joins its neighbour.
  const int queryBegin = std::max(0, firstColumn - 1);
  const int64_t first = geometry_.firstSample();
  const int64_t end = geometry_.endSample();
  std::vector<MinMax> columns;
  if (overviewFits(source)) {
    columns = source.overview->columns(source.samples, first, end, geometry_.width(), queryBegin,
                                       endColumn);
  } else if (geometry_.visibleLength() <= kDirectScanLimit) {
    columns = scanColumns(source.samples, first, end, geometry_.width(), queryBegin, endColumn);
  }
  const QRect area = waveformRect();
  const int centre = centreRow(area);
  const double half = centre - area.top();
  const auto row = [&](float v) {
    const double clamped = std::clamp(static_cast<double>(v), -1.0, 1.0);
    return centre - static_cast<int>(std::lround(clamped * half * kHeadroom));
  };
  MinMax previous = MinMax::empty();
  for (size_t k = 0; k < columns.size(); ++k) {
    MinMax m = columns[k];
    if (m.isEmpty()) {
      previous = m;
      continue;
    }
    const MinMax own = m;
    // Join the neighbour's run, so that a zoomed-in wave reads as one line.
    if (!previous.isEmpty()) {
      if (m.min > previous.max) m.min = previous.max;
      if (m.max < previous.min) m.max = previous.min;
    }
    previous = own;
    const int x = queryBegin + static_cast<int>(k);
    if (x < firstColumn) continue;
    extents[static_cast<size_t>(x - firstColumn)] = {row(m.max), row(m.min)};
  }
  return extents;
}

// Both layers go into one image, each pixel written once, row by row: a
// whole-sound view of a loud sound fills most of the area twice over, which
// costs several times more as one rectangle per column and layer.
void WaveformView::paintLayers(QPainter& painter, int firstColumn, int endColumn) {
  const QRect area = waveformRect();
  const int columns = endColumn - firstColumn;
  if (columns <= 0 || area.height() <= 0) return;
  const std::vector<Extent> sound = extentsOf(sound_, firstColumn, endColumn);
  const std::vector<Extent> snapshot = extentsOf(snapshot_, firstColumn, endColumn);
  if (layers_.width() < columns || layers_.height() != area.height()) {
    layers_ = QImage(std::max(columns, area.width()), area.height(), QImage::Format_RGB32);
  }
  const QRgb background = kWaveformBackgroundColor | 0xff000000u;
  const QRgb soundColor = kWaveformSoundColor | 0xff000000u;
  const QRgb snapshotColor = kWaveformSnapshotColor | 0xff000000u;
  for (int y = 0; y < area.height(); ++y) {
    const int row = area.top() + y;
    auto* pixels = reinterpret_cast<QRgb*>(layers_.scanLine(y));
    for (int c = 0; c < columns; ++c) {
      const Extent& a = sound[static_cast<size_t>(c)];
      const Extent& b = snapshot[static_cast<size_t>(c)];
      pixels[c] = row >= a.top && row <= a.bottom   ? soundColor
                  : row >= b.top && row <= b.bottom ? snapshotColor
                                                    : background;
    }
  }
  painter.drawImage(QPoint(firstColumn, area.top()), layers_, QRect(0, 0, columns, area.height()));
}

void WaveformView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect dirty = event->rect();
  painter.fillRect(dirty, QColor(kWaveformBackgroundColor));
  const QRect area = waveformRect();
  const int firstColumn = std::max(dirty.left(), 0);
  const int endColumn = std::min(dirty.right() + 1, geometry_.width());
  paintLayers(painter, firstColumn, endColumn);
  // The zero line goes over the sound: silence shows as the line alone.
  if (!sound_.samples.empty() || !snapshot_.samples.empty()) {
    painter.fillRect(QRect(firstColumn, centreRow(area), endColumn - firstColumn, 1),
                     QColor(kWaveformAxisColor));
  }
  if (const std::optional<int> x = playColumn()) {
    painter.fillRect(QRect(*x, area.top(), 1, area.height()), QColor(kWaveformPositionColor));
  }
  if (sound_.samples.empty()) {
    // Plain pixels in the text colour (no blending), which tests can find.
    QFont font = painter.font();
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(QColor(kWaveformTextColor));
    painter.drawText(area, Qt::AlignCenter, tr("no sound"));
  }
}

}  // namespace qelp
