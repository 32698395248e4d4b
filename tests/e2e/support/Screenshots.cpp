#include "tests/e2e/support/Screenshots.h"

#include <gtest/gtest.h>

#include <QString>
#include <filesystem>

namespace nocten::e2e {

QImage screenshot(XConnection& x, const std::string& folder) {
  const std::string path = folder + "/screen.ppm";
  if (!x.screenshot(path)) return {};
  return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
}

void saveScreenshot(XConnection& x, const std::string& name) {
  const std::string ppm = std::string(NOCTEN_ARTIFACTS_DIR) + "/" + name + ".ppm";
  std::filesystem::create_directories(NOCTEN_ARTIFACTS_DIR);
  ASSERT_TRUE(x.screenshot(ppm));
  QImage(QString::fromStdString(ppm))
      .save(QString::fromStdString(std::string(NOCTEN_ARTIFACTS_DIR) + "/" + name + ".png"));
  std::filesystem::remove(ppm);
}

}  // namespace nocten::e2e
