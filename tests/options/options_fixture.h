// The Options sheet and the profile dialogs on the fake window system, with an in-memory
// registry: what the program passes them, what they told the service, and the registry's values.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/options/options_entry.h"
#include "appui/app_pages.h"
#include "common/settings.h"
#include "platform/testing/memory_registry.h"
#include "tests/ui/ui_fixture.h"

namespace options_test {

class OptionsTest : public ui::testing::UiTest {
 protected:
  explicit OptionsTest(platform::ScreenInfo screen = {240, 320, 96, 96})
      : UiTest(screen), app_(ui_, nullptr), context_{app_, registry_} {
    context_.currency_symbol = "EUR";
    context_.notify_service = [this](std::string_view name) {
      notified_.push_back(std::string(name) + " active=" + Dword(Base(), "activeprofileid"));
    };
    context_.show_help = [this](std::string_view topic) { help_.emplace_back(topic); };
  }

  static std::string Base() { return std::string(common::kProductKeyPath); }
  static std::string Profile(int n) { return common::ProfileKeyPath(n); }
  static std::string Catalogue() { return Base() + "\\tariffs"; }

  void SetText(const std::string& key, const std::string& name, const std::string& text) {
    ASSERT_TRUE(registry_.CreateKey(platform::RegRoot::kLocalMachine, key).ok());
    ASSERT_TRUE(
        registry_
            .SetValue(platform::RegRoot::kLocalMachine, key, platform::RegValue::Text(name, text))
            .ok());
  }
  void SetDword(const std::string& key, const std::string& name, uint32_t v) {
    ASSERT_TRUE(registry_.CreateKey(platform::RegRoot::kLocalMachine, key).ok());
    ASSERT_TRUE(
        registry_
            .SetValue(platform::RegRoot::kLocalMachine, key, platform::RegValue::Dword(name, v))
            .ok());
  }
  // The value as text ("<missing>" when there is none; a DWORD in decimal).
  std::string Value(const std::string& key, const std::string& name) {
    auto v = registry_.GetValue(platform::RegRoot::kLocalMachine, key, name);
    if (!v.ok()) return "<missing>";
    return v->type == platform::RegType::kDword ? std::to_string(v->dword) : v->text;
  }
  std::string Dword(const std::string& key, const std::string& name) { return Value(key, name); }

  // Every value of the keys the sheets write, for "nothing changed" checks.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> out;
    for (const std::string& key : {Base(), Profile(1), Profile(2), Profile(3), Catalogue()}) {
      auto values = registry_.ListValues(platform::RegRoot::kLocalMachine, key);
      if (!values.ok()) continue;
      for (const auto& v : *values) {
        out[key + "\\" + v.name] =
            v.type == platform::RegType::kDword ? std::to_string(v.dword) : v.text;
      }
    }
    return out;
  }

  // What automation lists of one control.
  ui::ControlInfo Info(ui::Hwnd window, int id) {
    auto list = ui::ListControls(ui_, window);
    if (list.ok()) {
      for (const ui::ControlInfo& info : *list) {
        if (info.id == id) return info;
      }
    }
    ADD_FAILURE() << "no control " << id;
    return {};
  }
  bool HasState(ui::Hwnd window, int id, const std::string& word) {
    for (const std::string& w : Info(window, id).state) {
      if (w == word) return true;
    }
    return false;
  }
  std::string TextOf(ui::Hwnd window, int id) { return Info(window, id).text; }
  // Automation that is expected to work, then the queued messages.
  void Do(ui::Hwnd window, int id, std::string_view verb, std::string_view arg = "") {
    Act(window, id, verb, arg);
  }
  void Dialog(ui::Hwnd window, std::string_view verb, std::string_view arg = "") {
    platform::Status s = ui::ActOnDialog(ui_, window, verb, arg);
    ASSERT_TRUE(s.ok()) << s.ToString();
    ws_.RunPending();
  }

  platform::testing::MemoryRegistry registry_;
  appui::AppUi app_;
  options::OptionsContext context_;
  std::vector<std::string> notified_;
  std::vector<std::string> help_;
};

}  // namespace options_test
