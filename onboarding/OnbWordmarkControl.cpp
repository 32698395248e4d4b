#include "onboarding/OnbWordmarkControl.h"

#include <QUrl>

#include "platform/Platform.h"

namespace nocten {

OnbWordmarkControl::OnbWordmarkControl(QObject* parent) : QObject(parent) {}

OnbWordmarkControl::~OnbWordmarkControl() {
  // A view that goes away gets no leave: the pushed cursor would stay on.
  if (hovering_ && platform().cursor) platform().cursor->pop();
}

void OnbWordmarkControl::setUrl(const QString& url) {
  if (url == url_) return;
  url_ = url;
  emit urlChanged();
}

void OnbWordmarkControl::setHovering(bool hovering) {
  if (hovering == hovering_) return;
  hovering_ = hovering;
  if (CursorStack* cursor = platform().cursor.get()) {
    if (hovering_)
      cursor->pushPointingHand();
    else
      cursor->pop();
  }
  emit hoveringChanged();
}

void OnbWordmarkControl::open() const {
  const QUrl address(url_, QUrl::StrictMode);
  if (!address.isValid() || address.isRelative()) return;
  platform().workspace->openURL(url_.toStdString());
}

QString ScienceStudies::regularityAndMortality() {
  return QStringLiteral(NOCTEN_STUDY_REGULARITY_MORTALITY_URL);
}
QString ScienceStudies::sleepExtension() { return QStringLiteral(NOCTEN_STUDY_SLEEP_EXTENSION_URL); }
QString ScienceStudies::regularityAndDepression() {
  return QStringLiteral(NOCTEN_STUDY_REGULARITY_DEPRESSION_URL);
}

}  // namespace nocten
