#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace nocten {

// A wordmark that links to a study: the pointing hand while the pointer is over it, every push of
// that cursor matched by one pop (also when the wordmark goes away under the pointer), and the
// study's address opened in the user's browser.
class OnbWordmarkControl : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
  Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY hoveringChanged)

 public:
  explicit OnbWordmarkControl(QObject* parent = nullptr);
  ~OnbWordmarkControl() override;

  [[nodiscard]] const QString& url() const { return url_; }
  void setUrl(const QString& url);
  [[nodiscard]] bool hovering() const { return hovering_; }
  // The pointer entered (pushes the pointing hand) or left (pops it).
  void setHovering(bool hovering);

  // Opens the address with the workspace when it is a valid absolute address; else does nothing.
  Q_INVOKABLE void open() const;

 signals:
  void urlChanged();
  void hoveringChanged();

 private:
  QString url_;
  bool hovering_ = false;
};

// The addresses of the studies behind the science beat, from the build's configuration.
class ScienceStudies : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // Sleep regularity against mortality (UK Biobank, in the journal SLEEP).
  Q_PROPERTY(QString regularityAndMortality READ regularityAndMortality CONSTANT)
  // Sleep extension in Stanford's athletes.
  Q_PROPERTY(QString sleepExtension READ sleepExtension CONSTANT)
  // A regular sleep schedule against depression (Psychological Medicine).
  Q_PROPERTY(QString regularityAndDepression READ regularityAndDepression CONSTANT)

 public:
  using QObject::QObject;
  [[nodiscard]] static QString regularityAndMortality();
  [[nodiscard]] static QString sleepExtension();
  [[nodiscard]] static QString regularityAndDepression();
};

}  // namespace nocten
