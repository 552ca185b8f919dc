// SPDX-License-Identifier: MIT
// The waveform view drawn on a real display: where its colours land for a
// sound that is half tone and half silence, a snapshot that has sound only
// where the sound is silent, and the play line; and what the wheel and the
// zoom keys do.

#include <QImage>
#include <QTest>
#include <QWheelEvent>
#include <memory>
#include <vector>

#include "core/overview_pyramid.h"
#include "ui/waveform_view.h"
#include "ui_test_support.h"

namespace qelp {
namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 200;
constexpr size_t kSamples = 40000;  // 100 samples per column at full width

// A tone over [begin, end) of an otherwise silent sound.
std::vector<float> toneBetween(size_t begin, size_t end) {
  std::vector<float> x(kSamples, 0.0f);
  const std::vector<float> tone = test::sine(end - begin, 0.5f, 0.05);
  std::copy(tone.begin(), tone.end(), x.begin() + static_cast<std::ptrdiff_t>(begin));
  return x;
}

WaveformSource sourceOf(const std::vector<float>& x, uint64_t generation, bool withOverview) {
  WaveformSource source{x, generation, nullptr, nullptr};
  if (withOverview) {
    source.overview = std::make_shared<const OverviewPyramid>(*buildOverview(x));
  }
  return source;
}

// Does any pixel of column x have this colour?
bool columnHas(const QImage& image, int x, QRgb color) {
  for (int y = 0; y < image.height(); ++y) {
    if (image.pixel(x, y) == color) return true;
  }
  return false;
}

bool imageHas(const QImage& image, QRgb color) {
  for (int x = 0; x < image.width(); ++x) {
    if (columnHas(image, x, color)) return true;
  }
  return false;
}

}  // namespace

class WaveformViewTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<WaveformView> shownView() {
    auto view = std::make_unique<WaveformView>();
    view->resize(kWidth, kHeight);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get())) qFatal("view not exposed");
    return view;
  }
  static QImage picture(WaveformView& view) {
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

 private slots:
  void emptyViewSaysSo() {
    auto view = shownView();
    const QImage image = picture(*view);
    QVERIFY(imageHas(image, kWaveformTextColor));
    QVERIFY(!imageHas(image, kWaveformSoundColor));
    QVERIFY(!imageHas(image, kWaveformPositionColor));
  }

  // The sound is a tone in its first half, the snapshot in its second half;
  // with and without the pyramids (a sound whose pyramid is not built yet).
  void colorsLandWhereTheSoundsAre_data() {
    QTest::addColumn<bool>("withOverview");
    QTest::newRow("pyramids") << true;
    QTest::newRow("samples") << false;
  }
  void colorsLandWhereTheSoundsAre() {
    QFETCH(bool, withOverview);
    const std::vector<float> sound = toneBetween(0, kSamples / 2);
    const std::vector<float> snapshot = toneBetween(kSamples / 2, kSamples);
    auto view = shownView();
    view->setSound(sourceOf(sound, 1, withOverview));
    view->setSnapshot(sourceOf(snapshot, 2, withOverview));
    QCOMPARE(view->waveformGeometry().width(), kWidth);
    const QImage image = picture(*view);
    QVERIFY(!imageHas(image, kWaveformTextColor));
    // Away from the middle, where the neighbouring columns join.
    for (int x = 5; x < kWidth / 2 - 5; ++x) {
      QVERIFY2(columnHas(image, x, kWaveformSoundColor), qPrintable(QString::number(x)));
    }
    for (int x = kWidth / 2 + 5; x < kWidth - 5; ++x) {
      QVERIFY2(!columnHas(image, x, kWaveformSoundColor), qPrintable(QString::number(x)));
      QVERIFY2(columnHas(image, x, kWaveformSnapshotColor), qPrintable(QString::number(x)));
    }
    // The zero line runs across the silent half.
    QVERIFY(columnHas(image, kWidth - 10, kWaveformAxisColor));
  }

  void aPyramidIsMatchedByGeneration() {
    const std::vector<float> sound = toneBetween(0, kSamples);
    auto view = shownView();
    view->setSound(sourceOf(sound, 5, false));
    const auto pyramid = std::make_shared<const OverviewPyramid>(*buildOverview(sound));
    QVERIFY(!view->offerOverview({4, pyramid}));
    QVERIFY(view->sound().overview == nullptr);
    QVERIFY(view->offerOverview({5, pyramid}));
    QVERIFY(view->sound().overview == pyramid);
  }

  void playLineFollowsThePosition() {
    const std::vector<float> sound = toneBetween(0, kSamples / 2);
    auto view = shownView();
    view->setSound(sourceOf(sound, 1, true));
    QVERIFY(!imageHas(picture(*view), kWaveformPositionColor));
    // 100 samples per column: frame 10050 is in column 100, 30050 in column 300.
    view->setPlayPosition(10050);
    QImage image = picture(*view);
    QVERIFY(columnHas(image, 100, kWaveformPositionColor));
    QVERIFY(!columnHas(image, 99, kWaveformPositionColor));
    QVERIFY(!columnHas(image, 101, kWaveformPositionColor));
    view->setPlayPosition(30050);
    image = picture(*view);
    QVERIFY(columnHas(image, 300, kWaveformPositionColor));
    QVERIFY(!columnHas(image, 100, kWaveformPositionColor));
    view->setPlayPosition(-1);
    QVERIFY(!imageHas(picture(*view), kWaveformPositionColor));
  }

  void zoomKeysAndWheel() {
    const std::vector<float> sound = toneBetween(0, kSamples);
    auto view = shownView();
    view->setSound(sourceOf(sound, 1, true));
    const WaveformGeometry& g = view->waveformGeometry();
    QCOMPARE(g.visibleLength(), int64_t{kSamples});
    QTest::keyClick(view.get(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(g.visibleLength(), int64_t{kSamples / 2});
    // About the centre: within a column of 50 samples.
    QVERIFY(std::abs(g.firstSample() - int64_t{kSamples / 4}) <= 50);
    QTest::keyClick(view.get(), Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(g.showsWholeSound());

    // Two notches in at column 100 keep sample 10050 in (about) column 100.
    QWheelEvent in(QPointF(100.5, 50), view->mapToGlobal(QPointF(100.5, 50)), QPoint(),
                   QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &in);
    QCOMPARE(g.visibleLength(), int64_t{kSamples / 2});
    QVERIFY(std::abs(*g.columnOfSample(10050) - 100) <= 1);
    // The scroll bar shows while zoomed, and the waveform stays above it.
    QVERIFY(view->waveformRect().height() < kHeight);
    // Shift+wheel scrolls by a tenth of the view per notch.
    const int64_t before = g.firstSample();
    QWheelEvent scroll(QPointF(100, 50), view->mapToGlobal(QPointF(100, 50)), QPoint(),
                       QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &scroll);
    QCOMPARE(g.firstSample(), before + int64_t{kSamples / 20});
    view->showWholeSound();
    QCOMPARE(view->waveformRect().height(), kHeight);
  }
};

}  // namespace qelp

QTEST_MAIN(qelp::WaveformViewTest)
#include "waveform_view_test.moc"
