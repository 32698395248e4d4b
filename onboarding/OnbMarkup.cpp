#include "onboarding/OnbMarkup.h"

#include <QFont>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

namespace nocten {

QString styledFromMarkdown(const QString& markdown) {
  // GitHub's syntax (strikethrough among it), except that underscores emphasise as asterisks do
  // instead of underlining (md4c's underline flag, 0x4000).
  constexpr int kUnderline = 0x4000;
  const auto features = QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub &
                                                        ~QTextDocument::MarkdownFeatures(kUnderline));
  QTextDocument document;
  document.setMarkdown(markdown, features);
  QString styled;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block != document.begin()) styled += QStringLiteral("<br>");
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      // Line breaks inside a paragraph arrive as U+2028.
      QString text = fragment.text().toHtmlEscaped().replace(QChar(0x2028), QStringLiteral("<br>"));
      const QTextCharFormat format = fragment.charFormat();
      if (format.fontStrikeOut()) text = QStringLiteral("<s>") + text + QStringLiteral("</s>");
      if (format.fontItalic()) text = QStringLiteral("<i>") + text + QStringLiteral("</i>");
      if (format.fontWeight() >= QFont::Bold) text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
      styled += text;
    }
  }
  return styled;
}

}  // namespace nocten
