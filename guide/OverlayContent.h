#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

#include "guide/GrantelHostApp.h"
#include "guide/GrantelPanel.h"

namespace nocten {

// What the guide panel's content view shows and what its back button does.
class OverlayContent : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the guide panel")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString displayName READ displayName CONSTANT)
  Q_PROPERTY(QUrl bundleURL READ bundleURL CONSTANT)
  Q_PROPERTY(QUrl icon READ icon CONSTANT)

 public:
  OverlayContent(const GrantelHostApp& hostApp, GrantelPanel panel, std::function<void()> onBack);

  // "Drag <name> to the list above to allow <pane title>"
  static QString title(const GrantelHostApp& hostApp, GrantelPanel panel);

  [[nodiscard]] QString title() const { return title_; }
  [[nodiscard]] QString displayName() const { return QString::fromStdString(hostApp_.displayName); }
  [[nodiscard]] QUrl bundleURL() const { return hostApp_.bundleURL; }
  [[nodiscard]] QUrl icon() const { return hostApp_.icon; }

  // The back button: runs onBack, which may end the guide and with it this object.
  Q_INVOKABLE void backPressed();

 private:
  GrantelHostApp hostApp_;
  QString title_;
  std::function<void()> onBack_;
};

}  // namespace nocten
