// The Options sheet through the automation, as a user drives it: the tariff pages' checks and
// enabling rules, the catalogue's tariffs, the other pages' values, and what OK and Cancel store.
#include "app/options/options_sheet.h"

#include <gtest/gtest.h>

#include "app/options/option_pages.h"
#include "app/options/option_templates.h"
#include "common/tariff_catalogue.h"
#include "platform/ui/message_box.h"
#include "tests/options/options_fixture.h"

namespace options {
namespace {

using options_test::OptionsTest;

class OptionsSheetTest : public OptionsTest {
 protected:
  // Runs the queued messages after Create so the pages' start-up work is done before a test reads
  // any control.
  void Open(int page = 0) {
    sheet_ = std::make_unique<COptionsSheet>(context_, page);
    ASSERT_TRUE(sheet_->Create(0));
    ws_.RunPending();
  }
  ui::Hwnd sheet() { return sheet_->hwnd(); }
  std::unique_ptr<COptionsSheet> sheet_;
};

// Payments from 0 to 100000 inclusive are accepted. Text that is not a number gets its own
// message, and so does a number out of range.
TEST_F(OptionsSheetTest, ValuesOutsideZeroToOneHundredThousandOrNotNumbersAreRefused) {
  struct Case {
    const char* text;
    const char* message;  // empty: accepted
    const char* stored;   // the monthly payment in "currenttariff"
  };
  // The fixture's locale reads a comma as the decimal mark, so "100000,5" is just over the limit
  // and not an unreadable number.
  const Case cases[] = {
      {"100000,5", "Please enter a value between 0 and 100000.", nullptr},
      {"abc", "Please enter a number.", nullptr},
      {"-1", "Please enter a value between 0 and 100000.", nullptr},
      {"0", "", "0 1.900000 20.000000 0.000000"},
      {"100000", "", "0 1.900000 20.000000 100000.000000"},
  };
  for (const Case& c : cases) {
    // The first case finds no key to delete, so the delete's result is not checked. Deleting makes
    // each case start with nothing stored.
    ASSERT_TRUE(registry_.DeleteKey(platform::RegRoot::kLocalMachine, Profile(1)).ok() || true);
    // Cleared so the box count belongs to this case alone.
    boxes_.clear();
    Open();
    Do(sheet(), kPayment, "text", c.text);
    Dialog(sheet(), "ok");
    // A refused value leaves exactly one box, an open sheet and nothing stored. Cancel then ends
    // the sheet before it is destroyed.
    if (*c.message != '\0') {
      ASSERT_EQ(boxes_.size(), 1u) << c.text;
      EXPECT_EQ(boxes_[0].text, c.message);
      EXPECT_FALSE(sheet_->ended()) << c.text;
      EXPECT_EQ(Value(Profile(1), "currenttariff"), "<missing>") << c.text;
      Dialog(sheet(), "cancel");
    } else {
      EXPECT_TRUE(boxes_.empty()) << c.text;
      EXPECT_TRUE(sheet_->ended()) << c.text;
      // rfind(prefix, 0) == 0 is a starts-with check, so only the leading numbers up to the
      // payment are compared.
      EXPECT_EQ(Value(Profile(1), "currenttariff").rfind(c.stored, 0), 0u)
          << Value(Profile(1), "currenttariff");
    }
    sheet_.reset();
  }
}

TEST_F(OptionsSheetTest, ACatalogueTariffDisablesTheFieldsAndTheCustomLinkEnablesThemAgain) {
  SetText(Catalogue(), "12", "0 1.5 10 19.9 0 0 0 2|Basic");
  SetText(Catalogue(), "-3", "0 1 1 1 0 0 0 1|Hidden");
  SetText(Catalogue(), "13", "0 1 1 1 0 0 0|Broken");
  Open();
  // The two extra entries are left out of the list, so it holds only " Custom" and Basic.
  EXPECT_EQ(Info(sheet(), kTariffList).state.back(), "items=2");  // " Custom" and "Basic"
  EXPECT_TRUE(HasState(sheet(), kPayment, "enabled"));
  EXPECT_TRUE(HasState(sheet(), kCustomLine, "hidden"));

  Do(sheet(), kTariffList, "choose", "Basic");
  for (int id : {kPayment, kInclusive, kPrice, kPriceUnit}) {
    EXPECT_TRUE(HasState(sheet(), id, "disabled")) << id;
  }
  // The stored 19.9 is shown with the locale's comma.
  EXPECT_EQ(TextOf(sheet(), kPayment), "19,9");
  EXPECT_TRUE(HasState(sheet(), kCustomLine, "visible"));
  // The details page is locked too while a catalogue tariff is chosen.
  Dialog(sheet(), "page", "1");
  EXPECT_TRUE(HasState(sheet(), kOnlinePeriod, "disabled"));
  EXPECT_TRUE(HasState(sheet(), kBlockSize, "disabled"));
  EXPECT_EQ(TextOf(sheet(), kBlockSize), "10KB");

  Dialog(sheet(), "page", "0");
  // The custom link unlocks every field on both pages and hides itself again.
  Do(sheet(), kCustomLine, "tap");
  EXPECT_TRUE(HasState(sheet(), kPayment, "enabled"));
  EXPECT_EQ(TextOf(sheet(), kPayment), "19,9");  // the catalogue's values are kept to edit
  EXPECT_TRUE(HasState(sheet(), kCustomLine, "hidden"));
  Dialog(sheet(), "page", "1");
  EXPECT_TRUE(HasState(sheet(), kBlockSize, "enabled"));
  Dialog(sheet(), "ok");
  // After the custom link the tariff id is stored as 0, but the numbers and the name Basic taken
  // from the catalogue are kept, rewritten with six decimals.
  EXPECT_EQ(Value(Profile(1), "currenttariffid"), "0");
  EXPECT_EQ(Value(Profile(1), "currenttariff"),
            "0 1.500000 10.000000 19.900000 0.000000 0 0 2|Basic");
}

TEST_F(OptionsSheetTest, TariffDetailsShowWhatIsStoredAndSaveOnlyOnOk) {
  SetText(Profile(1), "currenttariff", "0 1.9 20 39.95 0.5 0 0 99|Mine");
  SetDword(Profile(1), "paymentday", 31);
  Open(1);
  EXPECT_EQ(TextOf(sheet(), kBlockSize), "Don't round");
  EXPECT_EQ(TextOf(sheet(), kMonthStart), "31");
  // Hourly rounding stays disabled while the block size is "Don't round", and it is enabled once a
  // real size (1KB) is chosen.
  EXPECT_TRUE(HasState(sheet(), kHourlyRounding, "disabled"));
  // Online period "no": the price is disabled but keeps its value.
  EXPECT_TRUE(HasState(sheet(), kOnlinePrice, "disabled"));
  EXPECT_EQ(TextOf(sheet(), kOnlinePrice), "0,5");
  Do(sheet(), kOnlinePeriod, "choose", "hour");
  EXPECT_TRUE(HasState(sheet(), kOnlinePrice, "enabled"));
  Do(sheet(), kBlockSize, "choose", "1KB");
  EXPECT_TRUE(HasState(sheet(), kHourlyRounding, "enabled"));
  // Cancel leaves the stored text exactly as it was, not even reformatted.
  Dialog(sheet(), "cancel");
  EXPECT_EQ(Value(Profile(1), "currenttariff"), "0 1.9 20 39.95 0.5 0 0 99|Mine");

  sheet_.reset();
  Open(1);
  // OK with no edits still rewrites the tariff: numbers get six decimals and the stored 99 comes
  // back as 0.
  Dialog(sheet(), "ok");
  EXPECT_EQ(Value(Profile(1), "currenttariff"),
            "0 1.900000 20.000000 39.950000 0.500000 0 0 0|Mine");
  EXPECT_EQ(Value(Profile(1), "paymentday"), "31");
}

TEST_F(OptionsSheetTest, AConnectionEntryMatchingNothingShowsCountingOffAndStoresNothingOnOk) {
  const std::string connections =
      "Comm\\ConnMgr\\Providers\\{7C4B7A38-5FF7-4bc1-80F6-5DA7870BB1AA}\\Connections";
  ASSERT_TRUE(registry_.CreateKey(platform::RegRoot::kLocalMachine, connections + "\\Work").ok());
  ASSERT_TRUE(registry_.CreateKey(platform::RegRoot::kLocalMachine, connections + "\\GPRS").ok());
  SetText(Profile(1), "connectionentry", "Gone");
  SetDword(Profile(1), "countingenabled", 1);
  Open(2);
  // One list item for each subkey under the connections key.
  EXPECT_EQ(Info(sheet(), kConnection).state.back(), "items=2");
  EXPECT_FALSE(HasState(sheet(), kCountingEnabled, "checked"));
  EXPECT_TRUE(HasState(sheet(), kConnection, "disabled"));
  // OK on an unknown entry stores an empty entry and switches counting off.
  Dialog(sheet(), "ok");
  EXPECT_EQ(Value(Profile(1), "connectionentry"), "");
  EXPECT_EQ(Value(Profile(1), "countingenabled"), "0");

  // A known entry: the check box follows the stored flag and the list the check box.
  SetText(Profile(1), "connectionentry", "Work");
  SetDword(Profile(1), "countingenabled", 1);
  sheet_.reset();
  Open(2);
  EXPECT_TRUE(HasState(sheet(), kCountingEnabled, "checked"));
  EXPECT_EQ(TextOf(sheet(), kConnection), "Work");
  // Unchecking disables the list. OK then keeps the chosen entry and stores counting as 0.
  Do(sheet(), kCountingEnabled, "check", "0");
  EXPECT_TRUE(HasState(sheet(), kConnection, "disabled"));
  Dialog(sheet(), "ok");
  EXPECT_EQ(Value(Profile(1), "connectionentry"), "Work");
  EXPECT_EQ(Value(Profile(1), "countingenabled"), "0");
}

TEST_F(OptionsSheetTest, WarningThresholdsBelowOneAreRefusedAndUncheckingIgnoresAHalfTypedNumber) {
  SetText(Profile(1), "warning0", "1 50 1");
  Open(3);
  EXPECT_TRUE(HasState(sheet(), kDayRows[0].check, "checked"));
  EXPECT_TRUE(HasState(sheet(), kDayRows[1].edit, "disabled"));
  // Rows 2 and 3 sit exactly below the row before them.
  const platform::Rect r1 = Info(sheet(), kDayRows[0].edit).rect;
  const platform::Rect r2 = Info(sheet(), kDayRows[1].edit).rect;
  // Each row is one edit's height plus 2 pixels below the one before it.
  EXPECT_EQ(r2.top - r1.top, r1.height() + 2);
  EXPECT_EQ(Info(sheet(), kDayRows[1].check).rect.top - Info(sheet(), kDayRows[0].check).rect.top,
            r1.height() + 2);

  // 0.5 is a number but below the minimum of 1, so the range message is shown.
  Do(sheet(), kDayRows[0].edit, "text", "0,5");
  Dialog(sheet(), "ok");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Please enter a value between 1 and 100000.");

  Do(sheet(), kDayRows[0].edit, "text", "abc");
  Do(sheet(), kDayRows[0].check, "check", "0");  // the click goes through
  EXPECT_FALSE(HasState(sheet(), kDayRows[0].check, "checked"));
  EXPECT_TRUE(HasState(sheet(), kDayRows[0].edit, "disabled"));
  EXPECT_EQ(boxes_.size(), 1u);
  Dialog(sheet(), "ok");  // but OK still reports it
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].text, "Please enter a number.");

  // A checked row with no stored value gets 80 as its threshold, and choosing KB stores unit 2;
  // only rows on pages that were shown are written.
  Do(sheet(), kDayRows[0].check, "check", "1");
  Do(sheet(), kDayRows[0].edit, "text", "100000");
  Do(sheet(), kDayRows[2].check, "check", "1");
  Do(sheet(), kDayRows[2].unit, "choose", "KB");
  Dialog(sheet(), "ok");
  EXPECT_TRUE(sheet_->ended());
  EXPECT_EQ(Value(Profile(1), "warning0"), "1 100000.000000 1");
  EXPECT_EQ(Value(Profile(1), "warning2"), "1 80.000000 2");
  EXPECT_EQ(Value(Profile(1), "warning3"), "<missing>");  // the month page was never shown
}

TEST_F(OptionsSheetTest, CancelWritesNothingWhateverWasChanged) {
  SetText(Catalogue(), "12", "0 1.5 10 19.9 0 0 0 2|Basic");
  Open();
  // Each page is visited before the snapshot, since showing a page can write missing defaults, and
  // those writes must not count as changes.
  for (int page = 1; page < 7; ++page) Dialog(sheet(), "page", std::to_string(page));
  Dialog(sheet(), "page", "0");
  const auto before = Snapshot();  // after the reads that create missing values
  Do(sheet(), kTariffList, "choose", "Basic");
  Dialog(sheet(), "page", "3");
  Do(sheet(), kDayRows[0].check, "check", "1");
  Dialog(sheet(), "page", "6");
  // Radio buttons are consecutive ids from kPopupToday, so +2 is the third period.
  Do(sheet(), kPopupToday + 2, "tap");
  Dialog(sheet(), "cancel");
  EXPECT_TRUE(sheet_->ended());
  EXPECT_EQ(Snapshot(), before);
  // Cancel must not notify the service either.
  EXPECT_TRUE(notified_.empty());
}

TEST_F(OptionsSheetTest, PopupPageStoresTheCheckedPeriodAndTheTitleNamesTheProfile) {
  SetText(Profile(1), "name", "Work phone");
  SetDword(Base(), "popuptype", 2);
  Open(6);
  // Stored popuptype 2 checks kPopupToday + 2, and tapping + 3 stores 3.
  EXPECT_TRUE(HasState(sheet(), kPopupToday + 2, "checked"));
  const platform::Rect a = Info(sheet(), kPopupToday).rect;
  const platform::Rect b = Info(sheet(), kPopupToday + 1).rect;
  // Each radio starts 2 pixels below the one above it.
  EXPECT_EQ(b.top, a.bottom + 2);
  Do(sheet(), kPopupToday + 3, "tap");
  // WM_HELP passes the page's topic to show_help.
  ws_.SendMessage(sheet(), ui::WM_HELP, 0, 0);
  EXPECT_EQ(help_, std::vector<std::string>{"options_popup"});
  Dialog(sheet(), "ok");
  EXPECT_EQ(Value(Base(), "popuptype"), "3");
  // The sheet reads profile 1's name for its title.
  EXPECT_EQ(sheet_->profile_name, "Work phone");
}

// A catalogue server in memory: the body it sends and the code it ends with.
class ScriptedFetcher : public common::CatalogueFetcher {
 public:
  // Records server and path joined, notes whether the wait cursor was up, hands the whole body
  // over in one call and returns the scripted code. The callback's return value is ignored.
  int Fetch(std::string_view server, std::string_view path,
            const std::function<bool(std::string_view)>& on_bytes) override {
    requests.push_back(std::string(server) + std::string(path));
    waited = ui != nullptr && ui->waiting();
    on_bytes(body);
    return result;
  }
  std::string body;
  int result = common::kCatalogueOk;
  std::vector<std::string> requests;
  ui::Ui* ui = nullptr;
  bool waited = false;  // the wait cursor was up while the fetch ran
};

TEST_F(OptionsSheetTest, UpdateRefillsTheListAndSaysHowItWent) {
  ScriptedFetcher fetcher;
  fetcher.ui = &ui_;
  context_.fetcher = &fetcher;
  SetText(Base(), "updatetariffsserver", "tariffs.example");
  SetText(Base(), "updatetariffsurl", "/list.txt");
  Open();
  // Update first asks a question: with No, nothing is fetched.
  box_answer_ = ui::IDNO;  // the question first: No does nothing
  Do(sheet(), kUpdate, "tap");
  EXPECT_TRUE(fetcher.requests.empty());

  box_answer_ = ui::IDYES;
  // An id line, then the tariff line, then a blank line, all with CRLF endings. The list then
  // holds " Custom" and Basic.
  fetcher.body = "12\r\n0 1.5 10 19.9 0 0 0 2|Basic\r\n\r\n";
  Do(sheet(), kUpdate, "tap");
  EXPECT_EQ(fetcher.requests, std::vector<std::string>{"tariffs.example/list.txt"});
  EXPECT_EQ(boxes_.back().text, "Tariffs updated successfully.");
  EXPECT_EQ(Info(sheet(), kTariffList).state.back(), "items=2");
  EXPECT_TRUE(HasState(sheet(), kTariffList, "visible"));
  EXPECT_TRUE(fetcher.waited);
  EXPECT_FALSE(ui_.waiting());  // the wait cursor is gone

  // A failed fetch shows the error text with the stop icon.
  fetcher.result = common::kCatalogueNoConnection;
  Do(sheet(), kUpdate, "tap");
  EXPECT_EQ(boxes_.back().text, "Error while updating tariffs.");
  EXPECT_EQ(boxes_.back().flags & ui::MB_ICONMASK, ui::MB_ICONSTOP);
}

TEST_F(OptionsSheetTest, AnUpdateThatFindsNoTariffsHidesTheList) {
  ScriptedFetcher fetcher;
  context_.fetcher = &fetcher;
  Open();
  // An empty body leaves no catalogue tariffs: the list is hidden and the fields are unlocked for
  // a custom tariff.
  EXPECT_TRUE(HasState(sheet(), kTariffList, "visible"));  // " Custom" alone is shown at first
  box_answer_ = ui::IDYES;
  Do(sheet(), kUpdate, "tap");
  EXPECT_TRUE(HasState(sheet(), kTariffList, "hidden"));
  EXPECT_TRUE(HasState(sheet(), kPayment, "enabled"));
}

TEST_F(OptionsSheetTest, CustomizeTellsTheServiceOnlyWhenItsSheetEndsWithOk) {
  SetDword(Base(), "showicon", 1);
  Open(5);
  for (const char* end : {"cancel", "ok"}) {
    // The customisation sheet runs its own loop; the task answers it from inside.
    ws_.PostTask([&, end] {
      const ui::Hwnd customize = ui_.title_ok_target();
      ASSERT_NE(customize, sheet());
      ASSERT_TRUE(ui::ActOnDialog(ui_, customize, end, "").ok());
    });
    Do(sheet(), kCustomize, "tap");
  }
  // Only the OK round notifies. " active=1" comes from the fixture's notify lambda, which reads
  // activeprofileid.
  EXPECT_EQ(notified_, std::vector<std::string>{"TallybandIconChanged active=1"});
  EXPECT_EQ(Value(Base(), "iconbar0"), "0 19.000000 0 0 ffffff");  // the page shown stored
}

// The icon position is kept in 96-dpi pixels and shown in screen pixels.
class IconPageTest : public OptionsTest {
 protected:
  // A 192 dpi screen, twice the 96 dpi size in each direction.
  IconPageTest() : OptionsTest({480, 640, 192, 192}) {}
};

TEST_F(IconPageTest, APositionOf120ShowsAt240PixelsAt192DpiAndIsStoredBackAs120) {
  SetDword(Base(), "showicon", 1);
  COptionsSheet sheet(context_, 5);
  ASSERT_TRUE(sheet.Create(0));
  ws_.RunPending();
  const ui::ControlInfo slider = Info(sheet.hwnd(), kIconPosition);
  // 120 * 192 / 96 = 240 screen pixels on the slider.
  EXPECT_NE(std::find(slider.state.begin(), slider.state.end(), "pos=240"), slider.state.end());
  EXPECT_TRUE(HasState(sheet.hwnd(), kCustomize, "enabled"));
  ASSERT_TRUE(ui::ActOnDialog(ui_, sheet.hwnd(), "ok", "").ok());
  // OK divides by the same scale and stores 120 again. iconpos_w is not written.
  EXPECT_EQ(Value(Base(), "iconpos"), "120");
  EXPECT_EQ(Value(Base(), "iconpos_w"), "<missing>");
}

}  // namespace
}  // namespace options
