// Who started a stock closing: the operator (the window's "&Transferencia", `zelcheck closing`) or
// the unattended closing (`zelcheck closing --auto`, the package's timer). The run log names the
// mode of every closing, so a technician tells one from the other afterwards.
#pragma once

#include <string_view>

namespace zel {

enum class ClosingMode { Manual, Automatic };

// "manual" or "automatic", as the run log writes it.
constexpr std::string_view ClosingModeName(ClosingMode mode) {
  return mode == ClosingMode::Automatic ? "automatic" : "manual";
}

}  // namespace zel
