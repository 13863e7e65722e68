// The machine identifier: the 48-bit hardware address of the machine's first network adapter,
// written as six upper-case two-digit hexadecimal numbers joined by "-" ("00-1A-2B-3C-4D-5E"),
// or the empty text when the machine has no usable adapter.
//
// "First" is a fixed choice so that every run gives the same text: among the adapters with a
// 6-byte hardware address that are not loopback and whose address is not all zeros, adapters
// backed by a device come before virtual ones (bridges, tunnels, container links), then burnt-in
// (universally administered) addresses before locally assigned ones, then the lowest interface
// index wins (the name breaks a tie).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zel {

using HardwareAddress = std::array<uint8_t, 6>;

struct NetworkAdapter {
  std::string Name;
  int Index = 0;
  bool Loopback = false;
  bool HasDevice = false;          // backed by hardware (not a virtual link)
  std::vector<uint8_t> Address;    // hardware address as the kernel reports it
};

// "00-1A-2B-3C-4D-5E".
std::string FormatMachineId(const HardwareAddress& address);

// The adapter the identifier comes from; nullptr when none qualifies.
const NetworkAdapter* ChooseMachineIdAdapter(const std::vector<NetworkAdapter>& adapters);

// The adapters of this machine (empty when they cannot be listed).
std::vector<NetworkAdapter> ListNetworkAdapters();

// The identifier of this machine, or the empty text.
std::string ComputeMachineId();

}  // namespace zel
