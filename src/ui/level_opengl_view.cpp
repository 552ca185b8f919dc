// SPDX-License-Identifier: MIT
#include "ui/level_opengl_view.h"

#include <GL/gl.h>

#include <QSurfaceFormat>

#include "ui/meter_geometry.h"

namespace qelp {
namespace {

// Paints the meter anew for each frame. paintGL resets the matrices, clears the surface and passes
// the current value to drawValue, which gets the quads from meterFrame, sends them through
// emitQuad and stores the state the next frame starts from.
void emitQuad(const MeterQuad& q) {
  glColor4f(q.bottomColor.r, q.bottomColor.g, q.bottomColor.b, q.alpha);
  glVertex2f(kMeterLeft, q.bottom);
  glVertex2f(kMeterRight, q.bottom);
  glColor4f(q.topColor.r, q.topColor.g, q.topColor.b, q.alpha);
  glVertex2f(kMeterRight, q.top);
  glVertex2f(kMeterLeft, q.top);
}

}  // namespace

levelOpenGLView::levelOpenGLView(QWidget* parent) : QOpenGLWidget(parent) {
  // QOpenGLWidget takes its format only before its context is created, so it is set in the
  // constructor.
  setFormat(surfaceFormat());
}

QSurfaceFormat levelOpenGLView::surfaceFormat() {
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  // Gives the surface an alpha channel, so that the clear to alpha 0 in paintGL can be kept.
  format.setAlphaBufferSize(8);
  return format;
}

void levelOpenGLView::resetPrevious() {
  const MeterPrevious empty = resetMeterPrevious();
  setPrev_cv(empty.prev_cv);
  setPrev_v(empty.prev_v);
}

void levelOpenGLView::drawValue(float v) {
  const MeterFrame frame = meterFrame(v, {prev_v(), prev_cv()});
  // Blends each quad's bottom colour into its top colour; flat shading would use one colour per
  // quad.
  glShadeModel(GL_SMOOTH);
  glBegin(GL_QUADS);
  for (size_t i = 0; i < frame.count; ++i) emitQuad(frame.quads[i]);
  glEnd();
  setPrev_v(frame.next.prev_v);
  setPrev_cv(frame.next.prev_cv);
}

void levelOpenGLView::paintGL() {
  // The meter draws in normalised coordinates with no projection of its own.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Without a source the meter is drawn for 0.
  drawValue(value_ != nullptr ? value_->load(std::memory_order_relaxed) : 0.0f);
  glFlush();
  ++framesDrawn_;
}

}  // namespace qelp
