/*
 * Export tables are stored under a key made by FoldCase with a leading "\windows\" removed, so
 * different spellings of one library share an entry. Load returns a FakeLibrary that holds the
 * shared State and the table as it was at load time. The FakeLibrary's destructor lowers the
 * loaded count, while loads only grows. Because each library keeps both the State and its table
 * alive, a later Add or Remove does not change libraries already loaded, and loaded libraries may
 * outlive the FakeLibraries that made them.
 */
#include "platform/testing/fake_libraries.h"

#include "platform/core/text.h"

namespace platform::testing {

struct FakeLibraries::State {
  mutable std::mutex mu;
  std::map<std::string, std::shared_ptr<const Exports>> libraries;
  // loads counts every successful Load; loaded counts those whose FakeLibrary has not been
  // destroyed yet.
  std::map<std::string, int> loads;
  std::map<std::string, int> loaded;
};

namespace {

std::string Key(std::string_view name) {
  std::string key = FoldCase(name);
  // The 9 characters are exactly the "\windows\" prefix, so a folded path with that prefix and the
  // folded bare name end up with the same key.
  if (key.rfind("\\windows\\", 0) == 0) key = key.substr(9);
  return key;
}

class FakeLibrary : public Library {
 public:
  FakeLibrary(std::shared_ptr<FakeLibraries::State> state, std::string key, std::string name,
              std::shared_ptr<const FakeLibraries::Exports> exports)
      : state_(std::move(state)), key_(std::move(key)), name_(std::move(name)),
        exports_(std::move(exports)) {}
  ~FakeLibrary() override {
    std::lock_guard lock(state_->mu);
    --state_->loaded[key_];
  }
  const std::string& name() const override { return name_; }
  void* Find(std::string_view export_name) override {
    auto it = exports_->by_name.find(std::string(export_name));
    return it == exports_->by_name.end() ? nullptr : it->second;
  }
  void* FindOrdinal(uint16_t ordinal) override {
    auto it = exports_->by_ordinal.find(ordinal);
    return it == exports_->by_ordinal.end() ? nullptr : it->second;
  }

 private:
  std::shared_ptr<FakeLibraries::State> state_;
  std::string key_;
  std::string name_;
  std::shared_ptr<const FakeLibraries::Exports> exports_;
};

}  // namespace

FakeLibraries::FakeLibraries() : state_(std::make_shared<State>()) {}
FakeLibraries::~FakeLibraries() = default;

void FakeLibraries::Add(std::string_view name, Exports exports) {
  std::lock_guard lock(state_->mu);
  state_->libraries[Key(name)] = std::make_shared<const Exports>(std::move(exports));
}

void FakeLibraries::Remove(std::string_view name) {
  std::lock_guard lock(state_->mu);
  state_->libraries.erase(Key(name));
}

Result<std::unique_ptr<Library>> FakeLibraries::Load(std::string_view name) {
  std::string key = Key(name);
  std::lock_guard lock(state_->mu);
  auto it = state_->libraries.find(key);
  if (it == state_->libraries.end()) {
    // A failed load changes neither count.
    return Status::NotFound("library " + std::string(name) + " not found");
  }
  ++state_->loads[key];
  ++state_->loaded[key];
  // name() reports the name as the caller passed it, not the key, while the counts are kept per
  // key.
  return std::unique_ptr<Library>(
      std::make_unique<FakeLibrary>(state_, key, std::string(name), it->second));
}

int FakeLibraries::loads(std::string_view name) const {
  std::lock_guard lock(state_->mu);
  auto it = state_->loads.find(Key(name));
  return it == state_->loads.end() ? 0 : it->second;
}

int FakeLibraries::loaded(std::string_view name) const {
  std::lock_guard lock(state_->mu);
  auto it = state_->loaded.find(Key(name));
  return it == state_->loaded.end() ? 0 : it->second;
}

}  // namespace platform::testing
