// Named mutexes for tests, in memory: one name is one mutex within the test process, it exists
// while a handle is open, and a test can make another "process" hold it or abandon it.
#pragma once

#include <memory>
#include <string>

#include "platform/core/named_mutex.h"

namespace platform::testing {

class FakeNamedMutexes : public NamedMutexes {
 public:
  FakeNamedMutexes();
  ~FakeNamedMutexes() override;

  Result<std::unique_ptr<NamedMutex>> Create(std::string_view name,
                                             bool initially_owned) override;
  Result<std::unique_ptr<NamedMutex>> Open(std::string_view name) override;

  // Another process opens (and, with `owned`, holds) the mutex; it exists from now on.
  void HoldElsewhere(std::string_view name, bool owned);
  // That other process ends: its handle goes, and a mutex it owned is abandoned.
  void EndElsewhere(std::string_view name);
  bool Exists(std::string_view name) const;

  struct State;  // shared with the handles it hands out

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform::testing
