#include "ui/Theme.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlProperty>

namespace nocten::Color {

namespace {
QColor srgb(int red, int green, int blue) { return QColor::fromRgb(red, green, blue); }
}  // namespace

const QColor& noctenBG() {
  static const QColor color = srgb(10, 10, 11);
  return color;
}

const QColor& noctenPanel() {
  static const QColor color = srgb(22, 22, 24);
  return color;
}

const QColor& noctenPanel2() {
  static const QColor color = srgb(30, 30, 33);
  return color;
}

const QColor& noctenRed() {
  static const QColor color = srgb(255, 69, 58);
  return color;
}

const QColor& noctenLine() {
  static const QColor color = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.1f);
  return color;
}

const QColor& systemGreen() {
  static const QColor color = srgb(48, 209, 88);
  return color;
}

const QColor& systemBlue() {
  static const QColor color = srgb(10, 132, 255);
  return color;
}

}  // namespace nocten::Color

namespace nocten {

void useSystemFontAsApplicationFont() {
  QFont font = QGuiApplication::font();
  font.setFamilies({QString::fromLatin1(kSystemFontFamily)});
  QGuiApplication::setFont(font);
}

void Theme::fillLayoutWidth(QQuickItem* item) const {
  QQuickItem* layout = item ? item->parentItem() : nullptr;
  if (!layout || !layout->inherits("QQuickLayout")) return;
  // The file that made the layout imported the layouts, and with them the name of their attached type.
  QQmlProperty fill(item, QStringLiteral("Layout.fillWidth"), qmlContext(layout));
  if (fill.isValid()) fill.write(true);
}

}  // namespace nocten
