#pragma once

// Qt's screens in the system's order (the primary first) and the conversions the Linux services share.

#include <QList>
#include <QRect>

#include "platform/Geometry.h"

class QScreen;

namespace nocten::linux_platform {

QList<QScreen*> orderedScreens();
// The primary screen's geometry in Qt coordinates; empty without screens or a GUI application.
Rect primaryQtGeometry();
Rect toRect(const QRect& rect);
QRect toQRect(const Rect& rect);

}  // namespace nocten::linux_platform
