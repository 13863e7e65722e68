// Message-ID values for composed mail (RFC 5322 section 3.6.4): "left@right" without the angle
// brackets. The right side is the domain of the sender's address, so the identifier names who made
// it; the left side joins the time in microseconds, 64 random bits and a per-process counter, so
// two identifiers never repeat, not even from two machines sending at the same instant.
#pragma once

#include <string>
#include <string_view>

namespace zel {

// A fresh identifier for a message from `sender` (a bare address or a mailbox text). Only the
// characters of a dot-atom are taken from the sender's domain; without a usable domain the right
// side is "localhost".
std::string NewMessageId(std::string_view sender);

}  // namespace zel
