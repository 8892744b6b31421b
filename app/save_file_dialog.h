// The save-file dialog of the main application: a name in "\My Documents" (the default
// extension added when the name has none), asking before it overwrites a file.
#pragma once

#include <string>

#include "appui/app_pages.h"
#include "platform/linux/device/device_root.h"

namespace app {

class SaveFileDialog : public appui::CMyDialog {
 public:
  enum Id { kIdName = 100, kIdType = 101 };
  // `extension` without the dot ("txt").
  SaveFileDialog(appui::AppUi& app, platform::linux_backend::DeviceRoot& device,
                 std::string extension);
  // After IDOK: the chosen file as a phone path and as the host file.
  const std::string& phone_path() const { return phone_path_; }
  const std::string& host_path() const { return host_path_; }
  std::string name = "report";

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;
  void Paint(gfx::DeviceContext& dc) override;

 private:
  platform::linux_backend::DeviceRoot& device_;
  std::string extension_;
  std::string phone_path_;
  std::string host_path_;
};

}  // namespace app
