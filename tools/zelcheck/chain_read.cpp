#include "chain_read.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "config/admin_settings.h"
#include "data/connection_failure.h"
#include "data/design.h"
#include "dataaccess/my_connection.h"
#include "datacore/sql_literals.h"
#include "datacore/sql_table_names.h"
#include "mysql/facade/api.h"
#include "mysql/protocol/session.h"
#include "platform/ansi_text.h"
#include "platform/number_text.h"
#include "product_list_rules.h"
#include "routines/copy_journal.h"
#include "sql_output.h"

namespace zelcheck {
namespace {

constexpr unsigned kNoSuchTable = 1146;

std::string DateLiteral(zel::TDateTime day) { return "'" + zel::IsoDateText(day) + "'"; }

// The text of a value, or nothing for NULL.
using Row = std::vector<std::optional<std::string_view>>;

double NumberValue(const std::optional<std::string_view>& value) {
  double number = 0;
  if (value && zel::TryTextToFloat(*value, number, '.')) return number;
  return 0;
}

std::int64_t CountValue(const std::optional<std::string_view>& value) {
  std::int64_t number = 0;
  if (value && zel::TryTextToInt64(*value, number)) return number;
  return 0;
}

std::optional<zel::TDateTime> DateValue(const std::optional<std::string_view>& value) {
  zel::TDateTime day = 0;
  if (!value || !zel::TryIsoDate(*value, day)) return std::nullopt;
  return day;
}

std::optional<zel::TDateTime> TimeValue(const std::optional<std::string_view>& value) {
  zel::TDateTime time = 0;
  if (!value || !zel::TryIsoTime(*value, time)) return std::nullopt;
  return time;
}

// The history table's rows of the store's branch (every branch without FILIAL).
std::string BranchFilter(const ChainStore& store) {
  return store.Filial ? " AND codigofilial = " + std::to_string(*store.Filial) : std::string();
}

// One session with the store's server; every failure is kept as code and message.
class StoreSession {
 public:
  StoreSession(zel::TMySQLAPI& api, const ChainStore& store, const ChainLogin& login)
      : api_(api), store_(store), login_(login) {}
  ~StoreSession() {
    if (handle_ != nullptr) api_.mysql_close(handle_);
  }
  StoreSession(const StoreSession&) = delete;
  StoreSession& operator=(const StoreSession&) = delete;

  bool Open() {
    handle_ = api_.mysql_init(nullptr);
    if (handle_ == nullptr) return Fail(2008, "no memory for a new session");
    // The store connection's own bound (capped as the program caps it).
    const unsigned timeout =
        static_cast<unsigned>(zel::BoundedHandshakeWait(zel::MyLojaDesign().ConnectionTimeout));
    api_.mysql_options(handle_, zel::MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    if (!store_.Soquete.empty()) {
      const unsigned protocol = zel::mpPipe;
      api_.mysql_options(handle_, zel::MYSQL_OPT_PROTOCOL, &protocol);
    }
    const std::string host = store_.Servidor.empty() ? "localhost" : store_.Servidor;
    if (api_.mysql_real_connect(handle_, host, login_.User, login_.Password, store_.Banco,
                                static_cast<unsigned>(store_.Porta), store_.Soquete,
                                zel::kFlagFoundRows) == nullptr)
      return Fail();
    api_.SetTimeout(handle_, kChainStatementSeconds);
    return true;
  }

  // Runs `sql` and hands every row to `take`; false on failure (code and message kept).
  template <typename Take>
  bool Query(const std::string& sql, Take take) {
    if (api_.mysql_real_query(handle_, sql) != 0) return Fail();
    zel::PMYSQL_RES result = api_.mysql_use_result(handle_);
    if (result == nullptr) return api_.mysql_errno(handle_) == 0 || Fail();
    Row row(api_.mysql_num_fields(result));
    while (zel::PMYSQL_ROW fetched = api_.mysql_fetch_row(result)) {
      api_.RowValues(result, fetched, std::span(row));
      take(row);
    }
    const bool ok = api_.mysql_errno(handle_) == 0;
    api_.mysql_free_result(result);
    return ok || Fail();
  }

  bool NoBackslashEscapes() {
    return (api_.ServerStatus(handle_) & zel::kServerStatusNoBackslashEscapes) != 0;
  }

  unsigned Code() const { return code_; }
  const std::string& Message() const { return message_; }

 private:
  bool Fail() { return Fail(api_.mysql_errno(handle_), api_.mysql_error(handle_)); }
  bool Fail(unsigned code, std::string message) {
    code_ = code;
    message_ = std::move(message);
    return false;
  }

  zel::TMySQLAPI& api_;
  const ChainStore& store_;
  const ChainLogin& login_;
  zel::PMYSQL handle_ = nullptr;
  unsigned code_ = 0;
  std::string message_;
};

ChainLogin LoginFor(const ChainStore& store, const ChainReadSettings& settings) {
  ChainLogin login = settings.DefaultLogin;
  if (store.Usuario) {
    login.User = *store.Usuario;
    login.UserSource = zel::Utf8ToAnsi(settings.StoresPath) + " [" + store.Name + "] USUARIO";
  }
  if (store.Senha) login.Password = *store.Senha;
  return login;
}

// The Portuguese line saying why the store could not be read.
std::string CauseLine(const ChainStore& store, const ChainLogin& login, unsigned code,
                      const std::string& message) {
  const bool own_login = store.Usuario.has_value() || store.Senha.has_value();
  const std::string where =
      "[" + store.Name + zel::Ansi("] servidor ") +
      (store.Soquete.empty() ? (store.Servidor.empty() ? "localhost" : store.Servidor) +
                                   ", porta " + std::to_string(store.Porta)
                             : zel::Ansi("local, soquete ") + store.Soquete) +
      ": ";
  if (code == kNoSuchTable)
    return where + zel::Ansi("a tabela de estoque '") + store.TabelaEstoque +
           zel::Ansi("' não existe no banco '") + store.Banco +
           zel::Ansi("'. Confira TABELAESTOQUE e BANCO dessa loja no arquivo de lojas.");
  if ((code == 1044 || code == 1045) && own_login)
    return where + zel::Ansi("acesso negado ao usuário '") + login.User +
           zel::Ansi(
               "'. Confira USUARIO e SENHA dessa loja no arquivo de lojas e as "
               "permissões desse usuário no servidor.");
  const zel::ConnectionPlace place{store.Name,  store.Servidor, store.Porta,
                                   store.Banco, login.User,     login.UserSource};
  // The note speaks of Admin.ini, where the program's connections are set; a store's are in the
  // stores file.
  std::string note = zel::ConnectionFailureNote(place, static_cast<int>(code), message);
  const std::string admin = " do Admin.ini";
  if (const std::size_t at = note.find(admin); at != std::string::npos)
    note.replace(at, admin.size(), " do arquivo de lojas");
  return note;
}

struct JournalDay {
  bool Completed = false;
  std::int64_t CompletedId = -1;
  std::string Mode;
};

}  // namespace

std::string ChainDaysStatement(const ChainStore& store, zel::TDateTime reference, int days,
                               const std::string& journal_key, bool no_backslash_escapes) {
  const std::string table = zel::QuotedTableName(store.TabelaEstoque, "TABELAESTOQUE");
  const int rows = std::max(kChainDayRows, days);
  // Both parts give the same nine columns: kind, day, products, cost, sale, time, state, mode,
  // last journal id.
  std::string sql =
      "(SELECT 1 AS kind, DATE_FORMAT(Data, '%Y-%m-%d') AS dia, COUNT(DISTINCT Codigoproduto) AS "
      "n, SUM(Quantidade * custo) AS cost, SUM(Quantidade * preco) AS sale, MAX(Hora) AS hora, "
      "NULL AS estado, NULL AS modo, NULL AS ultima FROM " +
      table + " WHERE Data <= " + DateLiteral(reference) + BranchFilter(store) +
      " GROUP BY Data ORDER BY Data DESC LIMIT " + std::to_string(rows) + ")";
  if (journal_key.empty()) return sql;
  return sql +
         " UNION ALL (SELECT 0, DATE_FORMAT(data, '%Y-%m-%d'), NULL, NULL, NULL, NULL, estado, "
         "modo, MAX(id) FROM " +
         std::string(zel::kCopyJournalTable) +
         " WHERE tabela = " + zel::QuoteSqlString(journal_key, no_backslash_escapes) +
         " AND data BETWEEN " + DateLiteral(reference - (rows - 1)) + " AND " +
         DateLiteral(reference) +
         (store.Filial ? " AND filial = " + std::to_string(*store.Filial) : std::string()) +
         " GROUP BY data, estado, modo)";
}

std::string ChainProductsStatement(const ChainStore& store, const std::string& last,
                                   const std::vector<std::string>& closings) {
  const std::string table = zel::QuotedTableName(store.TabelaEstoque, "TABELAESTOQUE");
  const std::string branch = BranchFilter(store);
  const std::string out_of_stock = OutOfStockGroups(table, last, branch);
  const std::string not_moving = NotMovingGroups(table, closings, branch);
  const std::string limit = " ORDER BY 4, 3 LIMIT " + std::to_string(kChainListLimit) + ")";
  // Every part gives the same five columns: kind, count, code, name, quantity.
  std::string sql =
      "(SELECT 2 AS kind, COUNT(*) AS n, NULL AS code, NULL AS name, NULL AS "
      "quantity FROM (SELECT Codigoproduto" +
      out_of_stock +
      ") AS o) UNION ALL (SELECT 3, NULL, Codigoproduto, MAX(descricao), "
      "MAX(Quantidade)" +
      out_of_stock + limit;
  if (closings.size() < 2) return sql;
  return sql + " UNION ALL (SELECT 4, COUNT(*), NULL, NULL, NULL FROM (SELECT Codigoproduto" +
         not_moving +
         ") AS p) UNION ALL (SELECT 5, NULL, Codigoproduto, MAX(descricao), MIN(Quantidade)" +
         not_moving + limit;
}

ChainStoreReport ReadChainStore(zel::TMySQLAPI& api, const ChainStore& store,
                                const ChainReadSettings& settings) {
  ChainStoreReport report;
  report.Name = store.Name;
  const ChainLogin login = LoginFor(store, settings);
  StoreSession session(api, store, login);
  // An unreachable store keeps nothing of what was read before the failure.
  const auto fail = [&] {
    report = ChainStoreReport{};
    report.Name = store.Name;
    report.Situation = ChainSituation::Unreachable;
    report.Error =
        "erro " + std::to_string(session.Code()) + ": " + OneLineMessage(session.Message());
    report.Cause = CauseLine(store, login, session.Code(), session.Message());
    return report;
  };
  if (!session.Open()) return fail();

  // 1. The days with rows and what the journal of copies says of them. A server without the
  // journal (closings by an older program) answers "table doesn't exist" for it, and the days are
  // read again without it: every day with rows then counts as complete.
  zel::TMyConnection key_of("chain");
  key_of.SetDatabase(store.Banco);
  std::string journal_key = zel::HistoryTableKey(key_of, store.TabelaEstoque);
  std::map<std::string, JournalDay> journal;
  const auto take_day = [&](const Row& row) {
    if (!row[1]) return;
    if (CountValue(row[0]) == 0) {
      JournalDay& day = journal[std::string(*row[1])];
      if (row[6].value_or("") != "concluida") return;
      day.Completed = true;
      const std::int64_t id = CountValue(row[8]);
      if (id > day.CompletedId) {
        day.CompletedId = id;
        day.Mode = std::string(row[7].value_or(""));
      }
      return;
    }
    ChainDay day;
    day.Date = DateValue(row[1]).value_or(0);
    day.Products = CountValue(row[2]);
    day.Cost = NumberValue(row[3]);
    day.Sale = NumberValue(row[4]);
    const auto time = TimeValue(row[5]);
    day.HasTime = time.has_value();
    day.LastTime = time.value_or(0);
    report.Days.push_back(day);
  };
  const auto read_days = [&] {
    return session.Query(ChainDaysStatement(store, settings.Reference, settings.Days, journal_key,
                                            session.NoBackslashEscapes()),
                         take_day);
  };
  if (!read_days()) {
    if (session.Code() != kNoSuchTable ||
        session.Message().find(zel::kCopyJournalTable) == std::string::npos)
      return fail();
    journal_key.clear();
    report.Days.clear();
    journal.clear();
    if (!read_days()) return fail();
  }
  std::sort(report.Days.begin(), report.Days.end(),
            [](const ChainDay& a, const ChainDay& b) { return a.Date > b.Date; });
  std::vector<std::string> closings;  // the last `days` complete closings, newest first
  for (ChainDay& day : report.Days) {
    const auto entry = journal.find(zel::IsoDateText(day.Date));
    if (entry != journal.end()) {
      day.Complete = entry->second.Completed;
      day.Mode = entry->second.Mode;
    }
    if (!day.Complete) continue;
    if (!report.Last)
      report.Last = day;
    else if (!report.Previous)
      report.Previous = day;
    if (static_cast<int>(closings.size()) < settings.Days)
      closings.push_back(zel::IsoDateText(day.Date));
  }
  const bool closed = report.Last && report.Last->Date == settings.Reference;
  report.Situation = closed ? ChainSituation::Closed : ChainSituation::NotClosed;
  report.ReferenceIncomplete =
      !closed && !report.Days.empty() && report.Days.front().Date == settings.Reference;

  // 2. The products out of stock on the last closing and not moving over the last closings.
  if (report.Last) {
    report.NotMovingClosings = static_cast<int>(closings.size());
    const bool read = session.Query(
        ChainProductsStatement(store, closings.front(), closings), [&report](const Row& row) {
          const std::int64_t kind = CountValue(row[0]);
          if (kind == 2) report.OutOfStock = CountValue(row[1]);
          if (kind == 4) report.NotMoving = CountValue(row[1]);
          if (kind == 3 || kind == 5)
            (kind == 3 ? report.OutOfStockList : report.NotMovingList)
                .push_back({std::string(row[2].value_or("")), std::string(row[3].value_or("")),
                            NumberValue(row[4])});
        });
    if (!read) return fail();
  }
  return report;
}

}  // namespace zelcheck
