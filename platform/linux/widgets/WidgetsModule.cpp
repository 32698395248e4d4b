// The part of the Linux layer that needs Qt's widgets: the windowed app's application object and its
// modal alerts. Built as a module of its own inside the bundle and loaded only by the windowed app,
// so that the nightly lock never maps the widgets library.
#include "WidgetsModule.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

QPointer<QMessageBox> running;

QMessageBox::Icon icon(int style) {
  switch (style) {
    case nocten_alert_informational:
      return QMessageBox::Information;
    case nocten_alert_critical:
      return QMessageBox::Critical;
    default:
      return QMessageBox::Warning;
  }
}

}  // namespace

extern "C" {

NOCTEN_WIDGETS_EXPORT QGuiApplication* nocten_widgets_application(int* argc, char** argv) {
  return new QApplication(*argc, argv);
}

NOCTEN_WIDGETS_EXPORT int nocten_widgets_run_alert(int style, const char* message, const char* informative,
                                                   const char* const* buttons, int buttonCount) {
  QMessageBox box;
  box.setIcon(icon(style));
  box.setWindowTitle(QString());
  box.setText(QString::fromUtf8(message));
  box.setInformativeText(QString::fromUtf8(informative));
  // In the order given, the first being the default; each answers with its index.
  QList<QAbstractButton*> added;
  for (int i = 0; i < buttonCount; ++i) {
    const auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
    added.append(box.addButton(QString::fromUtf8(buttons[i]), role));
  }
  if (added.isEmpty()) added.append(box.addButton(QMessageBox::Ok));
  box.setDefaultButton(qobject_cast<QPushButton*>(added.front()));
  // Escape answers as a button titled "Cancel" would, and only such a button.
  for (QAbstractButton* button : added) {
    if (button->text() == QStringLiteral("Cancel")) box.setEscapeButton(button);
  }
  running = &box;
  box.exec();
  const bool abandoned = !running;
  running = nullptr;
  const int index = static_cast<int>(added.indexOf(box.clickedButton()));
  return abandoned || index < 0 ? -1 : index;
}

NOCTEN_WIDGETS_EXPORT void nocten_widgets_abort_modal() {
  if (QMessageBox* box = running.data()) {
    running = nullptr;
    box->done(-1);
  }
}

}  // extern "C"
