/*
 * Parses the server's first packet into a ServerGreeting, reading each optional trailing field
 * only when the payload length reaches it.
 */
#include "mysql/wire/greeting.h"

#include <algorithm>

#include "mysql/wire/auth.h"
#include "mysql/wire/exception.h"

namespace zel {

ServerGreeting ParseGreeting(ByteSpan payload) {
  WireReader r(payload);
  ServerGreeting g;
  g.ProtocolVersion = r.Byte();
  if (g.ProtocolVersion != kProtocolVersion)
    throw EMySqlException(CR_VERSION_ERROR, {},
                          {std::to_string(g.ProtocolVersion), std::to_string(kProtocolVersion)});
  g.ServerVersion = std::string(r.ZeroTerminated());
  g.ThreadId = r.Int32();
  std::string_view first = r.Bytes(8);
  std::copy(first.begin(), first.end(), g.Scramble.begin());
  const size_t p = r.Position();
  r.Skip(1);  // filler
  const size_t length = payload.size();
  if (length >= p + 1) g.ServerCapabilities = r.Int16();
  if (length >= p + 18) {
    g.HasStatus = true;
    g.ServerLanguage = r.Byte();
    g.ServerStatus = r.Int16();
    g.ExtendedCapabilities = r.Int16();
    r.Skip(11);
  }
  if (length >= p + 30) {
    std::string_view rest = r.Bytes(12);
    std::copy(rest.begin(), rest.end(), g.Scramble.begin() + 8);
    g.ScrambleComplete = true;
    // The scramble's terminating zero, then the method's name.
    if ((g.ExtendedCapabilities & (CLIENT_PLUGIN_AUTH >> 16)) && r.Remaining() > 1) {
      r.Skip(1);
      std::string_view name = r.ZeroTerminated();
      // A longer name is cut to kMaxLoginMethodName bytes.
      g.LoginMethod = std::string(name.substr(0, kMaxLoginMethodName));
    }
  }
  return g;
}

}  // namespace zel
