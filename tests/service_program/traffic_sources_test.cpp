// The start and stop sequences of the traffic sources and the driver registration, against
// scriptable devices: codes, order, and what happens when a layer is missing or refuses.
#include "service/traffic_sources.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/core/coredll.h"
#include "platform/core/device_router.h"
#include "platform/testing/fake_devices.h"
#include "platform/testing/fake_libraries.h"

namespace service {
namespace {

using namespace platform;
using platform::testing::FakeDevice;

// Codes received by the fake RasIOControl, in order; the fixture clears it for each test.
std::vector<uint32_t> g_ras_codes;
// Returns 0 for every code.
uint32_t RecordRas(coredll::Handle, uint32_t code, uint8_t*, uint32_t, uint8_t*, uint32_t*) {
  g_ras_codes.push_back(code);
  return 0;
}

class TrafficSourcesTest : public ::testing::Test {
 protected:
  // Three fake layers, of which only NDS0 counts as loaded by the platform. coredll.dll offers
  // RasIOControl.
  TrafficSourcesTest() {
    g_ras_codes.clear();
    Add("NDS0:", "ndis.dll", true);
    Add("CTE0:", "cxport.dll", false);
    Add("NLG0:", "netlog.dll", false);
    libraries_.Add("coredll.dll", {{{"RasIOControl", reinterpret_cast<void*>(&RecordRas)}}, {}});
  }
  // The router takes ownership of the device, so its shared state is kept by name to inspect
  // calls, opens and closes afterwards. Every code listed succeeds unless a test changes it.
  void Add(const char* name, const char* library, bool platform_loaded) {
    auto device = std::make_unique<FakeDevice>(library);
    auto state = device->state();
    state->loaded_by_platform = platform_loaded;
    for (uint32_t code : {1u, 2u, 9u, 10u, 1000u, 1001u, 0x17004Eu, 0x170052u}) {
      state->results[code] = true;
    }
    state_[name] = state;
    router_.AddDriver(name, std::move(device));
  }
  // The I/O control codes the named device received, in call order.
  std::vector<uint32_t> Codes(const char* name) {
    std::vector<uint32_t> codes;
    for (const auto& c : state_[name]->calls) codes.push_back(c.code);
    return codes;
  }

  DeviceRouter router_;
  std::map<std::string, std::shared_ptr<FakeDevice::State>> state_;
  platform::testing::FakeLibraries libraries_;
  // Declared after router_ and libraries_, so both exist when the sources are built with them.
  TrafficSources sources_{router_, libraries_};
};

// Starting sends each layer and RAS exactly its on code; stopping ends each with its off code.
// Every device is closed as often as opened, and coredll.dll is released.
TEST_F(TrafficSourcesTest, StartAndStopSendEachLayerItsCodeAndCloseEveryDevice) {
  sources_.StartSources();
  EXPECT_EQ(Codes("NDS0:"), std::vector<uint32_t>{kNdisLoggingOn});
  EXPECT_EQ(Codes("CTE0:"), std::vector<uint32_t>{kCteLoggingOn});
  EXPECT_EQ(Codes("NLG0:"), std::vector<uint32_t>{kNetlogOn});
  EXPECT_EQ(g_ras_codes, std::vector<uint32_t>{kRasLoggingOn});
  sources_.StopSources();
  EXPECT_EQ(Codes("NLG0:").back(), kNetlogOff);
  EXPECT_EQ(Codes("CTE0:").back(), kCteLoggingOff);
  EXPECT_EQ(Codes("NDS0:").back(), kNdisLoggingOff);
  EXPECT_EQ(g_ras_codes.back(), kRasLoggingOff);
  for (const auto& [name, state] : state_) EXPECT_EQ(state->opens, state->closes) << name;
  EXPECT_EQ(libraries_.loaded("coredll.dll"), 0);  // released after each call
}

// When the transport layer refuses its on code, the netlog driver receives nothing. The transport
// device stays open one time more than closed until StopSources closes it.
TEST_F(TrafficSourcesTest, TransportLayerRefusingItsCodeStaysOpenAndTheDriverIsNotStarted) {
  state_["CTE0:"]->results[kCteLoggingOn] = false;
  sources_.StartSources();
  EXPECT_TRUE(Codes("NLG0:").empty());
  EXPECT_EQ(state_["CTE0:"]->opens, state_["CTE0:"]->closes + 1);
  sources_.StopSources();
  EXPECT_EQ(state_["CTE0:"]->opens, state_["CTE0:"]->closes);
}

// An unopenable NDIS device and a missing coredll.dll are passed over; netlog still gets its on
// code and RAS gets nothing.
TEST_F(TrafficSourcesTest, MissingLayersAreSkipped) {
  state_["NDS0:"]->openable = false;
  libraries_.Remove("coredll.dll");
  sources_.StartSources();
  EXPECT_EQ(Codes("NLG0:"), std::vector<uint32_t>{kNetlogOn});
  EXPECT_TRUE(g_ras_codes.empty());
}

// Registration makes one call whose value is the window number passed in. Once the device cannot
// be opened, registration returns false.
TEST_F(TrafficSourcesTest, RegistrationPassesTheWindowAsTheInputValue) {
  state_["NLG0:"]->loaded_by_platform = true;  // the quiet notice opens it without registering
  EXPECT_TRUE(sources_.RegisterWithDriver(0x10010));
  ASSERT_EQ(state_["NLG0:"]->calls.size(), 1u);
  EXPECT_EQ(state_["NLG0:"]->calls[0].code, kNetlogRegisterWindow);
  EXPECT_EQ(state_["NLG0:"]->calls[0].value, 0x10010u);
  sources_.QuietPeriodNotice();
  EXPECT_EQ(Codes("NLG0:").back(), kNetlogQuietPeriod);
  state_["NLG0:"]->openable = false;
  EXPECT_FALSE(sources_.RegisterWithDriver(0x10010));
}

}  // namespace
}  // namespace service
