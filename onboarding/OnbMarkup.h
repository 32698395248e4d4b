#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace nocten {

// A Markdown text as Qt Quick's styled text: emphasis, strong emphasis and strikethrough as <i>,
// <b> and <s>, the rest escaped, paragraphs and lines one <br> apart. Qt Quick's own Markdown
// rendering puts extra line height above each line instead of between the lines, which shifts
// even a single line down.
QString styledFromMarkdown(const QString& markdown);

class OnbMarkupFormat : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(OnbMarkup)
  QML_SINGLETON

 public:
  using QObject::QObject;
  [[nodiscard]] Q_INVOKABLE QString styled(const QString& markdown) const {
    return styledFromMarkdown(markdown);
  }
};

}  // namespace nocten
