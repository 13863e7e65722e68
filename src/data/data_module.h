// The data module `DM` and the main window's datasets: the program's connections and every dataset
// the routines use, each with its design SQL and declared fields (data/design.h,
// data/declared_fields.h).
//
// TDM::Create is the data module's creation handler: it loads nothing itself (the caller hands it
// the settings), opens MyConnection1, MyLoja, MyQuorvan and MyGerenciamento in this order from
// their sections and runs the stock-history CREATE TABLE on MyGerenciamento. Any error stops it
// there and propagates (the caller shows it and start-up goes on), except a failure of MyQuorvan:
// the vendor's online service is used by no routine, so a store without internet still starts;
// its error goes to OnStep and the next connection opens. MyEstoque is never opened.
//
// A connection error that leaves the data module carries, under its own text, the Portuguese line
// of data/connection_failure.h naming the connection's section, server and port, once. When the
// creation handler stops at a connection, the ones after it stay unconfigured: opening one later
// raises "não configurada: a conexão [SECTION] falhou antes" instead of reaching the defaults.
// The connections are those of the design table (data/design.h).
// TDM::OpenStore opens MyLoja alone (TDM::OpenLocal MyConnection1 alone), with the same steps, for
// the support tools that read the store's tables.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "data/connection_failure.h"
#include "data/design.h"
#include "dataaccess/my_connection.h"
#include "dataaccess/my_query.h"
#include "dataaccess/my_table.h"

namespace zel {

struct AdminSettings;

class TDM {
 public:
  TDM();
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  // The creation handler (see above).
  void Create(const AdminSettings& settings);
  // Opens MyLoja from [LOJA] exactly as the creation handler does, and nothing else.
  void OpenStore(const AdminSettings& settings);
  // Opens MyConnection1 from [LOCAL] the same way, and nothing else.
  void OpenLocal(const AdminSettings& settings);

  // The connection of a design of data/design.h.
  TMyConnection& Connection(const ConnectionDesign& design);
  // The design of one of this module's connections, or null.
  const ConnectionDesign* DesignOf(const TMyConnection& connection) const;

  // Where a connection points and who logs in ("" section for MyEstoque and unknown ones).
  ConnectionPlace PlaceOf(const TMyConnection& connection) const;
  // Records where a connection's login name came from (data/connection_credentials.h).
  void SetUserSource(const TMyConnection& connection, std::string source, LoginOrigin origin);
  // The error's text followed by its Portuguese line, for the run log.
  std::string NotedMessage(const TMyConnection& connection, const EDbError& failure) const;
  // Raises `failure` of `connection` again with the Portuguese line added (an EMyError keeps its
  // class, code and component).
  // Called inside the handler that caught `failure`.
  [[noreturn]] void RaiseWithPlace(const TMyConnection& connection, const EDbError& failure) const;
  // When `failure` is a lost connection (a fatal error) that passed through one of this module's
  // connections, raises it again with the Portuguese line; otherwise returns.
  void RaiseLostConnectionWithPlace(const EDbError& failure) const;

  TMyConnection MyConnection1{"MyConnection1"};
  TMyConnection MyLoja{"MyLoja"};
  TMyConnection MyGerenciamento{"MyGerenciamento"};
  TMyConnection MyQuorvan{"MyQuorvan"};
  TMyConnection MyEstoque{"MyEstoque"};

  TMyTable tbConfiguracao{"tbConfiguracao"};
  TMyQuery tbFilial{"tbFilial"};
  TMyQuery tblancapagarfixa{"tblancapagarfixa"};
  TMyQuery tbFornecedor{"tbFornecedor"};
  TMyQuery tbPagar{"tbPagar"};
  TMyQuery tbestoquecliente{"tbestoquecliente"};
  TMyQuery tbmovimentacao{"tbmovimentacao"};

  // The connection-lost counters (one per handled connection).
  ConnectionLostCounter MyConnection1Lost, MyLojaLost, MyGerenciamentoLost, MyEstoqueLost;

  // Called after each connection of the creation handler opens and after the table creation
  // (the run log); may be empty.
  std::function<void(const std::string& step)> OnStep;

 private:
  struct UserSource {
    std::string Text;
    LoginOrigin Origin;
  };
  ConnectionLostCounter& LostCounter(const ConnectionDesign& design);

  std::map<const TMyConnection*, UserSource> user_sources_;
  // The connections the creation handler did not reach, with the section of the one that failed.
  std::map<const TMyConnection*, std::string> unconfigured_;
};

// The datasets the main window owns.
class TWindowDatasets {
 public:
  explicit TWindowDatasets(TDM& dm);
  TWindowDatasets(const TWindowDatasets&) = delete;
  TWindowDatasets& operator=(const TWindowDatasets&) = delete;

  TMyQuery tbEstoque{"tbEstoque"};
  TMyQuery tbProduto{"tbProduto"};
  TMyQuery tbMyTrabalhos{"tbMyTrabalhos"};
  TMyQuery tbMyNumeroCaixaLoja{"tbMyNumeroCaixaLoja"};
  TMyQuery tbTurno{"tbTurno"};
  TMyQuery tbAbre{"tbAbre"};
};

// Replaces a dataset's SQL text (closing it), as the routines do before Execute or Open.
void ReplaceSql(TMyQuery& dataset, std::string_view text);

}  // namespace zel
