// The tariff catalogue update: the line rules, which entries are written, and the result codes
// over real HTTP against a server the test runs on loopback.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/options/http_catalogue_fetcher.h"
#include "common/settings.h"
#include "common/tariff.h"
#include "common/tariff_catalogue.h"
#include "platform/testing/memory_registry.h"
#include "tests/options/loopback_http_server.h"

namespace {

using common::CatalogueBodyReader;
using options_test::ClosingReply;
using options_test::LoopbackHttpServer;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Feeds the body in pieces of chunk bytes, the last possibly shorter, and collects each key/value
// pair the reader hands its callback; finish says whether Finish is called, as at the end of a
// complete transfer.
Pairs ReadPairs(const std::string& body, bool finish, size_t chunk) {
  Pairs pairs;
  CatalogueBodyReader reader([&](std::string_view k, std::string_view v) {
    pairs.emplace_back(std::string(k), std::string(v));
  });
  for (size_t i = 0; i < body.size(); i += chunk) reader.Feed(body.substr(i, chunk));
  if (finish) reader.Finish();
  return pairs;
}

TEST(CatalogueBodyReaderTest, SplitsLinesWhateverTheEndingsAndHowTheBytesArrive) {
  struct Case {
    std::string body;
    Pairs want;
  };
  const std::vector<Case> cases = {
      {"12\r\n0 1.5|a\r\n\r\n13\r\nx\r\n", {{"12", "0 1.5|a"}}},  // CR LF, empty key ends
      {"12\n0 1.5|a\n\n\n13\nx\n", {{"12", "0 1.5|a"}}},          // LF: the third LF is empty
      {"12\rv1\r13\rv2\r", {{"12", "v1"}, {"13", "v2"}}},         // CR alone
      {"12\n\nv1\n", {{"12", "v1"}}},  // one ending before a line is skipped
      {"12\nv1", {{"12", "v1"}}},      // the body ends the value line
      {"12\nv1\n13", {{"12", "v1"}}},  // a key line without its value
      {"", {}},
  };
  for (const Case& c : cases) {
    // With chunk 3, "12\r\n0 1.5|a" arrives as "12\r" then "\n0 ", so a CR and its LF split across
    // two Feed calls must still count as one line ending.
    for (const size_t chunk : {size_t{1}, size_t{3}, size_t{1000}}) {
      EXPECT_EQ(ReadPairs(c.body, true, chunk), c.want) << c.body << " chunk " << chunk;
    }
  }
  // A transfer that broke off does not use the line it was reading.
  EXPECT_EQ(ReadPairs("12\nv1\n13\nv2-cut", false, 4), (Pairs{{"12", "v1"}}));
}

TEST(CatalogueKeyTest, OneDecimalIntegerWithNothingAfterIt) {
  const std::vector<std::pair<std::string, std::optional<int32_t>>> cases = {
      {"12", 12},
      {"-3", -3},
      {" 7", 7},
      {"+5", 5},
      {"12a", std::nullopt},
      {"12 ", std::nullopt},
      {"", std::nullopt},
      {"a12", std::nullopt},
      {"99999999999", std::nullopt},
      {"-", std::nullopt},
  };
  // Leading space and a sign are accepted, but any trailing character is refused, and
  // "99999999999" does not fit int32_t so it gives no key rather than a wrapped one.
  for (const auto& [line, want] : cases) EXPECT_EQ(common::CatalogueKeyId(line), want) << line;
}

class CatalogueUpdateTest : public ::testing::Test {
 protected:
  // Stores the server path setting and two entries, 5 and 12, so each test can check that
  // unrelated entries survive and that 12 is overwritten only by a valid new one.
  void SetUp() override {
    SetText(std::string(common::kProductKeyPath), "updatetariffsurl", "/tariffs.txt");
    SetText(Catalogue(), "5", "0 1 2 3 0 0 0 1|Kept");
    SetText(Catalogue(), "12", "0 9 9 9 0 0 0 1|Old");
  }
  static std::string Catalogue() { return std::string(common::kTariffCatalogueKeyPath); }
  void SetText(const std::string& path, const std::string& name, const std::string& text) {
    ASSERT_TRUE(registry_.CreateKey(platform::RegRoot::kLocalMachine, path).ok());
    ASSERT_TRUE(
        registry_
            .SetValue(platform::RegRoot::kLocalMachine, path, platform::RegValue::Text(name, text))
            .ok());
  }
  std::map<std::string, std::string> CatalogueValues() {
    std::map<std::string, std::string> out;
    auto values = registry_.ListValues(platform::RegRoot::kLocalMachine, Catalogue());
    if (values.ok()) {
      for (const auto& v : *values) out[v.name] = v.text;
    }
    return out;
  }
  int Update(const std::string& server) {
    return common::UpdateTariffCatalogue(registry_, server, fetcher_);
  }

  platform::testing::MemoryRegistry registry_;
  // These time-outs bound the silent-server case, which must end in kCatalogueExchangeError rather
  // than hang.
  options::HttpCatalogueFetcher fetcher_{options::HttpTimeouts{2, 1, 10}};
};

TEST_F(CatalogueUpdateTest, WritesEveryValidEntryAndDeletesNothing) {
  const std::string basic = "0 1.5 10 19.9 0 0 0 2|Basic";
  struct Case {
    std::string name;
    std::string body;
    std::map<std::string, std::string> changed;  // over the two entries set up
  };
  const std::vector<Case> cases = {
      {"the catalogue's own example", "12\r\n" + basic + "\r\n\r\n", {{"12", basic}}},
      {"a key with letters is skipped, a negative one stored",
       "12a\r\n" + basic + "\r\n-3\r\n0 1 1 1 0 0 0 1|Neg\r\n",
       {{"-3", "0 1 1 1 0 0 0 1|Neg"}}},
      {"seven numbers are skipped", "7\r\n0 1.5 10 19.9 0 0 0|Short\r\n", {}},
      {"the server closes after the first key line", "12\r\n", {}},
      {"a key with a sign is stored under its plain number",
       "+7\r\n" + basic + "\r\n",
       {{"7", basic}}},
      {"bytes are characters of the same code",
       "8\n0 1 2 3 0 0 0 1|Caf\xe9\n",
       {{"8", "0 1 2 3 0 0 0 1|Caf\xc3\xa9"}}},
      {"nothing valid changes nothing", "<html>\n<body>not found</body>\n", {}},
  };
  for (const Case& c : cases) {
    (void)registry_.DeleteKey(platform::RegRoot::kLocalMachine, Catalogue());
    SetUp();  // the two entries as they were
    // ClosingReply sends no length, so the body ends where the server closes.
    LoopbackHttpServer server(LoopbackHttpServer::Mode::kAnswer, ClosingReply(c.body));
    EXPECT_EQ(Update(server.server()), common::kCatalogueOk) << c.name;
    std::map<std::string, std::string> want = {{"5", "0 1 2 3 0 0 0 1|Kept"},
                                               {"12", "0 9 9 9 0 0 0 1|Old"}};
    // The wanted catalogue is the two set-up entries overlaid with the case's changes; the "+7"
    // case, for example, wants 5, 7 and 12, with 7 new.
    for (const auto& [k, v] : c.changed) want[k] = v;
    EXPECT_EQ(CatalogueValues(), want) << c.name;
    // The "updatetariffsurl" setting becomes the request path, and each update sends exactly one
    // request.
    EXPECT_EQ(server.request_lines(), std::vector<std::string>{"GET /tariffs.txt HTTP/1.1"});
  }
}

TEST_F(CatalogueUpdateTest, ABodyShorterThanItsAnnouncedLengthEndsWhereTheServerClosed) {
  const std::string body = "12\r\n0 1.5 10 19.9 0 0 0 2|Basic\r\n13\r\n";
  // The header announces 500 bytes but fewer follow before the server closes; the update still
  // returns kCatalogueOk and keeps entry 12 from the complete lines, while the trailing "13" has
  // no value.
  LoopbackHttpServer server(LoopbackHttpServer::Mode::kAnswer,
                            "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + body);
  EXPECT_EQ(Update(server.server()), common::kCatalogueOk);
  EXPECT_EQ(CatalogueValues()["12"], "0 1.5 10 19.9 0 0 0 2|Basic");
}

TEST_F(CatalogueUpdateTest, FailuresGiveTheirCodeAndLeaveTheCatalogueAsItWas) {
  LoopbackHttpServer not_found(LoopbackHttpServer::Mode::kAnswer,
                               ClosingReply("12\n0 1.5 10 19.9 0 0 0 2|Basic\n", "404 Not Found"));
  LoopbackHttpServer silent(LoopbackHttpServer::Mode::kNeverAnswer, "");
  // An empty server, a port nobody listens on and an unparsable host give kCatalogueNoConnection;
  // a 404 and a server that never answers give kCatalogueExchangeError, and the catalogue is
  // unchanged in each, even though the 404 body holds a valid entry.
  const std::vector<std::pair<std::string, int>> cases = {
      {"", common::kCatalogueNoConnection},
      {LoopbackHttpServer::DownServer(), common::kCatalogueNoConnection},
      {"bad host/name", common::kCatalogueNoConnection},
      {not_found.server(), common::kCatalogueExchangeError},
      {silent.server(), common::kCatalogueExchangeError},  // the stall time-out
  };
  const auto before = CatalogueValues();
  for (const auto& [server, code] : cases) {
    EXPECT_EQ(Update(server), code) << server;
    EXPECT_EQ(CatalogueValues(), before) << server;
  }
}

}  // namespace
