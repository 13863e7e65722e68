/*
 * Sets up the data module's database connections and datasets, and opens the connections from
 * their Admin.ini sections in a fixed order. The constructor configures each connection from its
 * design and declares each dataset's fields and SQL. Create then opens the connections; when a
 * required one fails, it records which section failed against every connection left unopened, and
 * their BeforeConnect hooks refuse to connect. Failures are rethrown with a line naming the
 * section, server, port and likely cause, built from PlaceOf and the user source recorded by
 * SetUserSource.
 */
#include "data/data_module.h"

#include <stdexcept>

#include "config/admin_settings.h"
#include "data/declared_fields.h"
#include "mysql/session/my_error.h"
#include "platform/ansi_text.h"

namespace zel {

namespace {

void Configure(TMyConnection& connection, const ConnectionDesign& design,
               ConnectionLostCounter* lost) {
  // The login prompt is turned off, and the user and password start from the design's values.
  connection.LoginPrompt = false;
  connection.SetUsername(design.Username);
  connection.SetPassword(design.Password);
  connection.SetConnectionTimeout(design.ConnectionTimeout);
  connection.SetPooling(design.Pooling);
  connection.Options().SetDirect(design.Direct);
  if (lost) {
    // On each lost connection the counter's Consult result decides the retry mode, cast directly
    // to TRetryMode.
    connection.OnConnectionLost = [lost](TComponent&, TComponent*, TConnLostCause,
                                         TRetryMode& retry_mode) {
      retry_mode = static_cast<TRetryMode>(lost->Consult());
    };
  }
}

void Declare(TCustomMyDataSet& dataset, TMyConnection& connection) {
  dataset.SetConnection(&connection);
  // Each field listed for the dataset's name is added with its declared type; only string fields
  // take a size.
  for (const DeclaredField& f : DeclaredFieldsOf(dataset.Name)) {
    TField* field = nullptr;
    switch (f.Type) {
      case DeclaredType::kInteger: field = &dataset.AddField<TIntegerField>(f.Name); break;
      case DeclaredType::kSmallint: field = &dataset.AddField<TSmallintField>(f.Name); break;
      case DeclaredType::kLargeint: field = &dataset.AddField<TLargeintField>(f.Name); break;
      case DeclaredType::kFloat: field = &dataset.AddField<TFloatField>(f.Name); break;
      case DeclaredType::kString: field = &dataset.AddField<TStringField>(f.Name, f.Size); break;
      case DeclaredType::kDate: field = &dataset.AddField<TDateField>(f.Name); break;
      case DeclaredType::kTime: field = &dataset.AddField<TTimeField>(f.Name); break;
      case DeclaredType::kDateTime: field = &dataset.AddField<TDateTimeField>(f.Name); break;
      case DeclaredType::kMemo: field = &dataset.AddField<TMemoField>(f.Name); break;
    }
    if (f.AutoInc) field->AutoGenerateValue = arAutoInc;
  }
}

void Declare(TMyQuery& dataset, TMyConnection& connection, std::string_view sql) {
  Declare(static_cast<TCustomMyDataSet&>(dataset), connection);
  ReplaceSql(dataset, sql);
}

// The creation handler's step for one connection: close; Port, Server, Database (and whether the
// pre-4.1 password method is allowed) from its section; open.
void OpenFromSection(TMyConnection& connection, const ConnectionDesign& design,
                     const AdminSettings& settings) {
  // Closing first lets the new port, server and database take effect even on a connection that is
  // already open.
  connection.Close();
  // Only the exact text "S" allows the pre-4.1 password method; "s" or "SIM" do not.
  connection.AllowOldPassword = settings.*design.AllowOldPassword == "S";
  connection.SetPort(settings.*design.Port);
  connection.SetServer(settings.*design.Server);
  connection.SetDatabase(settings.*design.Database);
  connection.Open();
}

}  // namespace

void ReplaceSql(TMyQuery& dataset, std::string_view text) {
  // The dataset is closed before its SQL is replaced, so it is not left open on the old text.
  dataset.Close();
  dataset.SQL().Clear();
  dataset.SQL().SetText(std::string(text));
}

TDM::TDM() {
  for (const ConnectionDesign& design : ConnectionDesigns()) {
    TMyConnection& connection = Connection(design);
    Configure(connection, design, design.LostHandler ? &LostCounter(design) : nullptr);
    // A connection that the creation handler left unconfigured, because an earlier one failed,
    // would otherwise reach the defaults (this machine, port 3306) and report them as its own.
    connection.BeforeConnect = [this, &connection](TComponent&) {
      const auto failed = unconfigured_.find(&connection);
      if (failed == unconfigured_.end()) return;
      // Error code 0 and a set FailedConnection let the raise path find this connection by
      // address.
      EDbError error(0, UnconfiguredConnectionText(PlaceOf(connection).Section, failed->second),
                     connection.Name);
      error.FailedConnection = &connection;
      throw error;
    };
  }
  Declare(tbConfiguracao, MyConnection1);
  tbConfiguracao.SetTableName(std::string(design_sql::kConfiguracaoTable));
  Declare(tbFilial, MyConnection1, design_sql::kFilial);
  Declare(tblancapagarfixa, MyLoja, design_sql::kLancaPagarFixa);
  Declare(tbFornecedor, MyConnection1, design_sql::kFornecedor);
  Declare(tbPagar, MyConnection1, design_sql::kPagar);
  Declare(tbestoquecliente, MyGerenciamento, design_sql::kEstoqueCliente);
  Declare(tbmovimentacao, MyGerenciamento, design_sql::kMovimentacao);
}

void TDM::Create(const AdminSettings& settings) {
  const auto designs = OpenedConnectionDesigns();
  // Connections open in the order of OpenedConnectionDesigns. For example, if the second of four
  // fails and is not MayFail, the third and fourth are marked with its section before the error is
  // raised. Later attempts to open them then fail with that text instead of reaching default
  // settings.
  for (size_t i = 0; i < designs.size(); ++i) {
    const ConnectionDesign& design = designs[i];
    TMyConnection& connection = Connection(design);
    try {
      OpenFromSection(connection, design, settings);
    } catch (const EDbError& failure) {
      if (!design.MayFail) {
        for (size_t later = i + 1; later < designs.size(); ++later)
          unconfigured_[&Connection(designs[later])] = design.Section;
        RaiseWithPlace(connection, failure);
      }
      // A failing MayFail connection is reported through OnStep with its note and left closed, and
      // the loop moves on.
      if (OnStep)
        OnStep(connection.Name +
               " not open (no routine needs it): " + NotedMessage(connection, failure));
      continue;
    }
    if (OnStep) {
      const ConnectionPlace place = PlaceOf(connection);
      OnStep(connection.Name + " open (user '" + place.User + "' from " + place.UserSource + ")");
    }
  }
  // This is reached only when every required connection opened, because a required failure has
  // already thrown. The table name goes through TableNameInsideQuotes, along with the key it came
  // from, before entering the statement.
  MyGerenciamento.ExecSQL(StockHistoryCreateStatement(
      TableNameInsideQuotes(settings.GerenciaTabela, "[GERENCIA] TABELA")));
  // This table is the management server's; the closing writes the store server's, TABELAESTOQUE.
  if (OnStep)
    OnStep("stock-history table " + settings.GerenciaTabela +
           " ([GERENCIA] TABELA) checked on MyGerenciamento; the closing writes " +
           settings.TabelaEstoque + " ([LOJA] TABELAESTOQUE) on MyLoja");
}

void TDM::OpenStore(const AdminSettings& settings) {
  try {
    // Reopens MyLoja alone, with a failure noted the same way as in Create.
    OpenFromSection(MyLoja, MyLojaDesign(), settings);
  } catch (const EDbError& failure) {
    RaiseWithPlace(MyLoja, failure);
  }
}

TMyConnection& TDM::Connection(const ConnectionDesign& design) {
  // Looks the connection up by Name among the five members; a design naming none of them throws
  // logic_error.
  for (TMyConnection* c : {&MyConnection1, &MyLoja, &MyGerenciamento, &MyQuorvan, &MyEstoque})
    if (c->Name == design.Name) return *c;
  throw std::logic_error(std::string("no connection ") + design.Name);
}

const ConnectionDesign* TDM::DesignOf(const TMyConnection& connection) const {
  for (const ConnectionDesign& design : ConnectionDesigns())
    if (connection.Name == design.Name) return &design;
  return nullptr;
}

// Only four connections have counters; a design with LostHandler set for any other name throws
// logic_error.
ConnectionLostCounter& TDM::LostCounter(const ConnectionDesign& design) {
  const std::pair<const char*, ConnectionLostCounter*> counters[] = {
      {"MyConnection1", &MyConnection1Lost},
      {"MyLoja", &MyLojaLost},
      {"MyGerenciamento", &MyGerenciamentoLost},
      {"MyEstoque", &MyEstoqueLost},
  };
  for (const auto& [name, counter] : counters)
    if (std::string_view(design.Name) == name) return *counter;
  throw std::logic_error(std::string("no connection-lost counter for ") + design.Name);
}

std::string TDM::NotedMessage(const TMyConnection& connection, const EDbError& failure) const {
  const auto* my = dynamic_cast<const EMyError*>(&failure);
  // An EMyError supplies the client's raw message for the note; other errors use what() for both
  // parts.
  const std::string& raw = my != nullptr ? my->RawMessage : std::string(failure.what());
  return std::string(failure.what()) + " " +
         ConnectionFailureNote(PlaceOf(connection), failure.ErrorCode, raw);
}

ConnectionPlace TDM::PlaceOf(const TMyConnection& connection) const {
  ConnectionPlace place;
  if (const ConnectionDesign* design = DesignOf(connection)) place.Section = design->Section;
  place.Server = connection.Server();
  place.Port = connection.Port();
  place.Database = connection.Database();
  place.User = connection.Username();
  // A source recorded by SetUserSource wins. Otherwise a non-empty username counts as built in and
  // an empty one as none.
  const auto source = user_sources_.find(&connection);
  if (source != user_sources_.end()) {
    place.UserSource = source->second.Text;
    place.UserOrigin = source->second.Origin;
  } else {
    place.UserSource = std::string(kBuiltInSource);
    place.UserOrigin = connection.Username().empty() ? LoginOrigin::None : LoginOrigin::BuiltIn;
  }
  return place;
}

void TDM::SetUserSource(const TMyConnection& connection, std::string source, LoginOrigin origin) {
  user_sources_[&connection] = {std::move(source), origin};
}

void TDM::RaiseLostConnectionWithPlace(const EDbError& failure) const {
  // The dataset that met the failure may be gone by now (a routine's own dataset): the connection
  // is found among this module's by its address alone.
  if (!failure.IsFatalError() || dynamic_cast<const EMyError*>(&failure) == nullptr) return;
  for (const ConnectionDesign& design : OpenedConnectionDesigns()) {
    const TMyConnection& connection = const_cast<TDM*>(this)->Connection(design);
    // Compared by address alone; when no opened connection matches, this returns without throwing.
    if (static_cast<const TComponent*>(&connection) == failure.FailedConnection)
      RaiseWithPlace(connection, failure);
  }
}

void TDM::RaiseWithPlace(const TMyConnection& connection, const EDbError& failure) const {
  const ConnectionPlace place = PlaceOf(connection);
  const auto* my = dynamic_cast<const EMyError*>(&failure);
  // throw; rethrows the exception being handled, so this must run inside a catch block.
  // Connections of unknown section and non-MySQL errors pass through unchanged.
  if (place.Section.empty() || my == nullptr) throw;
  const std::string note = ConnectionFailureNote(place, my->ErrorCode, my->RawMessage);
  // Raised once with its line already (the creation handler, then the handler's own wrapper).
  if (my->RawMessage.size() > note.size() &&
      my->RawMessage.compare(my->RawMessage.size() - note.size(), note.size(), note) == 0)
    throw;
  // The new error keeps the code, component, failed component and failed connection, so later
  // handlers can still find the connection.
  EMyError noted(my->ErrorCode, my->RawMessage + "\n" + note, my->Component);
  noted.FailedComponent = my->FailedComponent;
  noted.FailedConnection = my->FailedConnection;
  throw noted;
}

void TDM::OpenLocal(const AdminSettings& settings) {
  // Opens MyConnection1 without adding the place line, so a failure propagates as the client
  // raised it.
  OpenFromSection(MyConnection1, MyConnection1Design(), settings);
}

TWindowDatasets::TWindowDatasets(TDM& dm) {
  Declare(tbEstoque, dm.MyLoja, design_sql::kEstoque);
  // Auto refresh with interval 2 keeps tbEstoque re-reading its query on MyLoja.
  tbEstoque.SetAutoRefreshInterval(2);
  tbEstoque.SetAutoRefresh(true);
  Declare(tbProduto, dm.MyConnection1, design_sql::kProduto);
  Declare(tbMyTrabalhos, dm.MyLoja, design_sql::kTrabalhos);
  Declare(tbMyNumeroCaixaLoja, dm.MyLoja, design_sql::kNumeroCaixaLoja);
  Declare(tbTurno, dm.MyConnection1, design_sql::kTurno);
  Declare(tbAbre, dm.MyConnection1, design_sql::kAbre);
}

}  // namespace zel
