// The configuration manager's provisioning query, as any program may pass it: the document
// parser refuses what is malformed with a reason and takes what it accepts whole (written out
// again, the same tree reads back); an answered query is itself a well-formed document.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/linux/network/provisioning.h"

namespace {

using platform::linux_backend::XmlElement;

void Write(const XmlElement& e, std::string& out) {
  out += "<" + e.name;
  for (const auto& [name, value] : e.attributes) {
    out += " " + name + "=\"" + platform::linux_backend::EscapeXmlAttribute(value) + "\"";
  }
  if (e.children.empty()) {
    out += "/>";
    return;
  }
  out += ">";
  for (const XmlElement& child : e.children) Write(child, out);
  out += "</" + e.name + ">";
}

bool Same(const XmlElement& a, const XmlElement& b) {
  if (a.name != b.name || a.attributes != b.attributes || a.children.size() != b.children.size()) {
    return false;
  }
  for (size_t i = 0; i < a.children.size(); ++i) {
    if (!Same(a.children[i], b.children[i])) return false;
  }
  return true;
}

const platform::linux_backend::ConnectionSettings& Settings() {
  static const platform::linux_backend::ConnectionSettings settings = [] {
    platform::linux_backend::ConnectionSettings s;
    s.entries.push_back({.name = "GPRS", .access_point = "internet.example"});
    s.entries.push_back({.name = "Work GPRS", .access_point = "a&b<c>\"d'"});
    s.entries.push_back(
        {.name = "Office", .kind = platform::linux_backend::ConnectionKind::kModem});
    return s;
  }();
  return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view xml(reinterpret_cast<const char*>(data), size);
  auto doc = platform::linux_backend::ParseXmlDocument(xml);
  if (!doc.ok()) {
    FUZZ_CHECK(doc.code() == platform::ErrorCode::kInvalidArgument);
    FUZZ_CHECK(!doc.status().message().empty());
  } else {
    std::string written;
    Write(*doc, written);
    auto again = platform::linux_backend::ParseXmlDocument(written);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(Same(*doc, *again));
  }

  auto answer = platform::linux_backend::AnswerProvisioningQuery(xml, Settings());
  if (answer.ok()) {
    FUZZ_CHECK(doc.ok());
    FUZZ_CHECK(platform::linux_backend::ParseXmlDocument(*answer).ok());
  }
  return 0;
}
