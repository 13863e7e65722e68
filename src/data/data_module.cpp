#include "data/data_module.h"

#include "config/admin_settings.h"
#include "data/declared_fields.h"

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
    OpenFromSection(step.Connection, step.Port, step.Server, step.Database);
    if (OnStep) OnStep(step.Connection.Name + " open");
  }
  MyGerenciamento.ExecSQL(StockHistoryCreateStatement(
      TableNameInsideQuotes(settings.GerenciaTabela, "[GERENCIA] TABELA")));
  if (OnStep) OnStep("stock-history table " + settings.GerenciaTabela + " checked");
}

void TDM::OpenStore(const AdminSettings& settings) {
  OpenFromSection(MyLoja, settings.LojaPorta, settings.LojaServidor, settings.LojaBanco);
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
