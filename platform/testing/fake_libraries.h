// Libraries for tests: each "library" is a table of exports the test provides; loads and frees
// are counted, so a test can see that a library was released after use.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/library.h"

namespace platform::testing {

class FakeLibraries : public Libraries {
 public:
  struct Exports {
    std::map<std::string, void*> by_name;
    std::map<uint16_t, void*> by_ordinal;
  };

  FakeLibraries();
  ~FakeLibraries() override;

  // Makes `name` loadable (a phone path or a bare name, compared without letter case and
  // without a "\Windows\" in front). Replaces an earlier table of that name.
  void Add(std::string_view name, Exports exports);
  void Remove(std::string_view name);

  Result<std::unique_ptr<Library>> Load(std::string_view name) override;

  int loads(std::string_view name) const;   // successful loads so far
  int loaded(std::string_view name) const;  // loads not yet freed

  struct State;  // shared with the libraries it hands out

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform::testing
