// SPDX-License-Identifier: MIT
// The forms live in a static library, whose resource registration the linker
// would drop unless something refers to it.

#include <QtGlobal>

#include "ui/form_loader.h"

static void initFormsResource() {
  Q_INIT_RESOURCE(forms);
}

namespace qelp {

void ensureFormsResource() {
  static const bool done = (initFormsResource(), true);
  (void)done;
}

}  // namespace qelp
