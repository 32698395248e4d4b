#pragma once

#include <QUrl>
#include <string>

#include "platform/Platform.h"

namespace nocten {

// The app the user drags into the privacy list.
struct GrantelHostApp {
  std::string displayName;
  QUrl bundleURL;  // a file URL of the app bundle; the drag carries it
  QUrl icon;       // the image the workspace shows for the bundle, by its address

  // The name from the bundle's display name, else its bundle name, else its file name without the
  // extension; the location; the workspace's icon for it.
  static GrantelHostApp current(const Bundle& bundle);

  bool operator==(const GrantelHostApp&) const = default;
};

}  // namespace nocten
