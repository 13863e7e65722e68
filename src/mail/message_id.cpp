/*
 * Builds Message-ID values. The left side is the microsecond clock, 64 bits from
 * std::random_device and a process-wide counter, each in hex and joined by dots. The right side is
 * the sender's domain filtered by DomainOf.
 */
#include "mail/message_id.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>

#include "mail/mime_header_text.h"

namespace zel {
namespace {

// The domain of the address, kept to letters, digits, '-' and inner dots (a dot-atom).
std::string DomainOf(std::string_view sender) {
  const std::string address = ExtractAddress(sender);
  // The last "@" is taken, so an "@" earlier in the address does not move the domain.
  const size_t at = address.rfind('@');
  std::string domain;
  if (at == std::string::npos) return domain;
  for (char c : std::string_view(address).substr(at + 1)) {
    const bool letter_or_digit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // A dot is kept only after a kept non-dot character. For example, "a@..Mail..example.com."
    // gives "Mail.example.com" once the trailing dot below is removed.
    if (letter_or_digit || c == '-' || (c == '.' && !domain.empty() && domain.back() != '.'))
      domain.push_back(c);
  }
  while (!domain.empty() && domain.back() == '.') domain.pop_back();
  return domain;
}

}  // namespace

std::string NewMessageId(std::string_view sender) {
  // The counter is atomic, so concurrent background deliveries each get their own value; it wraps
  // after 2^32 messages.
  static std::atomic<std::uint32_t> counter{0};
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  std::random_device entropy;
  // Two 32-bit draws make up the 64 random bits, printed as 16 hex digits.
  const std::uint64_t random = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
  char left[80];
  std::snprintf(left, sizeof left, "%llx.%016llx.%x", static_cast<unsigned long long>(micros),
                static_cast<unsigned long long>(random), static_cast<unsigned>(++counter));
  const std::string domain = DomainOf(sender);
  return std::string(left) + "@" + (domain.empty() ? "localhost" : domain);
}

}  // namespace zel
