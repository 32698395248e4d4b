#include <dlfcn.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/widgets/WidgetsModule.h"

namespace nocten::linux_platform {

namespace {

struct WidgetsModule {
  nocten_widgets_application_fn application = nullptr;
  nocten_widgets_run_alert_fn runAlert = nullptr;
  nocten_widgets_abort_modal_fn abortModal = nullptr;
};

// Loaded once and kept: the application object's code lives in it.
WidgetsModule& module() {
  static WidgetsModule loaded;
  return loaded;
}

int styleCode(Alerts::Style style) {
  switch (style) {
    case Alerts::Style::informational:
      return nocten_alert_informational;
    case Alerts::Style::critical:
      return nocten_alert_critical;
    case Alerts::Style::warning:
      break;
  }
  return nocten_alert_warning;
}

class WidgetAlerts final : public Alerts {
 public:
  int runModal(const Alert& alert) override {
    const WidgetsModule& widgets = module();
    if (!widgets.runAlert || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
        !QCoreApplication::instance()->inherits("QApplication")) {
      std::fprintf(stderr, "Nocten: no alert can be shown here: %s\n", alert.message.c_str());
      return aborted;
    }
    std::vector<const char*> buttons;
    for (const std::string& title : alert.buttons) buttons.push_back(title.c_str());
    return widgets.runAlert(styleCode(alert.style), alert.message.c_str(), alert.informativeText.c_str(),
                            buttons.data(), static_cast<int>(buttons.size()));
  }

  void abortModal() override {
    if (module().abortModal) module().abortModal();
  }
};

}  // namespace

bool loadWidgetsModule(const std::string& path) {
  WidgetsModule& widgets = module();
  if (widgets.application) return true;
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "Nocten: %s\n", ::dlerror());
    return false;
  }
  WidgetsModule found;
  found.application =
      reinterpret_cast<nocten_widgets_application_fn>(::dlsym(handle, "nocten_widgets_application"));
  found.runAlert = reinterpret_cast<nocten_widgets_run_alert_fn>(::dlsym(handle, "nocten_widgets_run_alert"));
  found.abortModal =
      reinterpret_cast<nocten_widgets_abort_modal_fn>(::dlsym(handle, "nocten_widgets_abort_modal"));
  if (!found.application || !found.runAlert || !found.abortModal) {
    std::fprintf(stderr, "Nocten: %s is not the widgets module\n", path.c_str());
    return false;
  }
  widgets = found;
  return true;
}

std::string widgetsModulePath(const std::string& executable) {
  return (std::filesystem::path(executable).parent_path().parent_path() / "Frameworks" / kWidgetsModuleName)
      .string();
}

std::unique_ptr<QGuiApplication> makeWindowedApplication(int& argc, char** argv,
                                                         const std::string& executable) {
  if (loadWidgetsModule(widgetsModulePath(executable))) {
    return std::unique_ptr<QGuiApplication>(module().application(&argc, argv));
  }
  return std::make_unique<QGuiApplication>(argc, argv);
}

std::unique_ptr<Alerts> makeAlerts() { return std::make_unique<WidgetAlerts>(); }

}  // namespace nocten::linux_platform
