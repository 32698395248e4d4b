#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <QQuickItem>
#include <QString>

namespace nocten {

// The named colours of the app's dark interface, each built once on first use.
namespace Color {
const QColor& noctenBG();
const QColor& noctenPanel();
const QColor& noctenPanel2();
const QColor& noctenRed();
const QColor& noctenLine();
// The system's own green (switches, good states) and accent blue (menu selection), dark appearance.
const QColor& systemGreen();
const QColor& systemBlue();
}  // namespace Color

// Families standing in for the system font and its monospaced design.
inline constexpr const char* kSystemFontFamily = "Inter";
inline constexpr const char* kMonospacedFontFamily = "JetBrains Mono";

// Makes the system font's stand-in the application's default font, as the system font is on the Mac:
// the alerts write in it, and Qt Quick's text, which consults the default font as it lays out, loads
// no second family for it.
void useSystemFontAsApplicationFont();

// The same colours and font families for the declarative views.
class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QColor noctenBG READ noctenBG CONSTANT)
  Q_PROPERTY(QColor noctenPanel READ noctenPanel CONSTANT)
  Q_PROPERTY(QColor noctenPanel2 READ noctenPanel2 CONSTANT)
  Q_PROPERTY(QColor noctenRed READ noctenRed CONSTANT)
  Q_PROPERTY(QColor noctenLine READ noctenLine CONSTANT)
  Q_PROPERTY(QColor systemGreen READ systemGreen CONSTANT)
  Q_PROPERTY(QColor systemBlue READ systemBlue CONSTANT)
  Q_PROPERTY(QString systemFont READ systemFont CONSTANT)
  Q_PROPERTY(QString monospacedFont READ monospacedFont CONSTANT)

 public:
  using QObject::QObject;

  [[nodiscard]] QColor noctenBG() const { return Color::noctenBG(); }
  [[nodiscard]] QColor noctenPanel() const { return Color::noctenPanel(); }
  [[nodiscard]] QColor noctenPanel2() const { return Color::noctenPanel2(); }
  [[nodiscard]] QColor noctenRed() const { return Color::noctenRed(); }
  [[nodiscard]] QColor noctenLine() const { return Color::noctenLine(); }
  [[nodiscard]] QColor systemGreen() const { return Color::systemGreen(); }
  [[nodiscard]] QColor systemBlue() const { return Color::systemBlue(); }
  [[nodiscard]] QString systemFont() const { return QString::fromLatin1(kSystemFontFamily); }
  [[nodiscard]] QString monospacedFont() const { return QString::fromLatin1(kMonospacedFontFamily); }

  // Makes `item` fill the width of the layout it stands in, if it stands in one, for views that
  // would rather not load the layouts for their own part.
  Q_INVOKABLE void fillLayoutWidth(QQuickItem* item) const;
};

}  // namespace nocten
