// The Today item's options sheet: "Display" (interval, traffic line, period, cost, speed) and
// "Additional Items" (the second row's elements). Applying a page writes its values under the
// product key, changes the running item at once and asks the service for the figures again.
#pragma once

#include <memory>

#include "common/localization.h"
#include "platform/ui/property_sheet.h"

namespace today {

class TodayPlugin;

class OptionsSheet {
 public:
  // `plugin`, `ui` and `table` (may be null) must outlive the sheet.
  OptionsSheet(TodayPlugin& plugin, ui::Ui& ui, const common::LocalizationTable* table);
  ~OptionsSheet();
  OptionsSheet(const OptionsSheet&) = delete;
  OptionsSheet& operator=(const OptionsSheet&) = delete;

  // Modal with DoModal, or Create for a sheet driven by its caller.
  ui::PropertySheet& sheet();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace today
