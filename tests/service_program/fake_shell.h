// A shell that records bubbles and message boxes and answers boxes with a set answer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/core/shell.h"

namespace service::testing {

// Each override stores its arguments in the matching public vector and returns success, so a test
// can run the code under test and then read what it asked of the shell.
class FakeShell : public platform::Shell {
 public:
  struct Box {
    std::string text, caption;
    uint32_t type;
  };
  platform::Status AddNotification(const platform::BubbleNotification& bubble) override {
    added.push_back(bubble);
    return platform::Status::Ok();
  }
  platform::Status RemoveNotification(std::string_view class_id, uint32_t id) override {
    removed.emplace_back(std::string(class_id), id);
    return platform::Status::Ok();
  }
  // Records the box and returns `answer`, so a test sets `answer` before the code under test asks
  // its question.
  int MessageBox(platform::Hwnd, std::string_view text, std::string_view caption,
                 uint32_t type) override {
    boxes.push_back({std::string(text), std::string(caption), type});
    return answer;
  }
  platform::Status Execute(std::string_view file, std::string_view parameters, int) override {
    executed.emplace_back(std::string(file), std::string(parameters));
    return platform::Status::Ok();
  }

  // IDNO by default, so a yes/no question is declined unless a test sets another answer.
  int answer = platform::IDNO;
  std::vector<platform::BubbleNotification> added;
  std::vector<std::pair<std::string, uint32_t>> removed;
  std::vector<Box> boxes;
  std::vector<std::pair<std::string, std::string>> executed;
};

}  // namespace service::testing
