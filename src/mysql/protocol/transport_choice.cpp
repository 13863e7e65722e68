/*
 * Builds the transport a session connects with and the host info text that names it, writing the
 * normalised host and port back into the caller's variables.
 */
#include "mysql/protocol/transport_choice.h"

#include "mysql/protocol/session.h"
#include "mysql/transport/vio_pipe.h"
#include "mysql/transport/vio_tcp.h"

namespace zel {

TTransportChoice ChooseTransport(TMyIOHandler* handler, int protocol, std::string& host, int& port,
                                 const std::string& pipe_name, const TTlsSettings& tls) {
  constexpr int kDefaultPort = TMySqlSession::kDefaultPort;
  if (host.empty()) host = "localhost";
  TTransportChoice choice;
  // A supplied I/O handler takes precedence: the protocol is not looked at, and the TLS key,
  // certificate and CA paths go to the handler transport.
  if (handler != nullptr) {
    if (port == 0) port = kDefaultPort;
    choice.Transport = std::make_unique<TMySqlVioHandler>(host, tls.KeyFile, tls.CertFile,
                                                          tls.CaFile, handler, port);
    choice.HostInfo = host + " via " + handler->ClassName();
    return choice;
  }
  switch (protocol) {
    case mpDefault:
    case mpTCP:
      if (port == 0) port = kDefaultPort;
      choice.Transport = std::make_unique<TMySqlVioTcp>(host, port);
      choice.HostInfo = host + " via TCP/IP";
      break;
    case mpPipe:
      // The pipe gets the default port as an argument, but the caller's port variable stays 0,
      // unlike the TCP and TLS branches.
      choice.Transport =
          std::make_unique<TMySqlVioPipe>(host, pipe_name, port == 0 ? kDefaultPort : port);
      choice.HostInfo = host + " via pipes";
      break;
    case mpSSL:
      if (port == 0) port = kDefaultPort;
      choice.Transport = std::make_unique<TMySqlVioTcpSSL>(host, tls, port);
      choice.HostInfo = host + " via SSL";
      break;
    // Transport stays null and HostInfo empty.
    default: break;
  }
  return choice;
}

}  // namespace zel
