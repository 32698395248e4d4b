#include "guide/GrantelHostApp.h"

#include <QFileInfo>

namespace nocten {

namespace {

const std::string* stringValue(const Value::Dictionary& info, const char* key) {
  const auto entry = info.find(key);
  return entry == info.end() ? nullptr : entry->second.get<std::string>();
}

}  // namespace

GrantelHostApp GrantelHostApp::current(const Bundle& bundle) {
  const std::string path = bundle.bundlePath();
  const Value::Dictionary& info = bundle.infoDictionary();
  std::string name;
  if (const std::string* display = stringValue(info, "CFBundleDisplayName")) {
    name = *display;
  } else if (const std::string* bundleName = stringValue(info, "CFBundleName")) {
    name = *bundleName;
  } else {
    name = QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
  }
  return {name, QUrl::fromLocalFile(QString::fromStdString(path)), platform().workspace->iconForFile(path)};
}

}  // namespace nocten
