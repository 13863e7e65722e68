#include "dataaccess/my_connection.h"

#include "dataaccess/connection_pool.h"
#include "datacore/db_params.h"
#include "datacore/sql_param_scan.h"
#include "mysql/session/command.h"
#include "mysql/transport/vio.h"

namespace zel {

TCustomMyConnection::TCustomMyConnection(std::string name) : TCustomDbConnection(std::move(name)) {}

TCustomMyConnection::~TCustomMyConnection() {
  if (io_handler_ != nullptr) io_handler_->UnRegisterClient(this);
}

void TCustomMyConnection::SetDatabase(const std::string& value) {
  database_ = value;
  if (session_) session_->SetProp(prDatabase, value);
}

void TCustomMyConnection::SetConnectionTimeout(int seconds) {
  connection_timeout_ = seconds;
  if (session_) session_->SetProp(prConnectionTimeout, seconds);
}

void TCustomMyConnection::SetIsolationLevel(TMyIsolationLevel level) {
  if (level != ilReadCommitted)
    RaiseComponentError(*this,
                        "IsolationLevel is not supported: the connection starts no "
                        "transactions of its own; run SET TRANSACTION ISOLATION LEVEL through "
                        "ExecSQL before START TRANSACTION");
}

void TCustomMyConnection::SetPort(int value) {
  if (value == port_) return;
  Disconnect();
  port_ = value;
  if (session_) session_->SetProp(prPort, value);
}

void TCustomMyConnection::SetIOHandler(TMyIOHandler* handler) {
  if (handler == io_handler_) return;
  Disconnect();
  if (io_handler_ != nullptr) io_handler_->UnRegisterClient(this);
  io_handler_ = handler;
  if (io_handler_ != nullptr) io_handler_->RegisterClient(this);
  if (session_) session_->IOHandler = handler;
}

void TCustomMyConnection::FillPoolParameters(TMyConnectionParameters& p) const {
  p.MinPoolSize = PoolingOptions.MinPoolSize;
  p.MaxPoolSize = PoolingOptions.MaxPoolSize;
  p.ConnectionLifetime = PoolingOptions.ConnectionLifetime;
  p.Validate = PoolingOptions.Validate;
  p.Username = Username();
  p.Server = Server();
  p.Password = Password();
  p.Database = database_;
  p.ConnectionTimeout = connection_timeout_;
  p.UseUnicode = options_.UseUnicode();
  p.Charset = options_.Charset();
  p.Port = port_;
  p.Compress = options_.Compress();
  p.Protocol = options_.Protocol();
  p.Embedded = options_.Embedded();
  p.Direct = options_.Direct();
  p.IOHandler = io_handler_;
  p.SSLCipher = SSLOptions.ChipherList;
  p.SSLCA = SSLOptions.CACert;
  p.SSLKey = SSLOptions.Key;
  p.SSLCert = SSLOptions.Cert;
}

std::unique_ptr<TPooledSession> TCustomMyConnection::CreateSession() {
  std::unique_ptr<TPooledSession> session;
  TMyConnectionParameters parameters;
  FillPoolParameters(parameters);
  if (Pooling()) {
    session = TMyConnectionPoolManager::GetConnection(parameters);
  } else {
    session = std::make_unique<TPooledSession>();
    parameters.ApplyTo(*session);
  }
  AssignSessionProperties(*session);
  return session;
}

void TCustomMyConnection::AssignSessionProperties(TMySQLConnection& session) {
  session.SetProp(prEnableBCD, options_.EnableBCD());
  session.SetProp(prEnableFMTBCD, options_.EnableFMTBCD());
  session.SetProp(prAutoCommit, true);
  session.SetProp(prConvertEOL, false);
  session.SetProp(prOptimizedBigInt, options_.OptimizedBigInt());
  session.SetProp(prDisconnectedMode, options_.DisconnectedMode());
  session.SetProp(prDefaultSortType, static_cast<int>(options_.DefaultSortType()));
}

void TCustomMyConnection::OptionChanged(TMyOption option) {
  TCustomDbConnection::OptionChanged(option);
  if (!session_) return;
  TMySQLConnection& s = *session_;
  switch (option) {
    case TMyOption::Direct: s.SetProp(prDirect, options_.Direct()); break;
    case TMyOption::Compress: s.SetProp(prCompress, options_.Compress()); break;
    case TMyOption::Protocol: s.SetProp(prProtocol, static_cast<int>(options_.Protocol())); break;
    case TMyOption::UseUnicode: s.SetProp(prUseUnicode, options_.UseUnicode()); break;
    case TMyOption::Charset: s.SetProp(prCharset, options_.Charset()); break;
    case TMyOption::Embedded: s.SetProp(prEmbedded, options_.Embedded()); break;
    case TMyOption::OptimizedBigInt:
      s.SetProp(prOptimizedBigInt, options_.OptimizedBigInt());
      break;
    case TMyOption::NumericType:
      s.SetProp(prEnableBCD, options_.EnableBCD());
      s.SetProp(prEnableFMTBCD, options_.EnableFMTBCD());
      break;
    case TMyOption::DisconnectedMode:
      s.SetProp(prDisconnectedMode, options_.DisconnectedMode());
      break;
    case TMyOption::DefaultSortType:
      s.SetProp(prDefaultSortType, static_cast<int>(options_.DefaultSortType()));
      break;
    default: break;
  }
}

TVariant TCustomMyConnection::ExecSQL(const std::string& text,
                                      const std::vector<TVariant>& params) {
  if (params.empty())
    ExecFast(text);
  else
    ExecWithParams(text, params);
  return TVariant();
}

void TCustomMyConnection::ExecFast(const std::string& text) {
  InternalConnect();
  try {
    Connect();
    TMySQLConnection& session = *session_;
    session.API().SetTimeout(session.Handle(), connection_timeout_);
    NoteTransactionState();
    session.ExecuteInternal(text, Name);
  } catch (...) {
    InternalDisconnect();
    throw;
  }
  InternalDisconnect();
}

namespace {

TFieldType FieldTypeOfValue(const TVariant& value) {
  switch (value.GetKind()) {
    case TVariant::Kind::Boolean: return TFieldType::ftBoolean;
    case TVariant::Kind::Integer: return TFieldType::ftLargeint;
    case TVariant::Kind::Float: return TFieldType::ftFloat;
    case TVariant::Kind::Date: return TFieldType::ftDateTime;
    case TVariant::Kind::Text: return TFieldType::ftString;
    case TVariant::Kind::WideText: return TFieldType::ftWideString;
    case TVariant::Kind::Bytes: return TFieldType::ftBlob;
    default: return TFieldType::ftUnknown;
  }
}

}  // namespace

void TCustomMyConnection::ExecWithParams(const std::string& text,
                                         const std::vector<TVariant>& params) {
  const TScannedSql scanned = ScanParameters(text);
  TDbParams db_params(Name);
  for (size_t i = 0; i < scanned.Names.size(); ++i) {
    TDbParam param(scanned.Names[i]);
    param.ParamType = TParamType::ptInput;
    if (i < params.size() && !params[i].IsNull()) {
      param.DataType = FieldTypeOfValue(params[i]);
      param.Value = params[i];
    }
    db_params.Add(std::move(param));
  }
  for (;;) {
    InternalConnect();
    try {
      Connect();
      TMySQLCommand command(*session_);
      command.Component = Name;
      command.SetSQL(scanned.Text);
      command.SetParamPositions(scanned.Placeholders);
      command.Params = BindParams(db_params);
      command.CommandTimeout = connection_timeout_;
      TConnectionOperation operation(*this, clExecute, true, this);
      command.Execute(false);
    } catch (const EFailOver& failover) {
      InternalDisconnect();
      // The session was lost and reconnected with the order to run the statement again.
      if (failover.ConnLostCause != clExecute) throw;
      RestoreAfterFailover();
      continue;
    } catch (...) {
      InternalDisconnect();
      throw;
    }
    InternalDisconnect();
    return;
  }
}

// ---- TMyConnection ----

TMyConnection::TMyConnection(std::string name) : TCustomMyConnection(std::move(name)) {}

TMyConnection::~TMyConnection() = default;

std::string TMyConnection::ClientVersion() {
  if (session_) return session_->ClientVersion();
  TMySQLConnection probe;
  probe.SetProp(prDirect, Options().Direct());
  return probe.ClientVersion();
}

std::string TMyConnection::ServerVersion() const {
  if (!Connected()) return {};
  return session_->ServerVersion();
}

}  // namespace zel
