// Which transport a session's connect uses, and the host info text that describes it: an I/O
// handler when the connection supplies one ("<host> via <handler's class name>"), TCP for the
// default and TCP protocols ("<host> via TCP/IP"), the local socket for the pipe protocol
// ("<host> via pipes"), TLS over TCP for the TLS protocol ("<host> via SSL", with the connection's
// TLS settings). An empty host becomes "localhost" and port 0 the default port (the pipe keeps
// port 0 for its own use). Any other protocol chooses nothing (a null transport); the caller
// decides what that means. Nothing is connected here.
#pragma once

#include <memory>
#include <string>

#include "mysql/transport/vio.h"
#include "mysql/transport/vio_tls.h"

namespace zel {

struct TTransportChoice {
  std::unique_ptr<TMySqlVio> Transport;  // null for an unknown protocol
  std::string HostInfo;
};

// `host` and `port` are normalised in place as the top comment says.
TTransportChoice ChooseTransport(TMyIOHandler* handler, int protocol, std::string& host, int& port,
                                 const std::string& pipe_name, const TTlsSettings& tls);

}  // namespace zel
