#include "data/data_module.h"

#include "config/admin_settings.h"
#include "data/declared_fields.h"
#include "mysql/session/my_error.h"

namespace zel {

namespace {

void Configure(TMyConnection& connection, const ConnectionDesign& design,
               ConnectionLostCounter* lost) {
  connection.LoginPrompt = false;
  connection.SetUsername(design.Username);
  connection.SetPassword(design.Password);
  connection.SetConnectionTimeout(design.ConnectionTimeout);
  connection.SetPooling(design.Pooling);
  connection.Options().SetDirect(design.Direct);
  if (lost) {
    connection.OnConnectionLost = [lost](TComponent&, TComponent*, TConnLostCause,
                                         TRetryMode& retry_mode) {
      retry_mode = static_cast<TRetryMode>(lost->Consult());
    };
  }
}

void Declare(TCustomMyDataSet& dataset, TMyConnection& connection) {
  dataset.SetConnection(&connection);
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

// The creation handler's step for one connection: close; Port, Server, Database; open.
void OpenFromSection(TMyConnection& connection, int port, const std::string& server,
                     const std::string& database) {
  connection.Close();
  connection.SetPort(port);
  connection.SetServer(server);
  connection.SetDatabase(database);
  connection.Open();
}

}  // namespace

void ReplaceSql(TMyQuery& dataset, std::string_view text) {
  dataset.Close();
  dataset.SQL().Clear();
  dataset.SQL().SetText(std::string(text));
}

TDM::TDM() {
  Configure(MyConnection1, MyConnection1Design(), &MyConnection1Lost);
  Configure(MyLoja, MyLojaDesign(), &MyLojaLost);
  Configure(MyGerenciamento, MyGerenciamentoDesign(), &MyGerenciamentoLost);
  Configure(MyQuorvan, MyQuorvanDesign(), nullptr);
  Configure(MyEstoque, MyEstoqueDesign(), &MyEstoqueLost);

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
  struct Step {
    TMyConnection& Connection;
    int Port;
    const std::string& Server;
    const std::string& Database;
  };
  const Step steps[] = {
      {MyConnection1, settings.LocalPorta, settings.LocalServidor, settings.LocalBanco},
      {MyLoja, settings.LojaPorta, settings.LojaServidor, settings.LojaBanco},
      {MyQuorvan, settings.QuorvanPorta, settings.QuorvanServidor, settings.QuorvanBanco},
      {MyGerenciamento, settings.GerenciaPorta, settings.GerenciaServidor, settings.GerenciaBanco},
  };
  for (const Step& step : steps) {
    try {
      OpenFromSection(step.Connection, step.Port, step.Server, step.Database);
    } catch (const EDbError& failure) {
      if (&step.Connection != &MyQuorvan) RaiseWithPlace(step.Connection, failure);
      // The online service is used by no routine: the store starts without it.
      if (OnStep)
        OnStep(step.Connection.Name + " not open (no routine needs it): " + failure.what() + " " +
               ConnectionFailureNote(PlaceOf(step.Connection), failure.ErrorCode, failure.what()));
      continue;
    }
    if (OnStep) OnStep(step.Connection.Name + " open");
  }
  MyGerenciamento.ExecSQL(StockHistoryCreateStatement(
      TableNameInsideQuotes(settings.GerenciaTabela, "[GERENCIA] TABELA")));
  if (OnStep) OnStep("stock-history table " + settings.GerenciaTabela + " checked");
}

void TDM::OpenStore(const AdminSettings& settings) {
  try {
    OpenFromSection(MyLoja, settings.LojaPorta, settings.LojaServidor, settings.LojaBanco);
  } catch (const EDbError& failure) {
    RaiseWithPlace(MyLoja, failure);
  }
}

ConnectionPlace TDM::PlaceOf(const TMyConnection& connection) const {
  ConnectionPlace place;
  const std::pair<const TMyConnection*, const ConnectionDesign*> designs[] = {
      {&MyConnection1, &MyConnection1Design()},
      {&MyLoja, &MyLojaDesign()},
      {&MyGerenciamento, &MyGerenciamentoDesign()},
      {&MyQuorvan, &MyQuorvanDesign()},
      {&MyEstoque, &MyEstoqueDesign()},
  };
  for (const auto& [c, design] : designs)
    if (c == &connection) place.Section = design->Section;
  place.Server = connection.Server();
  place.Port = connection.Port();
  place.Database = connection.Database();
  place.User = connection.Username();
  const auto source = user_sources_.find(&connection);
  place.UserSource = source != user_sources_.end() ? source->second : std::string(kBuiltInSource);
  return place;
}

void TDM::SetUserSource(const TMyConnection& connection, std::string source) {
  user_sources_[&connection] = std::move(source);
}

void TDM::RaiseLostConnectionWithPlace(const EDbError& failure) const {
  // The dataset that met the failure may be gone by now (a routine's own dataset): the connection
  // is found among this module's by its address alone.
  if (!failure.IsFatalError() || dynamic_cast<const EMyError*>(&failure) == nullptr) return;
  for (const TMyConnection* connection : {&MyConnection1, &MyLoja, &MyGerenciamento, &MyQuorvan}) {
    if (static_cast<const TComponent*>(connection) != failure.FailedConnection) continue;
    if (PlaceOf(*connection).Section.empty()) return;
    RaiseWithPlace(*connection, failure);
  }
}

void TDM::RaiseWithPlace(const TMyConnection& connection, const EDbError& failure) const {
  const ConnectionPlace place = PlaceOf(connection);
  const auto* my = dynamic_cast<const EMyError*>(&failure);
  if (place.Section.empty() || my == nullptr) throw;
  const std::string note = ConnectionFailureNote(place, my->ErrorCode, my->RawMessage);
  EMyError noted(my->ErrorCode, my->RawMessage + "\n" + note, my->Component);
  noted.FailedComponent = my->FailedComponent;
  noted.FailedConnection = my->FailedConnection;
  throw noted;
}

void TDM::OpenLocal(const AdminSettings& settings) {
  OpenFromSection(MyConnection1, settings.LocalPorta, settings.LocalServidor, settings.LocalBanco);
}

TWindowDatasets::TWindowDatasets(TDM& dm) {
  Declare(tbEstoque, dm.MyLoja, design_sql::kEstoque);
  tbEstoque.SetAutoRefreshInterval(2);
  tbEstoque.SetAutoRefresh(true);
  Declare(tbProduto, dm.MyConnection1, design_sql::kProduto);
  Declare(tbMyTrabalhos, dm.MyLoja, design_sql::kTrabalhos);
  Declare(tbMyNumeroCaixaLoja, dm.MyLoja, design_sql::kNumeroCaixaLoja);
  Declare(tbTurno, dm.MyConnection1, design_sql::kTurno);
  Declare(tbAbre, dm.MyConnection1, design_sql::kAbre);
}

}  // namespace zel
