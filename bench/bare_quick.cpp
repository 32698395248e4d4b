// The floor for a windowed start: a bare Qt Quick window of the settings window's size and place with
// a few rectangles in QML, on screen; it runs until it is stopped. With --text it also shows one line
// in the app's font, so that it pays for the font set-up (fontconfig) that any window with words pays.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>
#include <cstring>

int main(int argc, char** argv) {
  const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(
      QByteArray("import QtQuick\n"
                 "Rectangle { color: '#0a0a0b'; width: 460; height: 660\n"
                 "  Rectangle { x: 20; y: 50; width: 10; height: 10; color: 'white' }\n"
                 "  Rectangle { x: 385; y: 150; width: 10; height: 10; color: '#30d158' }\n") +
          (text ? "  Text { x: 76; y: 34; text: 'NOCTEN'; font.family: 'Inter'; font.pixelSize: 34;"
                  " color: 'white' }\n"
                : "") +
          "}",
      QUrl());
  QQuickWindow window;
  window.setColor(QColor(10, 10, 11));
  auto* root = qobject_cast<QQuickItem*>(component.create());
  if (!root) return 1;
  root->setParentItem(window.contentItem());
  window.resize(460, 660);
  const QRect available = app.primaryScreen()->availableGeometry();
  window.setPosition(available.x() + (available.width() - 460) / 2,
                     available.y() + (available.height() - 660) / 3);
  window.show();
  return app.exec();
}
