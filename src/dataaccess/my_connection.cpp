/*
 * Maps the component's properties and options onto a MySQL session and runs statements on it.
 * SessionSettings gathers every setting into one record. CreateSession either takes a session from
 * the pool manager, using a record built by FillPoolParameters, or makes a new one;
 * AssignSessionProperties then gives it the settings not fixed at connect. Later property changes
 * reach a live session through HandOverSettings, which sends only the settings that differ.
 * ExecSQL runs a text directly when it has no values, otherwise through a command with parameters
 * bound in scan order, and runs it again after a failover that asks for that.
 */
#include "dataaccess/my_connection.h"

#include "dataaccess/connection_pool.h"
#include "datacore/db_params.h"
#include "datacore/sql_param_scan.h"
#include "mysql/session/command.h"
#include "mysql/transport/vio.h"

namespace zel {

TCustomMyConnection::TCustomMyConnection(std::string name) : TCustomDbConnection(std::move(name)) {}

TCustomMyConnection::~TCustomMyConnection() {
  // The handler keeps a registration of this connection, so it is dropped here just as
  // SetIOHandler drops it for the old handler.
  if (io_handler_ != nullptr) io_handler_->UnRegisterClient(this);
}

void TCustomMyConnection::SetDatabase(const std::string& value) {
  // No disconnect here: the new database goes to a live session, and HandOverSettings sends it
  // only when it differs from what the session holds.
  database_ = value;
  HandOverSettings();
}

void TCustomMyConnection::SetConnectionTimeout(int seconds) {
  connection_timeout_ = seconds;
  HandOverSettings();
}

void TCustomMyConnection::SetIsolationLevel(TMyIsolationLevel level) {
  if (level != ilReadCommitted)
    RaiseComponentError(*this,
                        "IsolationLevel is not supported: the connection starts no "
                        "transactions of its own; run SET TRANSACTION ISOLATION LEVEL through "
                        "ExecSQL before START TRANSACTION");
}

void TCustomMyConnection::SetPort(int value) {
  // An unchanged port returns early, so assigning the same value does not drop the connection.
  if (value == port_) return;
  Disconnect();
  port_ = value;
  HandOverSettings();
}

void TCustomMyConnection::SetIOHandler(TMyIOHandler* handler) {
  if (handler == io_handler_) return;
  // Disconnects before the swap so no open session keeps running through the old handler; then the
  // old handler is released and the new one registered, in that order.
  Disconnect();
  if (io_handler_ != nullptr) io_handler_->UnRegisterClient(this);
  io_handler_ = handler;
  if (io_handler_ != nullptr) io_handler_->RegisterClient(this);
  if (session_) session_->IOHandler = handler;
}

TSessionSettings TCustomMyConnection::SessionSettings() const {
  TSessionSettings s;  // auto-commit on and convert end-of-line off: the defaults
  s.Database = database_;
  s.ConnectionTimeout = connection_timeout_;
  s.Port = port_;
  s.Embedded = options_.Embedded();
  s.Direct = options_.Direct();
  s.Compress = options_.Compress();
  s.UseUnicode = options_.UseUnicode();
  s.Charset = options_.Charset();
  s.Protocol = options_.Protocol();
  s.SSLCipher = SSLOptions.ChipherList;
  s.SSLCA = SSLOptions.CACert;
  s.SSLKey = SSLOptions.Key;
  s.SSLCert = SSLOptions.Cert;
  s.SSLVerifyServerCert = SSLOptions.VerifyServerCert;
  s.SSLFingerprint = SSLOptions.Fingerprint;
  s.AllowOldPassword = AllowOldPassword;
  s.EnableBCD = options_.EnableBCD();
  s.EnableFMTBCD = options_.EnableFMTBCD();
  s.OptimizedBigInt = options_.OptimizedBigInt();
  s.DisconnectedMode = options_.DisconnectedMode();
  s.DefaultSortType = static_cast<int>(options_.DefaultSortType());
  return s;
}

void TCustomMyConnection::FillPoolParameters(TMyConnectionParameters& p) const {
  p.MinPoolSize = PoolingOptions.MinPoolSize;
  p.MaxPoolSize = PoolingOptions.MaxPoolSize;
  p.ConnectionLifetime = PoolingOptions.ConnectionLifetime;
  p.Validate = PoolingOptions.Validate;
  p.Username = Username();
  p.Server = Server();
  p.Password = Password();
  // Overwrites only the TSessionSettings base part of the record, leaving the pooling options and
  // credentials set above in place.
  static_cast<TSessionSettings&>(p) = SessionSettings();
  p.IOHandler = io_handler_;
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
  // Runs for pooled sessions too, so a session taken from the pool gets this component's settings
  // that are not fixed at connect.
  AssignSessionProperties(*session);
  return session;
}

void TCustomMyConnection::AssignSessionProperties(TMySQLConnection& session) {
  const TSessionSettings settings = SessionSettings();
  // Settings marked AtConnect are skipped; they reach the session through the parameter record
  // when it connects.
  for (const TSessionSetting& setting : SessionSettingTable())
    if (!setting.AtConnect) session.SetProp(setting.Code, SettingValue(settings, setting));
}

void TCustomMyConnection::HandOverSettings() {
  if (!session_) return;
  const TSessionSettings settings = SessionSettings();
  // Each table entry is compared with what the session already holds, so an unchanged setting is
  // never sent again.
  for (const TSessionSetting& setting : SessionSettingTable())
    if (!SameSettingValue(settings, session_->Settings(), setting))
      session_->SetProp(setting.Code, SettingValue(settings, setting));
}

void TCustomMyConnection::OptionChanged(TMyOption option) {
  TCustomDbConnection::OptionChanged(option);
  HandOverSettings();
}

TVariant TCustomMyConnection::ExecSQL(const std::string& text,
                                      const std::vector<TVariant>& params) {
  // Without values the text goes straight to the session; with values it is scanned for parameters
  // first. The result is always an empty variant.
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
    // The timeout is set on the handle before each direct run, so a changed ConnectionTimeout
    // applies to the next statement.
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

// Chooses a parameter type from the variant's kind; any kind not listed gives ftUnknown.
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
  // Values match parameters by position, not by name: the i-th value fills the i-th scanned name.
  // A name without a value, or with a null one, gets no type and no value. Example: ":a, :b" with
  // the single value 5 gives a as ftLargeint 5 and leaves b empty.
  for (size_t i = 0; i < scanned.Names.size(); ++i) {
    TDbParam param(scanned.Names[i]);
    param.ParamType = TParamType::ptInput;
    if (i < params.size() && !params[i].IsNull()) {
      param.DataType = FieldTypeOfValue(params[i]);
      param.Value = params[i];
    }
    db_params.Add(std::move(param));
  }
  // The parameters are built once, before the loop, so a repeated run after a failover binds the
  // same values.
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
      // Every failure disconnects first; a failover with any cause other than clExecute is
      // rethrown, and so is every other exception.
      InternalDisconnect();
      // The session was lost and reconnected with the order to run the statement again.
      if (failover.ConnLostCause != clExecute) throw;
      // RestoreAfterFailover runs before the loop connects and executes again.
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
  // With no session, a temporary one reports the version. Direct is set on it first because the
  // reported client depends on it.
  TMySQLConnection probe;
  probe.SetProp(prDirect, Options().Direct());
  return probe.ClientVersion();
}

std::string TMyConnection::ServerVersion() const {
  if (!Connected()) return {};
  return session_->ServerVersion();
}

}  // namespace zel
