// Shared libraries of the device: load one by phone path or by name, look up its exports by
// name or by ordinal, free it. Platform libraries such as "coredll.dll" are tables of
// functions the platform itself provides.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace platform {

// An export that a library offers by ordinal is the ELF symbol "tb_ordinal_<n>" (decimal),
// exported with C linkage. Define one with TB_EXPORT_ORDINAL below.
std::string OrdinalSymbolName(uint16_t ordinal);

// A loaded library; destroying it frees it (the library stays mapped while another load of
// the same file is alive). Any thread.
class Library {
 public:
  Library() = default;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  virtual ~Library() = default;

  // The name or phone path it was loaded by.
  virtual const std::string& name() const = 0;
  // Address of the export, or nullptr when the library has none of that name / ordinal.
  virtual void* Find(std::string_view export_name) = 0;
  virtual void* FindOrdinal(uint16_t ordinal) = 0;

  // Typed lookups: Fn is a function type, e.g. Find<uint32_t(uint32_t)>("Call").
  template <typename Fn>
  Fn* FindAs(std::string_view export_name) {
    return reinterpret_cast<Fn*>(Find(export_name));
  }
  template <typename Fn>
  Fn* FindOrdinalAs(uint16_t ordinal) {
    return reinterpret_cast<Fn*>(FindOrdinal(ordinal));
  }
};

// Loads libraries. Thread-safe.
class Libraries {
 public:
  Libraries() = default;
  Libraries(const Libraries&) = delete;
  Libraries& operator=(const Libraries&) = delete;
  virtual ~Libraries() = default;

  // `name` is a phone path ("\Program Files\Tools\CeSetup.dll") or a bare file name
  // ("iPAQUtil.dll", looked for in "\Windows\"); ".dll" is added to a name without an
  // extension. Names of platform libraries (any letter case, with or without "\Windows\")
  // load the platform's table. NotFound when the file does not exist; InvalidArgument when it
  // is not a library that can be loaded.
  virtual Result<std::unique_ptr<Library>> Load(std::string_view name) = 0;
};

}  // namespace platform

// Marks a function of a shared library as exported (libraries are built with hidden
// visibility; only these entry points are seen from outside).
#define TB_EXPORT extern "C" __attribute__((visibility("default")))
// Exports an already defined `extern "C"` function `fn` also under ordinal `n`, e.g.
//   TB_EXPORT HWND InitializeCustomItem(...) { ... }
//   TB_EXPORT_ORDINAL(240, InitializeCustomItem)
#define TB_EXPORT_ORDINAL(n, fn) \
  TB_EXPORT decltype(fn) tb_ordinal_##n __attribute__((alias(#fn)));
