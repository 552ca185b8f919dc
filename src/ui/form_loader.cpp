// SPDX-License-Identifier: MIT
#include "ui/form_loader.h"

#include <QFile>
#include <QUiLoader>

#include "core/log.h"
#include "ui/level_opengl_view.h"
#include "ui/waveform_view.h"

namespace qelp {
namespace {

// Builds a widget tree from a form in the Qt resources. loadForm registers the resources, opens
// the form and hands it to a FormLoader, whose createWidget makes the two custom views itself and
// leaves other classes to QUiLoader.
class FormLoader final : public QUiLoader {
 public:
  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    if (className == QLatin1String("levelOpenGLView")) {
      auto* view = new levelOpenGLView(parent);
      view->setObjectName(name);
      return view;
    }
    if (className == QLatin1String("WaveformView")) {
      auto* view = new WaveformView(parent);
      // The name from the form has to be set by hand here, or lookups by object name would miss
      // the view.
      view->setObjectName(name);
      return view;
    }
    return QUiLoader::createWidget(className, parent, name);
  }
};

}  // namespace

QWidget* loadForm(const QString& name, QWidget* parent) {
  // Has to come before the open, which finds the form only once the resource is registered.
  ensureFormsResource();
  QFile file(QStringLiteral(":/forms/%1.ui").arg(name));
  if (!file.open(QIODevice::ReadOnly)) {
    logf("Can't open the interface file %s\n", qPrintable(name));
    return nullptr;
  }
  FormLoader loader;
  QWidget* form = loader.load(&file, parent);
  if (form == nullptr) {
    logf("Can't load the interface file %s: %s\n", qPrintable(name),
         qPrintable(loader.errorString()));
  }
  return form;
}

}  // namespace qelp
