// The closing notification's HTML body: seven list items, byte for byte (system text; CR LF inside
// an item), for the done and the not-done variant. The page's meta charset names the charset the
// body is sent in, so that a saved copy of the mail opens with its accents intact.
#pragma once

#include <string>
#include <vector>

namespace zel {

struct NotificationFacts {
  std::string Contato1;
  std::string Contato2;
  std::string TimeText;  // hours:minutes:seconds
  std::string DateText;  // day/month/year
  std::string StoreName;
  std::string Charset = "UTF-8";  // MIME label of the charset the mail sends its body in
};

std::vector<std::string> NotificationBody(bool done, const NotificationFacts& facts);

}  // namespace zel
