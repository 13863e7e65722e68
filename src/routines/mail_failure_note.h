// What the operator reads under a mail error: the error keeps the mail component's text ("SMTP
// Error: ..." with the server's replies and the socket's "NNNNN - text" lines) and gains one
// Portuguese line naming the server and port the notification used, the likely cause and the
// setting to look at: no server configured, host not found (11001), connection refused (10061), no
// answer in time (10060), the login refused by the server (a 535, 534 or 530 reply), a recipient
// refused (a 550, 551 or 553 reply to a recipient). Any other failure gets the line without a
// cause.
#pragma once

#include <string>

namespace zel {

struct AdminSettings;

// The Portuguese line (Windows-1252, no line break) for the mail error `message`.
std::string MailFailureNote(const AdminSettings& settings, const std::string& message);

}  // namespace zel
