// The Today settings page: the Today screen's items (built-in lines and plug-ins) in a list of
// choices, and "Options..." for the chosen item when its entry says it has options. Opened by a
// tap on the date strip; OK closes it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace devicehost {

inline constexpr const char* kTodaySettingsTitle = "Today";

struct TodaySettingsItem {
  std::string name;  // as listed (the entry's key name without its quotes)
  bool has_options = false;
};

// Holds the template built from the items, so that it is made before the dialog and outlives it.
struct TodaySettingsTemplate {
  ui::DialogTemplate tmpl;
};

class TodaySettingsDialog : private TodaySettingsTemplate, public ui::Dialog {
 public:
  // Control ids: the header, the Options button and the first item's choice (the others follow).
  static constexpr int kHeaderId = 100;
  static constexpr int kOptionsId = 101;
  static constexpr int kFirstItemId = 110;

  // `open_options` is called with the chosen item's name when "Options..." is tapped.
  TodaySettingsDialog(ui::Ui& ui, std::vector<TodaySettingsItem> items,
                      std::function<void(const std::string&)> open_options);

  // The chosen item's index, -1 for none.
  int chosen() const { return chosen_; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, uint16_t code, platform::Hwnd from) override;
  void Paint(gfx::DeviceContext& dc) override;

 private:
  void Choose(int index);

  std::vector<TodaySettingsItem> items_;
  std::function<void(const std::string&)> open_options_;
  int chosen_ = -1;
};

}  // namespace devicehost
