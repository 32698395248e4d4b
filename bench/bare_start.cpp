// The floor for a process that starts Qt and has nothing to do: a bare QGuiApplication that quits
// from its first event-loop pass.
#include <QGuiApplication>
#include <QTimer>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
  return app.exec();
}
