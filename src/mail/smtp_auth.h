// The SMTP AUTH mechanisms (RFC 4954) as one table, in the order `TSmtpClient::Open` tries them:
// PLAIN, LOGIN, CRAM-MD5, XOAUTH2. A row is the mechanism's name as servers list it and the
// function that runs its exchange over the client (true on the server's 235). Adding a mechanism
// is one function and one row in smtp_auth.cpp.
//
// A mechanism is tried only when the server's AUTH capability lists its name as a word of its own
// (letter case ignored): "AUTH XPLAIN" offers no PLAIN.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

class TSmtpClient;

struct SmtpAuthMechanism {
  std::string_view Name;
  bool (*Run)(TSmtpClient& client);
};

std::span<const SmtpAuthMechanism> SmtpAuthMechanisms();

// The mechanism names of an AUTH capability entry ("AUTH PLAIN LOGIN" or "AUTH=PLAIN LOGIN"):
// the words after AUTH, upper-cased; empty for an entry that is no AUTH capability.
std::vector<std::string> OfferedAuthMechanisms(std::string_view capability);

}  // namespace zel
