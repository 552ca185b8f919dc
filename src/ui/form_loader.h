// SPDX-License-Identifier: MIT
#pragma once
// Loads the interface files from the Qt resource (":/forms/<name>.ui") and
// knows the one class of ours they use, the meter view.

#include <QString>

class QWidget;

namespace qelp {

// Registers the compiled-in forms (once; loadForm calls it).
void ensureFormsResource();

// The top-level widget of form `name`, parented to `parent`; nullptr when the
// form cannot be loaded (the reason is logged).
QWidget* loadForm(const QString& name, QWidget* parent = nullptr);

}  // namespace qelp
