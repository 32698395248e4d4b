// Login Items are the user manager's units of an agent (see SystemdAgent): the user switches the
// agent off by disabling or masking them.

#include <QDesktopServices>
#include <QUrl>
#include <filesystem>

#include "platform/PropertyList.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/SystemdAgent.h"

namespace nocten::linux_platform {

namespace {

std::optional<std::string> labelOf(const std::string& plistPath) {
  std::FILE* file = std::fopen(plistPath.c_str(), "rb");
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes.size() < (1u << 20))
    bytes.append(buffer, n);
  std::fclose(file);
  const auto plist = PropertyList::parse(bytes);
  const auto* agent = plist ? plist->get<Value::Dictionary>() : nullptr;
  if (!agent) return std::nullopt;
  const auto label = agent->find("Label");
  const auto* text = label == agent->end() ? nullptr : label->second.get<std::string>();
  if (!text) return std::nullopt;
  return *text;
}

class UnitLoginItems final : public LoginItems {
 public:
  Status agentStatus(const std::string& plistPath) override {
    const auto label = labelOf(plistPath);
    if (!label) return Status::notFound;
    switch (systemd_agent::unitsState(
        *label,
        [](const std::string& tool, const std::vector<std::string>& args) { return runTool(tool, args); })) {
      case systemd_agent::UnitsState::enabled:
        return Status::enabled;
      case systemd_agent::UnitsState::switchedOff:
        return Status::requiresApproval;
      case systemd_agent::UnitsState::absent:
        return Status::notRegistered;
      case systemd_agent::UnitsState::noManager:
        break;
    }
    return Status::notFound;
  }

  // No desktop here has a settings page for the user manager's units: the folder that holds them is
  // opened in the file manager.
  void openSettings() override {
    const std::string folder = systemd_agent::unitDirectory();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
  }
};

}  // namespace

std::unique_ptr<LoginItems> makeLoginItems() { return std::make_unique<UnitLoginItems>(); }

}  // namespace nocten::linux_platform
