// TMySqlSession's connect: transport (protocol/transport_choice.h), greeting, login
// (protocol/login_exchange.h) with the TLS switch, all within one deadline; and the liveness
// probes of mysql/transport/reply_limit.h. The contract is the one of protocol/session.h.
#include <cstring>

#include "mysql/protocol/login_exchange.h"
#include "mysql/protocol/session.h"
#include "mysql/protocol/transport_choice.h"
#include "mysql/transport/reply_limit.h"
#include "mysql/transport/vio_socket.h"
#include "mysql/wire/auth_sha256.h"
#include "mysql/wire/exception.h"
#include "mysql/wire/packets.h"
#include "platform/socket_errors.h"
#include "platform/whole_file.h"
#include "platform/wipe_text.h"

namespace zel {

void TMySqlSession::SetSsl(std::string key, std::string cert, std::string ca, std::string ca_path,
                           std::string cipher) {
  tls_.KeyFile = std::move(key);
  tls_.CertFile = std::move(cert);
  tls_.CaFile = std::move(ca);
  tls_.CaPath = std::move(ca_path);
  tls_.Cipher = std::move(cipher);
  protocol_ = mpSSL;
}

void TMySqlSession::InstallTransport(const std::string& pipe_name) {
  pipe_name_ = pipe_name;
  TTransportChoice choice = ChooseTransport(io_handler_, protocol_, host_, port_, pipe_name, tls_);
  if (choice.Transport == nullptr) {
    // An unknown protocol keeps a transport installed beforehand (tests, fuzzing).
    if (net_.Transport() == nullptr) throw EMySqlException(CR_WRONG_PROTOCOL);
    return;
  }
  net_.SetTransport(std::move(choice.Transport));
  host_info_ = std::move(choice.HostInfo);
}

void TMySqlSession::ConnectTransport() {
  TMySqlVio* vio = net_.Transport();
  if (io_handler_ != nullptr) {
    vio->Connect();
    return;
  }
  // Why the connect failed, as the socket said (10060 timed out, 10061 refused, ...).
  const auto cannot_connect = [&] {
    const auto* socket = dynamic_cast<const TMySqlVioSocket*>(vio);
    const int reason = socket != nullptr && socket->ConnectError() != 0 ? socket->ConnectError()
                                                                        : kWsaECONNREFUSED;
    throw EMySqlException(CR_CONN_HOST_ERROR, vio->LastError(), {host_, std::to_string(reason)});
  };
  try {
    vio->Connect();
  } catch (const EMySqlException& e) {
    // A host name that does not resolve, and a local socket that cannot be reached, keep their
    // own errors: the first is no refused connection, the second names its path.
    if (e.ErrorCode == CR_UNKNOWN_HOST || e.ErrorCode == CR_CONNECTION_ERROR) throw;
    cannot_connect();
  } catch (...) {
    cannot_connect();
  }
}

void TMySqlSession::Connect(std::string host, std::string user, std::string password,
                            std::string database, int port, const std::string& pipe_name,
                            uint32_t client_flags) {
  // This copy of the password goes with the call; the session keeps its own for the probe.
  const WipeAtScopeEnd wipe_password(password);
  if (host.empty()) host = host_;
  if (user.empty()) user = user_;
  if (password.empty()) password = password_;
  if (database.empty()) database = database_;
  if (port == 0) port = port_;
  host_ = host;
  port_ = port;
  server_status_ = SERVER_STATUS_AUTOCOMMIT;
  status_ = TSessionStatus::Ready;
  net_.SetCompress(false);
  net_.SetMessageLimit(TMySqlNet::kLoginMessageLimit);

  // One bound for the connect, the TLS handshake and the whole login.
  const int wait = BoundedHandshakeWait(connect_timeout_);
  InstallTransport(pipe_name);
  net_.Transport()->SetTimeout(wait);
  net_.Transport()->SetDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(wait));
  ConnectTransport();
  ReadGreeting();
  host = host_;
  port = port_;
  user_ = user;
  password_ = password;
  LogIn(user, password, database, client_flags);

  database_ = database;
  net_.SetMessageLimit(kMaxPacketSize);
  net_.SetCompress(client_flags_ & CLIENT_COMPRESS);
  net_.Transport()->ClearDeadline();
  // From now on an overdue reply is not taken for a frozen server while the server still answers a
  // second connection (mysql/transport/reply_limit.h).
  net_.Transport()->SetAliveCheck([this] { return ServerAnswers(); });
  status_ = TSessionStatus::Ready;
  connected_ = true;
  closed_ = false;
}

void TMySqlSession::ReadGreeting() {
  net_.ResetPacket();
  net_.ReadPacket();  // an error packet ("too many connections") raises the server's error
  greeting_ = ParseGreeting(net_.Payload());
  server_version_ = greeting_.ServerVersion;
  thread_id_ = greeting_.ThreadId;
  server_capabilities_ = greeting_.ServerCapabilities;
  server_language_ = greeting_.ServerLanguage;
  if (greeting_.HasStatus) server_status_ = greeting_.ServerStatus;
}

void TMySqlSession::LogIn(const std::string& user, const std::string& password,
                          const std::string& database, uint32_t client_flags) {
  auto* tls = dynamic_cast<TMySqlVioTcpSSL*>(net_.Transport());
  TLoginSettings settings;
  settings.RequestedFlags = client_flags;
  settings.StoredFlags = client_flags_;
  settings.TlsRequested = protocol_ == mpSSL;
  // Only this client's own TLS can vouch for the server; an I/O handler's cannot be asked.
  settings.TlsAuthenticatesServer =
      tls != nullptr && (tls_.VerifyServer || !tls_.Fingerprint.empty());
  settings.AllowOldPassword = allow_old_password_;
  settings.ServerPublicKey = ReadServerPublicKey();
  settings.AllowPublicKeyRequest = allow_public_key_request_;
  TLoginExchange login(greeting_, settings, user, password, database);
  login_method_ = std::string(login.MethodName());

  const HandshakeResponse& response = login.Response();
  if (!response.TlsRequest.empty()) {
    // The whole fixed part travels in clear, then TLS starts and the full response follows.
    net_.WriteBytes(response.TlsRequest.data(), response.TlsRequest.size());
    net_.Flush();
    if (tls != nullptr)
      tls->StartTLS();
    else if (auto* handler = dynamic_cast<TMySqlVioHandler*>(net_.Transport()))
      handler->StartTLS();
  }
  client_flags_ = login.ClientFlags();
  net_.WriteBytes(response.Payload.data(), response.Payload.size());
  net_.Flush();

  for (;;) {
    net_.ReadPacket();  // an error packet raises the server's error
    std::optional<ByteVector> answer = login.OnReply(net_.Payload());
    login_method_ = std::string(login.MethodName());
    if (login.Done()) break;
    if (!answer) continue;
    // It may be the password itself (a method that sends it inside authenticated TLS).
    const WipeAtScopeEnd wipe_answer(*answer);
    net_.ResetPacketBuffer();
    if (answer->empty()) {
      net_.SendEmptyPacket();
    } else {
      net_.WriteBytes(answer->data(), answer->size());
      net_.Flush();
    }
  }
  OkPacket ok =
      ParseOkPacket(net_.Payload(), Protocol41(), server_capabilities_ & CLIENT_TRANSACTIONS);
  if (ok.HasStatus) server_status_ = ok.ServerStatus;
}

std::string TMySqlSession::ReadServerPublicKey() const {
  if (server_public_key_file_.empty()) return {};
  std::string key;
  const int error = ReadWholeFile(server_public_key_file_, kMaxPublicKeyPem, key);
  if (error != 0 || key.empty())
    throw EMySqlException(CR_SERVER_HANDSHAKE_ERR,
                          "cannot read the server's public key from '" + server_public_key_file_ +
                              "': " + (error != 0 ? std::strerror(error) : "the file is empty") +
                              " (a PEM file of at most " + std::to_string(kMaxPublicKeyPem) +
                              " bytes)");
  return key;
}

bool TMySqlSession::ServerAnswers() const {
  // The probe logs in exactly as this session did (same transport, TLS and its checks, same
  // methods allowed), so that the server counts no aborted connection, and quits.
  TMySqlSession probe;
  probe.host_ = host_;
  probe.port_ = port_;
  probe.protocol_ = protocol_ == mpPipe || protocol_ == mpSSL ? protocol_ : mpTCP;
  probe.tls_ = tls_;
  probe.allow_old_password_ = allow_old_password_;
  probe.server_public_key_file_ = server_public_key_file_;
  probe.allow_public_key_request_ = allow_public_key_request_;
  bool greeted = false;
  try {
    probe.InstallTransport(pipe_name_);
    const int wait = MySqlAliveGreetingSeconds();
    probe.net_.Transport()->SetTimeout(wait);
    probe.net_.Transport()->SetDeadline(std::chrono::steady_clock::now() +
                                        std::chrono::seconds(wait));
    probe.ConnectTransport();
    probe.ReadGreeting();
    greeted = true;
    probe.LogIn(user_, password_, {}, 0);
    probe.connected_ = true;
    probe.Close();
    return true;
  } catch (const EMySqlException& e) {
    // Any reply (a refused login, "too many connections") still shows a live server.
    return greeted || e.ReplyComplete;
  } catch (...) {
    return greeted;
  }
}

bool TMySqlSession::ServerGreets(const std::string& host, int port, int protocol,
                                 const std::string& pipe_name) {
  std::string probe_host = host;
  int probe_port = port;
  TTransportChoice choice = ChooseTransport(nullptr, protocol == mpPipe ? mpPipe : mpTCP,
                                            probe_host, probe_port, pipe_name, {});
  TMySqlNet net;
  try {
    const int wait = MySqlAliveGreetingSeconds();
    choice.Transport->SetTimeout(wait);
    choice.Transport->SetDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(wait));
    choice.Transport->Connect();
    net.SetTransport(std::move(choice.Transport));
    net.SetMessageLimit(TMySqlNet::kLoginMessageLimit);
    net.ResetPacket();
    net.ReadPacket();
    net.Close();
    return true;
  } catch (const EMySqlException& e) {
    // An error packet in place of the greeting ("too many connections") is an answer too.
    net.Close();
    return e.ReplyComplete;
  } catch (...) {
    net.Close();
    return false;
  }
}

}  // namespace zel
