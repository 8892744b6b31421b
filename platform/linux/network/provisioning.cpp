/*
 * Answers a WAP provisioning parm-query document from the connection settings. A small
 * recursive-descent Parser turns the text into an XmlElement tree, skipping declarations, comments
 * and text content, decoding the five predefined entities in attribute values and bounding nesting
 * at kMaxDepth. AnswerProvisioningQuery requires the document element as root and CM_GPRSEntries
 * characteristics below it, looks up each entry characteristic by its type, and echoes the query's
 * elements, while AnswerEntryPart turns a recognized parm-query into a parm carrying the entry's
 * access point. Any other parm-query is left out of the answer.
 */
#include "platform/linux/network/provisioning.h"

#include <cctype>

#include "platform/core/markup.h"

namespace platform::linux_backend {

namespace {

constexpr std::string_view kDocument = "wap-provisioningdoc";
constexpr std::string_view kCharacteristic = "characteristic";
constexpr std::string_view kParmQuery = "parm-query";
constexpr std::string_view kGprsEntries = "CM_GPRSEntries";
constexpr std::string_view kCellular = "DevSpecificCellular";
constexpr std::string_view kAccessPointParm = "GPRSInfoAccessPointName";
// Nesting deeper than any real document; stops a hostile one from exhausting the stack.
constexpr int kMaxDepth = 64;

class Parser {
 public:
  explicit Parser(std::string_view xml) : xml_(xml) {}

  // Blanks, declarations and comments may surround the root; any other text after it fails.
  Result<XmlElement> Document() {
    if (Status s = SkipMisc(); !s.ok()) return s;
    if (!Peek('<')) return Fail("no root element");
    Result<XmlElement> root = Element(0);
    if (!root.ok()) return root;
    if (Status s = SkipMisc(); !s.ok()) return s;
    if (pos_ != xml_.size()) return Fail("text after the root element");
    return root;
  }

 private:
  // The offset is pos_ at the moment of failure, so it points where parsing stopped.
  Status Fail(const std::string& what) const {
    return Status::InvalidArgument("provisioning document: " + what + " at offset " +
                                   std::to_string(pos_));
  }
  bool Peek(char c) const { return pos_ < xml_.size() && xml_[pos_] == c; }
  // substr at a pos_ equal to the size yields an empty view, so this is false at the end of input.
  bool StartsWith(std::string_view s) const { return xml_.substr(pos_).starts_with(s); }
  void SkipBlanks() {
    while (pos_ < xml_.size() && std::isspace(static_cast<unsigned char>(xml_[pos_]))) ++pos_;
  }
  // Blanks, declarations and comments between elements.
  Status SkipMisc() {
    // Loops so a run of blanks, declarations and comments is skipped in any order; it stops at the
    // first other character without consuming it.
    for (;;) {
      SkipBlanks();
      std::string_view end;
      if (StartsWith("<?")) {
        end = "?>";
      } else if (StartsWith("<!--")) {
        end = "-->";
      } else {
        return Status::Ok();
      }
      // The first closing marker after pos_ ends the construct; without one the whole document
      // fails.
      size_t at = xml_.find(end, pos_);
      if (at == std::string_view::npos) return Fail("unterminated declaration or comment");
      pos_ = at + end.size();
    }
  }
  // Stops at whitespace and markup characters and may return an empty name when the first
  // character is one of them; callers treat that as an error.
  std::string Name() {
    size_t start = pos_;
    while (pos_ < xml_.size()) {
      char c = xml_[pos_];
      if (std::isspace(static_cast<unsigned char>(c)) || c == '>' || c == '/' || c == '=' ||
          c == '<' || c == '"' || c == '\'') {
        break;
      }
      ++pos_;
    }
    return std::string(xml_.substr(start, pos_ - start));
  }
  // Only the five predefined entities are known, so "a&amp;b" becomes "a&b" while a numeric
  // reference fails as unknown.
  Result<std::string> Decode(std::string_view raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        out += raw[i];
        continue;
      }
      size_t semi = raw.find(';', i);
      if (semi == std::string_view::npos) return Fail("unterminated entity");
      std::string_view entity = raw.substr(i + 1, semi - i - 1);
      if (entity == "amp") {
        out += '&';
      } else if (entity == "lt") {
        out += '<';
      } else if (entity == "gt") {
        out += '>';
      } else if (entity == "quot") {
        out += '"';
      } else if (entity == "apos") {
        out += '\'';
      } else {
        return Fail("unknown entity &" + std::string(entity) + ";");
      }
      // i moves to the ';', and the loop's ++i steps past it.
      i = semi;
    }
    return out;
  }
  // Entered with pos_ on '<'; returns with pos_ just past the end tag or the "/>".
  Result<XmlElement> Element(int depth) {
    // The root is depth 0, so elements down to depth 64 (65 levels) parse and a 66th level fails.
    if (depth > kMaxDepth) return Fail("elements nested too deeply");
    ++pos_;  // '<'
    XmlElement element;
    element.name = Name();
    if (element.name.empty()) return Fail("an element without a name");
    for (;;) {
      SkipBlanks();
      if (StartsWith("/>")) {
        pos_ += 2;
        return element;
      }
      if (Peek('>')) {
        ++pos_;
        break;
      }
      std::string attribute = Name();
      if (attribute.empty()) return Fail("a malformed attribute in <" + element.name + ">");
      SkipBlanks();
      if (!Peek('=')) return Fail("attribute " + attribute + " without a value");
      ++pos_;
      SkipBlanks();
      // Either quote works; the value runs to the next quote of the same kind, so a double-quoted
      // value may contain ' characters.
      if (!Peek('"') && !Peek('\'')) return Fail("attribute " + attribute + " not quoted");
      char quote = xml_[pos_++];
      size_t end = xml_.find(quote, pos_);
      if (end == std::string_view::npos) return Fail("unterminated attribute " + attribute);
      // Entities are decoded only in attribute values; text content is skipped without decoding.
      Result<std::string> value = Decode(xml_.substr(pos_, end - pos_));
      if (!value.ok()) return value.status();
      pos_ = end + 1;
      element.attributes.emplace_back(std::move(attribute), std::move(value).value());
    }
    // Content: children, text (dropped), comments, up to the end tag.
    for (;;) {
      if (Status s = SkipMisc(); !s.ok()) return s;
      // Input that ends before the end tag leaves the element unclosed.
      if (pos_ >= xml_.size()) return Fail("<" + element.name + "> is not closed");
      if (StartsWith("</")) {
        pos_ += 2;
        std::string closing = Name();
        SkipBlanks();
        // The end-tag name must match exactly, case included; blanks before '>' are allowed.
        if (closing != element.name || !Peek('>')) {
          return Fail("<" + element.name + "> closed by </" + closing + ">");
        }
        ++pos_;
        return element;
      }
      if (Peek('<')) {
        Result<XmlElement> child = Element(depth + 1);
        if (!child.ok()) return child;
        element.children.push_back(std::move(child).value());
        continue;
      }
      // Text is skipped up to the next '<'; at the end of input pos_ goes to the size and the next
      // pass reports the element unclosed.
      size_t next = xml_.find('<', pos_);
      pos_ = next == std::string_view::npos ? xml_.size() : next;
    }
  }

  std::string_view xml_;
  size_t pos_ = 0;
};

// An empty type accepts any characteristic that has a type attribute, so after such a check
// Attribute("type") is non-null.
bool IsCharacteristic(const XmlElement& e, std::string_view type) {
  const std::string* t = e.Attribute("type");
  return e.name == kCharacteristic && t != nullptr && (type.empty() || *t == type);
}

// Values are escaped again, since Decode unescaped them; attribute order is kept.
void Open(std::string& out, const XmlElement& e) {
  out += "<" + e.name;
  for (const auto& [name, value] : e.attributes)
    out += " " + name + "=\"" + EscapeXmlAttribute(value) + "\"";
  out += ">";
}

void Close(std::string& out, const XmlElement& e) { out += "</" + e.name + ">"; }

// The answer for the part of the query below one entry; `group` is the characteristic type the
// element sits in ("DevSpecificCellular", ...).
void AnswerEntryPart(const XmlElement& e, const ConnectionEntry& entry, std::string_view group,
                     std::string& out) {
  // The children of a parm-query are never visited, and an unrecognized one writes nothing.
  if (e.name == kParmQuery) {
    const std::string* parm = e.Attribute("name");
    if (parm != nullptr && *parm == kAccessPointParm && group == kCellular && entry.access_point) {
      out += "<parm name=\"" + std::string(kAccessPointParm) + "\" value=\"" +
             EscapeXmlAttribute(*entry.access_point) + "\"/>";
    }
    return;
  }
  Open(out, e);
  const std::string* type = e.Attribute("type");
  // A nested characteristic sets the group for its children, while any other element passes the
  // enclosing group on; under characteristic type="DevSpecificCellular", a GPRSInfoAccessPointName
  // parm-query sees that group.
  std::string_view inner = IsCharacteristic(e, "") && type != nullptr ? *type : group;
  for (const XmlElement& child : e.children) AnswerEntryPart(child, entry, inner, out);
  Close(out, e);
}

}  // namespace

// The first attribute of that name wins, compared case-sensitively.
const std::string* XmlElement::Attribute(std::string_view attribute) const {
  for (const auto& [name, value] : attributes) {
    if (name == attribute) return &value;
  }
  return nullptr;
}

Result<XmlElement> ParseXmlDocument(std::string_view xml) { return Parser(xml).Document(); }

std::string EscapeXmlAttribute(std::string_view text) { return EscapeMarkup(text, true); }

Result<std::string> AnswerProvisioningQuery(std::string_view xml,
                                            const ConnectionSettings& settings) {
  Result<XmlElement> doc = ParseXmlDocument(xml);
  if (!doc.ok()) return doc.status();
  if (doc->name != kDocument) {
    return Status::InvalidArgument("provisioning document: the root is <" + doc->name + ">");
  }
  std::string out;
  // The root is echoed with its attributes; a document without services answers with just the
  // empty root element.
  Open(out, *doc);
  for (const XmlElement& service : doc->children) {
    if (!IsCharacteristic(service, "")) {
      return Status::InvalidArgument("provisioning document: <" + service.name +
                                     "> where a characteristic belongs");
    }
    // Any other service type ends the whole call with NotFound, and the partial answer is dropped.
    if (!IsCharacteristic(service, kGprsEntries)) {
      return Status::NotFound("no configuration service " + *service.Attribute("type"));
    }
    Open(out, service);
    for (const XmlElement& entry_query : service.children) {
      if (!IsCharacteristic(entry_query, "")) {
        return Status::InvalidArgument("provisioning document: <" + entry_query.name +
                                       "> where an entry belongs");
      }
      // The type attribute exists here because IsCharacteristic checked it; it names the
      // connection entry that the query is answered for.
      const ConnectionEntry* entry = settings.Find(*entry_query.Attribute("type"));
      if (entry == nullptr) {
        return Status::NotFound("no connection entry " + *entry_query.Attribute("type"));
      }
      AnswerEntryPart(entry_query, *entry, "", out);
    }
    Close(out, service);
  }
  Close(out, *doc);
  return out;
}

}  // namespace platform::linux_backend
