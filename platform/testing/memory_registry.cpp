/*
 * Keeps each of three roots as a tree of Nodes owned through unique_ptr, all guarded by one mutex.
 * Lookups walk the split path child by child with case-insensitive matching. Find serves every
 * call that needs an existing key, while CreateKey and DeleteKey walk the tree themselves to add
 * missing levels or to reach the parent. Each call that changes the tree bumps stamp_ and calls
 * that change nothing leave it alone, so ChangeStamp reveals any change. Flush only checks that
 * the key exists and counts the success.
 */
#include "platform/testing/memory_registry.h"

#include <algorithm>

#include "platform/core/text.h"

namespace platform::testing {

// One key: its name as first spelled, and its subkeys and values in the order they were added.
// Each lookup scans its list linearly.
struct MemoryRegistry::Node {
  std::string name;
  std::vector<std::unique_ptr<Node>> children;  // creation order
  std::vector<RegValue> values;                 // creation order

  Node* Child(std::string_view n) {
    for (auto& c : children) {
      if (EqualsIgnoreCase(c->name, n)) return c.get();
    }
    return nullptr;
  }
  RegValue* Value(std::string_view n) {
    for (auto& v : values) {
      if (EqualsIgnoreCase(v.name, n)) return &v;
    }
    return nullptr;
  }
};

namespace {

Status KeyNotFound(RegRoot root, std::string_view path) {
  return Status::NotFound("registry key " + RegKeyDisplayName(root, path) + " not found");
}

Status ValueNotFound(RegRoot root, std::string_view path, std::string_view name) {
  return Status::NotFound("registry value \"" + std::string(name) + "\" not found in " +
                          RegKeyDisplayName(root, path));
}

}  // namespace

MemoryRegistry::MemoryRegistry() {
  // Each root is an unnamed, empty node, and roots_ is indexed by the RegRoot value cast to int.
  for (auto& r : roots_) r = std::make_unique<Node>();
}

MemoryRegistry::~MemoryRegistry() = default;

Result<MemoryRegistry::Node*> MemoryRegistry::Find(RegRoot root, std::string_view path) {
  // If SplitRegPath yields no parts, the loop does not run and the root node itself is the result.
  Result<std::vector<std::string>> parts = SplitRegPath(path);
  if (!parts.ok()) return parts.status();
  Node* node = roots_[static_cast<int>(root)].get();
  for (const std::string& p : *parts) {
    node = node->Child(p);
    if (node == nullptr) return KeyNotFound(root, path);
  }
  return node;
}

Result<bool> MemoryRegistry::CreateKey(RegRoot root, std::string_view path) {
  Result<std::vector<std::string>> parts = SplitRegPath(path);
  if (!parts.ok()) return parts.status();
  std::lock_guard lock(mu_);
  Node* node = roots_[static_cast<int>(root)].get();
  bool created = false;
  // Missing levels are created along the way, so creating A\B\C on an empty root also creates A
  // and A\B. The result is true if any level was new.
  for (const std::string& p : *parts) {
    Node* child = node->Child(p);
    if (child == nullptr) {
      node->children.push_back(std::make_unique<Node>());
      child = node->children.back().get();
      child->name = p;
      created = true;
    }
    node = child;
  }
  if (created) ++stamp_;
  return created;
}

Status MemoryRegistry::OpenKey(RegRoot root, std::string_view path) {
  std::lock_guard lock(mu_);
  return Find(root, path).status();
}

Result<RegValue> MemoryRegistry::GetValue(RegRoot root, std::string_view path,
                                          std::string_view name) {
  std::lock_guard lock(mu_);
  Result<Node*> node = Find(root, path);
  if (!node.ok()) return node.status();
  RegValue* v = (*node)->Value(name);
  if (v == nullptr) return ValueNotFound(root, path, name);
  return *v;
}

Status MemoryRegistry::SetValue(RegRoot root, std::string_view path, const RegValue& value) {
  // A single value goes through SetValues as a one-element span, so the same name check and stamp
  // rule apply.
  return SetValues(root, path, std::span<const RegValue>(&value, 1));
}

Status MemoryRegistry::SetValues(RegRoot root, std::string_view path,
                                 std::span<const RegValue> values) {
  // All names are checked before the lock is taken and before anything is stored, so one bad name
  // rejects the whole batch and nothing is written.
  for (const RegValue& value : values) {
    if (Status s = CheckRegValueName(value.name); !s.ok()) return s;
  }
  std::lock_guard lock(mu_);
  Result<Node*> node = Find(root, path);
  if (!node.ok()) return node.status();
  bool changed = false;
  for (const RegValue& value : values) {
    RegValue* v = (*node)->Value(value.name);
    if (v == nullptr) {
      (*node)->values.push_back(value);
    } else if (v->type != value.type || v->dword != value.dword || v->text != value.text) {
      // A changed value replaces the stored one but keeps the stored spelling, so setting "Mode"
      // over "MODE" leaves the name "MODE".
      std::string first_spelling = std::move(v->name);
      *v = value;
      v->name = std::move(first_spelling);
    } else {
      continue;  // stored as it is
    }
    changed = true;
  }
  // stamp_ rises once per batch however many values changed, and not at all if every value was
  // already stored unchanged.
  if (changed) ++stamp_;
  return Status::Ok();
}

Status MemoryRegistry::DeleteValue(RegRoot root, std::string_view path, std::string_view name) {
  std::lock_guard lock(mu_);
  Result<Node*> node = Find(root, path);
  if (!node.ok()) return node.status();
  auto& values = (*node)->values;
  // Matching ignores case, just as in Node::Value.
  auto it = std::find_if(values.begin(), values.end(),
                         [&](const RegValue& v) { return EqualsIgnoreCase(v.name, name); });
  if (it == values.end()) return ValueNotFound(root, path, name);
  values.erase(it);
  ++stamp_;
  return Status::Ok();
}

Status MemoryRegistry::DeleteKey(RegRoot root, std::string_view path) {
  Result<std::vector<std::string>> parts = SplitRegPath(path);
  if (!parts.ok()) return parts.status();
  // An empty path names the root itself, which has no parent to erase it from.
  if (parts->empty()) return Status::InvalidArgument("a registry root cannot be deleted");
  std::lock_guard lock(mu_);
  Node* parent = roots_[static_cast<int>(root)].get();
  // Walks only to the parent of the last part, because erasing needs the parent's children list.
  for (size_t i = 0; i + 1 < parts->size(); ++i) {
    parent = parent->Child((*parts)[i]);
    if (parent == nullptr) return KeyNotFound(root, path);
  }
  auto& children = parent->children;
  auto it = std::find_if(children.begin(), children.end(), [&](const std::unique_ptr<Node>& c) {
    return EqualsIgnoreCase(c->name, parts->back());
  });
  if (it == children.end()) return KeyNotFound(root, path);
  // Erasing the unique_ptr frees the whole subtree with its values.
  children.erase(it);
  ++stamp_;
  return Status::Ok();
}

Result<std::vector<RegValue>> MemoryRegistry::ListValues(RegRoot root, std::string_view path) {
  std::lock_guard lock(mu_);
  Result<Node*> node = Find(root, path);
  if (!node.ok()) return node.status();
  // Returns a copy, so the list stays valid after the lock is released.
  return (*node)->values;
}

Result<std::vector<std::string>> MemoryRegistry::ListSubkeys(RegRoot root,
                                                             std::string_view path) {
  std::lock_guard lock(mu_);
  Result<Node*> node = Find(root, path);
  if (!node.ok()) return node.status();
  std::vector<std::string> names;
  for (auto& c : (*node)->children) names.push_back(c->name);
  return names;
}

Status MemoryRegistry::Flush(RegRoot root, std::string_view path) {
  std::lock_guard lock(mu_);
  Status s = Find(root, path).status();
  // Only a flush of an existing key counts.
  if (s.ok()) ++flush_count_;
  return s;
}

}  // namespace platform::testing
