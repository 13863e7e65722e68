// The machine identifier: the 48-bit hardware address of the machine's first network adapter,
// written as six upper-case two-digit hexadecimal numbers joined by "-" ("00-1A-2B-3C-4D-5E"),
// or the empty text when the machine has no usable adapter.
//
// "First" is a fixed choice so that every run gives the same text. Among the adapters with a
// 6-byte hardware address that are not loopback and whose address is not all zeros, the first
// choice is a permanent, globally administered address of an adapter backed by a device: one the
// hardware carries and the kernel did not draw or set. Only when no adapter has such an address
// does a locally administered or virtual one count (virtual links and randomised addresses may
// change at every boot and would split one machine's usage rows); then globally administered
// addresses come before local ones and device-backed adapters before virtual ones. The lowest
// interface index breaks a tie, then the name.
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
  bool HasDevice = false;         // backed by hardware (not a virtual link)
  std::vector<uint8_t> Address;   // hardware address as the kernel reports it
  bool PermanentAddress = false;  // the kernel took it from the hardware (not random or set)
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
