#pragma once

// Qt's screens in the system's order (the primary first) and the conversions the Linux services share.

#include <QList>
#include <QRect>
#include <cstdint>

#include "platform/Geometry.h"

class QScreen;

namespace nocten::linux_platform {

QList<QScreen*> orderedScreens();
// The primary screen's geometry in Qt coordinates; empty without screens or a GUI application.
Rect primaryQtGeometry();
Rect toRect(const QRect& rect);
QRect toQRect(const Rect& rect);
// A screen's display number is its place in orderedScreens(), counted from 1.
std::uint32_t displayNumberAt(qsizetype index);
QScreen* screenOfDisplay(std::uint32_t displayNumber);

}  // namespace nocten::linux_platform
