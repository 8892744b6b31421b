// What the chart and report tests share: local times in a zone with summer time (Berlin), the
// locale whose texts the tests write by hand, and a list of records read one by one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/chart_buckets.h"
#include "platform/core/tzdb_time_zone.h"
#include "tests/common/report_fake_locale.h"

namespace common::testing {

class RecordsTest : public ::testing::Test {
 protected:
  platform::UtcSeconds Local(int y, int mo, int d, int h = 0) {
    platform::LocalTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    return zone_->FromLocal(t);
  }
  // The records in order; the list must outlive the source.
  static RecordSource Source(const std::vector<HistoryRecord>& records) {
    auto i = std::make_shared<size_t>(0);
    return [&records, i](HistoryRecord* out) {
      if (*i >= records.size()) return false;
      *out = records[(*i)++];
      return true;
    };
  }

  std::unique_ptr<platform::TzdbTimeZone> zone_ =
      std::move(platform::TzdbTimeZone::Create("Europe/Berlin")).value();
  ReportLocale locale_;
};

}  // namespace common::testing
