// The configuration manager's provisioning processor, as far as the device has one: queries of
// the GPRS connection entries' settings, answered from the device profile.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/linux/network/connection_settings.h"

namespace platform::linux_backend {

// One element of a provisioning document; text between elements carries nothing and is dropped.
struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // values with entities decoded
  std::vector<XmlElement> children;

  // The value of an attribute; nullptr when absent.
  const std::string* Attribute(std::string_view attribute) const;
};

// Parses a document of elements and attributes (declarations, comments and text are skipped).
// InvalidArgument, naming the problem, for anything malformed.
Result<XmlElement> ParseXmlDocument(std::string_view xml);
// "&", "<", ">", """ and "'" as entities, for an attribute value.
std::string EscapeXmlAttribute(std::string_view text);

// Answers a query document: its structure comes back with every parm-query of an entry below
// "CM_GPRSEntries" replaced by the parm with its value ("GPRSInfoAccessPointName" below
// "DevSpecificCellular": the entry's access point name). A parm the entry has no value for is
// left out, so an entry without access point answers without one.
// NotFound for an entry the device does not have or a configuration type other than
// "CM_GPRSEntries"; InvalidArgument for a document that is not a query.
Result<std::string> AnswerProvisioningQuery(std::string_view xml,
                                            const ConnectionSettings& settings);

}  // namespace platform::linux_backend
