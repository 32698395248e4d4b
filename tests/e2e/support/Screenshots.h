#pragma once

// Pictures of the whole screen, for a test to look into or to keep beside its results.

#include <QImage>
#include <string>

#include "tests/e2e/support/X11Tools.h"

namespace nocten::e2e {

// The screen as it is now, read through a file in the folder.
QImage screenshot(XConnection& x, const std::string& folder);
// Keeps the screen as <name>.png among the test artifacts.
void saveScreenshot(XConnection& x, const std::string& name);

}  // namespace nocten::e2e
