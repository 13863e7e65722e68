#include "platform/machine_id.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace zel {

std::string FormatMachineId(const HardwareAddress& address) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < address.size(); ++i) {
    if (i > 0) text += '-';
    text += kHex[address[i] >> 4];
    text += kHex[address[i] & 0x0F];
  }
  return text;
}

namespace {

// A globally administered (burnt-in) unicast address is more lasting than a locally assigned one,
// which virtual links and privacy settings draw at random.
bool IsGlobal(const NetworkAdapter& a) { return (a.Address[0] & 0x03) == 0; }

// The address the hardware of a real adapter carries: the one to prefer above all others.
bool IsPermanentHardwareAddress(const NetworkAdapter& a) {
  return a.HasDevice && a.PermanentAddress && IsGlobal(a);
}

// True when `a` is a better source of the identifier than `b`.
bool Precedes(const NetworkAdapter& a, const NetworkAdapter& b) {
  if (IsPermanentHardwareAddress(a) != IsPermanentHardwareAddress(b))
    return IsPermanentHardwareAddress(a);
  if (IsGlobal(a) != IsGlobal(b)) return IsGlobal(a);
  if (a.HasDevice != b.HasDevice) return a.HasDevice;
  if (a.Index != b.Index) return a.Index < b.Index;
  return a.Name < b.Name;
}

}  // namespace

const NetworkAdapter* ChooseMachineIdAdapter(const std::vector<NetworkAdapter>& adapters) {
  const NetworkAdapter* best = nullptr;
  for (const NetworkAdapter& a : adapters) {
    if (a.Loopback || a.Address.size() != 6) continue;
    if (std::all_of(a.Address.begin(), a.Address.end(), [](uint8_t b) { return b == 0; })) continue;
    if (best == nullptr || Precedes(a, *best)) best = &a;
  }
  return best;
}

std::vector<NetworkAdapter> ListNetworkAdapters() {
  std::vector<NetworkAdapter> adapters;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return adapters;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET ||
        entry->ifa_name == nullptr)
      continue;
    sockaddr_ll link{};
    std::copy_n(reinterpret_cast<const unsigned char*>(entry->ifa_addr), sizeof link,
                reinterpret_cast<unsigned char*>(&link));
    NetworkAdapter adapter;
    adapter.Name = entry->ifa_name;
    adapter.Index = link.sll_ifindex;
    adapter.Loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    const size_t length = std::min<size_t>(link.sll_halen, sizeof link.sll_addr);
    adapter.Address.assign(link.sll_addr, link.sll_addr + length);
    // Only a plain interface name can form a path below /sys/class/net.
    if (adapter.Name.find('/') == std::string::npos && adapter.Name != "." &&
        adapter.Name != "..") {
      const std::string dir = "/sys/class/net/" + adapter.Name;
      adapter.HasDevice = access((dir + "/device").c_str(), F_OK) == 0;
      // 0 = permanent (from the hardware); 1 random, 2 stolen, 3 set by someone.
      std::string assign_type;
      std::ifstream(dir + "/addr_assign_type") >> assign_type;
      adapter.PermanentAddress = assign_type == "0";
    }
    adapters.push_back(std::move(adapter));
  }
  freeifaddrs(list);
  return adapters;
}

std::string ComputeMachineId() {
  const std::vector<NetworkAdapter> adapters = ListNetworkAdapters();
  const NetworkAdapter* chosen = ChooseMachineIdAdapter(adapters);
  if (chosen == nullptr) return {};
  HardwareAddress address{};
  std::copy_n(chosen->Address.begin(), address.size(), address.begin());
  return FormatMachineId(address);
}

}  // namespace zel
