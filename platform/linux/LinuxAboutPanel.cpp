// The standard About panel of the windowed app, painted without QML: it is opened rarely and should
// cost nothing until then.
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRasterWindow>
#include <QScreen>
#include <filesystem>

#include "platform/linux/LinuxServices.h"

namespace nocten::linux_platform {

namespace {

QString infoString(const Value::Dictionary& info, const char* key) {
  const auto found = info.find(key);
  const std::string* text = found == info.end() ? nullptr : found->second.get<std::string>();
  return text ? QString::fromStdString(*text) : QString();
}

class AboutPanel final : public QRasterWindow {
 public:
  static constexpr int kWidth = 280;
  static constexpr int kHeight = 210;

  AboutPanel() {
    const Bundle& bundle = *platform().bundle;
    const Value::Dictionary& info = bundle.infoDictionary();
    const std::filesystem::path path(bundle.bundlePath());
    name_ = infoString(info, "CFBundleName");
    if (name_.isEmpty()) name_ = QString::fromStdString(path.stem().string());
    const QString version = infoString(info, "CFBundleShortVersionString");
    const QString build = infoString(info, "CFBundleVersion");
    version_ = QStringLiteral("Version %1").arg(version.isEmpty() ? QStringLiteral("1.0") : version);
    if (!build.isEmpty()) version_ += QStringLiteral(" (%1)").arg(build);
    copyright_ = infoString(info, "NSHumanReadableCopyright");
    if (const QString icon = bundleIconPath(); !icon.isEmpty()) icon_.load(icon);

    setObjectName(QStringLiteral("aboutPanel"));
    setProperty("lines", QStringList{name_, version_, copyright_});
    setTitle(QString());
    setFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setMinimumSize(QSize(kWidth, kHeight));
    setMaximumSize(QSize(kWidth, kHeight));
    resize(kWidth, kHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect available = screen->availableGeometry();
      setPosition(available.x() + (available.width() - kWidth) / 2,
                  available.y() + (available.height() - kHeight) / 3);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(QRect(0, 0, width(), height()), QColor(30, 30, 32));
    constexpr int kIcon = 64;
    constexpr int kTop = 24;
    if (!icon_.isNull()) painter.drawImage(QRect((width() - kIcon) / 2, kTop, kIcon, kIcon), icon_);
    int y = kTop + kIcon + 16;
    auto line = [&](const QString& text, int pixelSize, QFont::Weight weight, const QColor& color) {
      if (text.isEmpty()) return;
      QFont font(QStringLiteral("Inter"));
      font.setPixelSize(pixelSize);
      font.setWeight(weight);
      painter.setFont(font);
      painter.setPen(color);
      const int lineHeight = painter.fontMetrics().height();
      painter.drawText(QRect(12, y, width() - 24, lineHeight), Qt::AlignHCenter | Qt::AlignTop, text);
      y += lineHeight + 6;
    };
    line(name_, 14, QFont::Bold, Qt::white);
    line(version_, 11, QFont::Normal, QColor(255, 255, 255, 140));
    line(copyright_, 10, QFont::Normal, QColor(255, 255, 255, 110));
  }

 private:
  QString name_;
  QString version_;
  QString copyright_;
  QImage icon_;
};

}  // namespace

QString bundleIconPath() {
  const Bundle& bundle = *platform().bundle;
  QString iconFile = infoString(bundle.infoDictionary(), "CFBundleIconFile");
  if (iconFile.isEmpty()) return {};
  if (!iconFile.contains(QLatin1Char('.'))) iconFile += QStringLiteral(".png");
  return QString::fromStdString(
             (std::filesystem::path(bundle.bundlePath()) / "Contents/Resources").string()) +
         QLatin1Char('/') + iconFile;
}

void showStandardAboutPanel() {
  static QPointer<AboutPanel> panel;
  if (!panel) panel = new AboutPanel;
  panel->show();
  panel->raise();
  panel->requestActivate();
}

}  // namespace nocten::linux_platform
