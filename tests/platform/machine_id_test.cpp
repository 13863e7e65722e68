/*
 * Tests the machine identifier: how six address bytes are written as upper-case hexadecimal pairs
 * joined by hyphens, and the rules ChooseMachineIdAdapter uses to pick one network adapter from a
 * list. It also checks that the identifier computed on this machine is stable and matches the
 * adapter those rules pick from the live list.
 */
#include "platform/machine_id.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(MachineId, Format) {
  EXPECT_EQ(FormatMachineId({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}), "00-1A-2B-3C-4D-5E");
  EXPECT_EQ(FormatMachineId({0x01, 0x02, 0x0A, 0x0F, 0x10, 0x00}), "01-02-0A-0F-10-00");
  EXPECT_EQ(FormatMachineId({0xAB, 0xCD, 0xEF, 0xFF, 0xA0, 0x9B}), "AB-CD-EF-FF-A0-9B");
}

TEST(MachineId, ChoiceOfAdapter) {
  // By the first byte, mac1 and mac2 have the locally administered bit 0x02 set; burnt_in, global2
  // and global_set do not; multicast has the group bit 0x01 set.
  const std::vector<uint8_t> mac1{0x52, 0x54, 0x00, 0x12, 0x34, 0x56};
  const std::vector<uint8_t> mac2{0x02, 0x42, 0xAC, 0x11, 0x00, 0x02};
  const std::vector<uint8_t> burnt_in{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  const std::vector<uint8_t> global2{0x3C, 0x97, 0x0E, 0x11, 0x22, 0x33};
  const std::vector<uint8_t> global_set{0x00, 0x50, 0x56, 0x01, 0x02, 0x03};
  const std::vector<uint8_t> multicast{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
  const std::vector<uint8_t> zero(6, 0);
  struct Case {
    const char* what;
    std::vector<NetworkAdapter> adapters;
    const char* expected;  // name of the chosen adapter, nullptr for none
  };
  // Each adapter lists name, index, two flags, an address and sometimes a sixth flag. The third
  // flag set on lo excludes it, the fourth marks a device over a virtual adapter, and the sixth
  // marks a permanent hardware address.
  const Case cases[] = {
      {"nothing", {}, nullptr},
      {"loopback only", {{"lo", 1, true, false, zero}}, nullptr},
      {"loopback with an address", {{"lo", 1, true, false, mac1}}, nullptr},
      {"all-zero address", {{"tun0", 2, false, false, zero}}, nullptr},
      {"address not 6 bytes",
       {{"ib0", 2, false, true, std::vector<uint8_t>(20, 0x11)}, {"sit0", 3, false, false, {}}},
       nullptr},
      {"lowest index", {{"eth1", 3, false, true, mac2}, {"eth0", 2, false, true, mac1}}, "eth0"},
      {"device before virtual",
       {{"docker0", 2, false, false, mac2}, {"enp3s0", 5, false, true, mac1}},
       "enp3s0"},
      {"virtual when nothing else",
       {{"lo", 1, true, false, zero}, {"br0", 4, false, false, mac2}},
       "br0"},
      {"burnt-in before locally assigned",
       {{"ifb0", 2, false, false, mac2}, {"eth0", 3, false, false, burnt_in}},
       "eth0"},
      // A locally administered or virtual address only when no permanent global one exists.
      {"burnt-in beats a locally administered device address",
       {{"eth0", 3, false, false, burnt_in}, {"wlan0", 4, false, true, mac2}},
       "eth0"},
      {"permanent hardware address first",
       {{"docker0", 1, false, false, burnt_in, true},
        {"wlan0", 2, false, true, global_set},
        {"enp3s0", 7, false, true, global2, true},
        {"eth1", 3, false, true, mac1, true}},
       "enp3s0"},
      {"among the others: global before local, then device before virtual",
       {{"wlan0", 2, false, true, global_set}, {"eth0", 5, false, false, burnt_in}},
       "wlan0"},
      {"multicast bit is no station address",
       {{"eth0", 2, false, true, multicast, true}, {"eth1", 3, false, true, global2, true}},
       "eth1"},
  };
  // In the permanent-address case, wlan0 loses despite a global device address because it lacks
  // the sixth flag. Among the three that have it, enp3s0 beats docker0 as a device and eth1 as a
  // global address, despite its higher index.
  for (const Case& c : cases) {
    const NetworkAdapter* chosen = ChooseMachineIdAdapter(c.adapters);
    if (c.expected == nullptr) {
      EXPECT_EQ(chosen, nullptr) << c.what;
    } else {
      ASSERT_NE(chosen, nullptr) << c.what;
      EXPECT_EQ(chosen->Name, c.expected) << c.what;
    }
  }
}

TEST(MachineId, ThisMachineGivesTheSameWellFormedTextEveryTime) {
  const std::string first = ComputeMachineId();
  EXPECT_EQ(ComputeMachineId(), first);
  if (!first.empty()) {
    EXPECT_THAT(first, ::testing::MatchesRegex("([0-9A-F]{2}-){5}[0-9A-F]{2}"));
  }
  // Whatever adapter was chosen, it is one of those listed and the text is its address.
  const auto adapters = ListNetworkAdapters();
  const NetworkAdapter* chosen = ChooseMachineIdAdapter(adapters);
  // No adapter is chosen exactly when the identifier is empty.
  ASSERT_EQ(chosen == nullptr, first.empty());
  if (chosen != nullptr) {
    HardwareAddress address{};
    // Only the first six bytes are copied, the only address length the chooser accepts.
    std::copy_n(chosen->Address.begin(), 6, address.begin());
    EXPECT_EQ(FormatMachineId(address), first);
  }
}

}  // namespace
}  // namespace zel
