// SPDX-License-Identifier: MIT
#pragma once
// The level meter: a vertical bar drawn with legacy immediate-mode OpenGL in a
// compatibility-profile context. The frame's quads come from meterFrame();
// this widget only emits them.
//
// prev_v and prev_cv are atomics because resetPrevious() may be called while
// a frame is drawn; a redraw request is update(), which Qt merges into one
// paint per display frame however often it is asked.

#include <QOpenGLWidget>
#include <atomic>

namespace qelp {

class levelOpenGLView : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit levelOpenGLView(QWidget* parent = nullptr);

  // The meter value read at each frame (not owned); nothing is drawn without it.
  void setValueSource(const std::atomic<float>* value) { value_ = value; }

  float prev_v() const { return prev_v_.load(std::memory_order_relaxed); }
  float prev_cv() const { return prev_cv_.load(std::memory_order_relaxed); }
  void setPrev_v(float v) { prev_v_.store(v, std::memory_order_relaxed); }
  void setPrev_cv(float cv) { prev_cv_.store(cv, std::memory_order_relaxed); }

  // Forgets the previous frame: the next one draws no fall trail.
  void resetPrevious();

  // Draws the bar for one value (a current GL context is required) and keeps
  // it as the previous frame.
  void drawValue(float v);

  // The surface format the meter needs: legacy calls in a compatibility profile.
  static QSurfaceFormat surfaceFormat();

  // Frames drawn so far (tests, diagnostics).
  quint64 framesDrawn() const { return framesDrawn_; }

 protected:
  void paintGL() override;

 private:
  const std::atomic<float>* value_ = nullptr;
  std::atomic<float> prev_v_{0.0f};
  std::atomic<float> prev_cv_{0.0f};
  quint64 framesDrawn_ = 0;
};

}  // namespace qelp
