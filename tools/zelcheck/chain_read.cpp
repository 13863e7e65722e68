#include "chain_read.h"

#include <algorithm>
#include <cmath>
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
#include "history_days.h"
#include "mysql/facade/api_direct.h"
#include "mysql/protocol/session.h"
#include "mysql/session/connection.h"
#include "mysql/session/my_error.h"
#include "platform/ansi_text.h"
#include "platform/number_text.h"
#include "product_list_rules.h"
#include "routines/copy_journal.h"
#include "routines/failed_copy.h"
#include "sql_output.h"

namespace zelcheck {
namespace {

constexpr unsigned kNoSuchTable = 1146;
// Room for the first kChainListLimit entries of a joined list (at most 100 description bytes,
// each written in two at most, and two numbers each), with margin.
constexpr int kChainListBytes = 65536;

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

// The direct protocol, connecting to the store's local socket when SOQUETE names one (the
// connection component itself knows only the server's default socket).
class StoreFacade : public zel::TMySQLAPIDirect {
 public:
  explicit StoreFacade(std::string socket) : socket_(std::move(socket)) {}
  zel::PMYSQL mysql_real_connect(zel::PMYSQL mysql, const std::string& host,
                                 const std::string& user, const std::string& password,
                                 const std::string& database, unsigned port,
                                 const std::string& unix_socket,
                                 unsigned long client_flags) override {
    return TMySQLAPIDirect::mysql_real_connect(mysql, host, user, password, database, port,
                                               socket_.empty() ? unix_socket : socket_,
                                               client_flags);
  }

 private:
  std::string socket_;
};

// The program's connection component on that facade: the journal's readers and the copy proof
// (routines/copy_journal.h, routines/failed_copy.h) run on the chain's own session.
class StoreConnection : public zel::TMyConnection {
 public:
  explicit StoreConnection(zel::TMySQLAPI& facade) : zel::TMyConnection("chain"), facade_(facade) {}

 protected:
  void AssignSessionProperties(zel::TMySQLConnection& session) override {
    zel::TMyConnection::AssignSessionProperties(session);
    session.UseFacade(facade_);
  }

 private:
  zel::TMySQLAPI& facade_;
};

// One session with the store's server; every failure is kept as code and message.
class StoreSession {
 public:
  StoreSession(const ChainStore& store, const ChainLogin& login)
      : store_(store), login_(login), facade_(store.Soquete), connection_(facade_) {}

  bool Open() {
    connection_.LoginPrompt = false;
    connection_.SetUsername(login_.User);
    connection_.SetPassword(login_.Password);
    // The store connection's own bound (capped as the program caps it).
    connection_.SetConnectionTimeout(zel::MyLojaDesign().ConnectionTimeout);
    if (!store_.Soquete.empty()) connection_.Options().SetProtocol(zel::mpPipe);
    connection_.SetPort(store_.Porta);
    connection_.SetServer(store_.Servidor.empty() ? "localhost" : store_.Servidor);
    connection_.SetDatabase(store_.Banco);
    return Run([this] { connection_.Open(); });
  }

  // Runs `sql` and hands every row to `take`, bounded by kChainStatementSeconds; false on failure
  // (code and message kept).
  template <typename Take>
  bool Query(const std::string& sql, Take take) {
    zel::TMySQLAPI& api = connection_.Session()->API();
    const zel::PMYSQL handle = connection_.Session()->Handle();
    api.SetTimeout(handle, kChainStatementSeconds);
    if (api.mysql_real_query(handle, sql) != 0) return Fail(api, handle);
    zel::PMYSQL_RES result = api.mysql_use_result(handle);
    if (result == nullptr) return api.mysql_errno(handle) == 0 || Fail(api, handle);
    Row row(api.mysql_num_fields(result));
    while (zel::PMYSQL_ROW fetched = api.mysql_fetch_row(result)) {
      api.RowValues(result, fetched, std::span(row));
      take(row);
    }
    const bool ok = api.mysql_errno(handle) == 0;
    api.mysql_free_result(result);
    return ok || Fail(api, handle);
  }

  // Runs `read`, which reads through the connection component; false on failure (code and message
  // kept).
  template <typename Read>
  bool Run(Read read) {
    try {
      read();
      return true;
    } catch (const zel::EDbError& error) {
      const auto* my = dynamic_cast<const zel::EMyError*>(&error);
      return Fail(static_cast<unsigned>(error.ErrorCode),
                  my != nullptr ? my->RawMessage : std::string(error.what()));
    } catch (const zel::Exception& error) {
      return Fail(0, error.what());
    }
  }

  bool NoBackslashEscapes() const {
    return (connection_.Session()->ServerStatus() & zel::kServerStatusNoBackslashEscapes) != 0;
  }

  zel::TMyConnection& Connection() { return connection_; }
  unsigned Code() const { return code_; }
  const std::string& Message() const { return message_; }

 private:
  bool Fail(zel::TMySQLAPI& api, zel::PMYSQL handle) {
    return Fail(api.mysql_errno(handle), api.mysql_error(handle));
  }
  bool Fail(unsigned code, std::string message) {
    code_ = code;
    message_ = std::move(message);
    return false;
  }

  const ChainStore& store_;
  const ChainLogin& login_;
  StoreFacade facade_;
  StoreConnection connection_;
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

// A day as the days statement gives it, before the rarer reads complete it.
struct DayRead {
  ChainDay Day;
  std::int64_t CodedRows = 0;  // rows with a product code (more than products: closed twice)
  std::int64_t FirstRow = 0;   // the least Controle of the day's rows
  bool InJournal = false;      // the journal holds an entry of the day
  std::int64_t Concluded = 0, Copying = 0;
};

bool ClosedTwice(const DayRead& read) { return read.CodedRows > read.Day.Products; }

// The text of a list's products as the products statement sends them: entries "code,quantity,
// description," between '|', the description's '^', '|' and ',' written "^^", "^!" and "^;".
// Reading stops at an entry that does not read whole.
void ReadListed(std::string_view text, std::vector<ChainProduct>& products) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('|'), text.size());
    const std::string_view entry = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t first = entry.find(',');
    const std::size_t second = entry.find(',', first + 1);
    const std::size_t third = entry.find(',', second + 1);
    if (first == std::string_view::npos || second == std::string_view::npos ||
        third != entry.size() - 1)
      return;
    ChainProduct product;
    product.Code = std::string(entry.substr(0, first));
    const std::string_view quantity = entry.substr(first + 1, second - first - 1);
    if (!quantity.empty() && !zel::TryTextToFloat(quantity, product.Quantity, '.')) return;
    const std::string_view name = entry.substr(second + 1, third - second - 1);
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (name[i] != '^') {
        product.Name += name[i];
        continue;
      }
      const char escaped = i + 1 < name.size() ? name[++i] : '\0';
      if (escaped != '^' && escaped != '!' && escaped != ';') return;
      product.Name += escaped == '!' ? '|' : escaped == ';' ? ',' : '^';
    }
    products.push_back(std::move(product));
  }
}

}  // namespace

std::string ChainDaysStatement(const ChainStore& store, zel::TDateTime reference, int days,
                               const std::string& journal_key, bool no_backslash_escapes) {
  const std::string table = zel::QuotedTableName(store.TabelaEstoque, "TABELAESTOQUE");
  const int rows = std::max(kChainDayRows, days);
  // One grouping of the rows per day; its columns: day, products, coded rows, cost, sale, latest
  // time, first row. Then, of the journal, per day: entries, completed copies, copies left
  // running, the mode of the latest completed copy.
  const std::string history =
      "(SELECT Data, DATE_FORMAT(Data, '%Y-%m-%d') AS dia, COUNT(DISTINCT Codigoproduto) AS n, "
      "COUNT(Codigoproduto) AS coded, SUM(Quantidade * custo) AS cost, SUM(Quantidade * preco) "
      "AS sale, MAX(Hora) AS hora, MIN(Controle) AS first_row FROM " +
      table + " WHERE Data <= " + DateLiteral(reference) + BranchFilter(store) +
      " GROUP BY Data ORDER BY Data DESC LIMIT " + std::to_string(rows) + ") AS d";
  // Every row also says whether the server's room for a joined value is too short for the
  // products statement's lists.
  const std::string columns =
      "SELECT d.dia, d.n, d.coded, d.cost, d.sale, d.hora, d.first_row, @@group_concat_max_len < " +
      std::to_string(kChainListBytes) + ", ";
  if (journal_key.empty()) return columns + "NULL, NULL, NULL, NULL FROM " + history;
  // The journal's entries of every day read, whatever its date: it holds one row per copy.
  return columns + "j.entries, j.concluded, j.copying, j.modo FROM " + history +
         " LEFT JOIN (SELECT data, COUNT(*) AS entries, SUM(estado = 'concluida') AS concluded, "
         "SUM(estado = 'copiando') AS copying, SUBSTRING(MAX(CASE WHEN estado = 'concluida' THEN "
         "CONCAT(LPAD(id, 20, '0'), modo) END), 21) AS modo FROM " +
         std::string(zel::kCopyJournalTable) +
         " WHERE tabela = " + zel::QuoteSqlString(journal_key, no_backslash_escapes) +
         " AND data <= " + DateLiteral(reference) +
         (store.Filial ? " AND filial = " + std::to_string(*store.Filial) : std::string()) +
         " GROUP BY data) AS j ON j.data = d.Data";
}

std::string ChainProductsStatement(const ChainStore& store, const std::string& last,
                                   const std::vector<std::string>& closings,
                                   std::int64_t first_row) {
  const std::string table = zel::QuotedTableName(store.TabelaEstoque, "TABELAESTOQUE");
  const std::string narrowing =
      BranchFilter(store) +
      (first_row > 0 ? " AND Controle >= " + std::to_string(first_row) : std::string());
  const bool still = closings.size() >= 2;
  // One grouping of the closings' rows per product. Each list comes back as its count and the
  // first kChainListLimit entries by description and code, joined by the server (the separators
  // in a description escaped, as ReadListed reads them).
  const auto listed = [](const std::string& flag, const std::string& text,
                         const std::string& name) {
    return "SUBSTRING_INDEX(GROUP_CONCAT(CASE WHEN " + flag + " = 1 THEN " + text +
           " END ORDER BY " + name + ", code SEPARATOR '|'), '|', " +
           std::to_string(kChainListLimit) + ")";
  };
  const auto entry = [](const std::string& quantity, const std::string& name) {
    return "CONCAT(COALESCE(code, ''), ',', COALESCE(" + quantity +
           ", ''), ',', COALESCE(REPLACE(REPLACE(REPLACE(" + name +
           ", '^', '^^'), '|', '^!'), ',', '^;'), ''), ',')";
  };
  return "SELECT SUM(out_of_stock), SUM(still), " +
         listed("out_of_stock", entry("last_quantity", "last_name"), "last_name") + ", " +
         listed("still", entry("least", "name"), "name") +
         " FROM (SELECT Codigoproduto AS code, MAX(descricao) AS name, " + DescriptionOnDay(last) +
         " AS last_name, " + QuantityOnDay(last) + " AS last_quantity, MIN(Quantidade) AS least, " +
         "COALESCE(" + OutOfStockCondition(last) + ", 0) AS out_of_stock, " +
         (still ? "COALESCE(" + NotMovingCondition(closings) + ", 0)" : std::string("0")) +
         " AS still" + ClosingProductGroups(table, closings, narrowing) + ") AS g";
}

ChainStoreReport ReadChainStore(const ChainStore& store, const ChainReadSettings& settings) {
  ChainStoreReport report;
  report.Name = store.Name;
  const ChainLogin login = LoginFor(store, settings);
  StoreSession session(store, login);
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
  std::string journal_key = zel::HistoryTableKey(session.Connection(), store.TabelaEstoque);
  std::vector<DayRead> days;
  bool short_lists = false;  // the server's group_concat_max_len is too short for the lists
  const auto take_day = [&](const Row& row) {
    if (!row[0]) return;
    DayRead read;
    read.Day.Date = DateValue(row[0]).value_or(0);
    read.Day.Products = CountValue(row[1]);
    read.CodedRows = CountValue(row[2]);
    read.Day.Cost = NumberValue(row[3]);
    read.Day.Sale = NumberValue(row[4]);
    const auto time = TimeValue(row[5]);
    read.Day.HasTime = time.has_value();
    read.Day.LastTime = time.value_or(0);
    read.FirstRow = CountValue(row[6]);
    short_lists = CountValue(row[7]) != 0;
    read.InJournal = CountValue(row[8]) > 0;
    read.Concluded = CountValue(row[9]);
    read.Copying = CountValue(row[10]);
    // A day the journal does not know was closed by a program without it.
    read.Day.Complete = !read.InJournal || read.Concluded > 0;
    if (read.Concluded > 0) read.Day.Mode = std::string(row[11].value_or(""));
    days.push_back(read);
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
    days.clear();
    if (!read_days()) return fail();
  }

  // 2. A day closed twice counts each product once, its latest copy, as zelcheck history counts it.
  std::vector<std::string> twice;
  for (const DayRead& read : days)
    if (ClosedTwice(read)) twice.push_back(zel::IsoDateText(read.Day.Date));
  if (!twice.empty()) {
    std::map<std::string, std::pair<double, double>> once;  // per day: cost and sale
    const bool read =
        session.Query(OncePerProductStatement(store.TabelaEstoque, twice), [&](const Row& row) {
          if (!row[0]) return;
          if (store.Filial && (!row[1] || std::llround(NumberValue(row[1])) != *store.Filial))
            return;
          auto& [cost, sale] = once[std::string(*row[0])];
          cost += NumberValue(row[3]);
          sale += NumberValue(row[4]);
        });
    if (!read) return fail();
    for (DayRead& day : days) {
      const auto figures = once.find(zel::IsoDateText(day.Day.Date));
      if (!ClosedTwice(day) || figures == once.end()) continue;
      day.Day.Cost = figures->second.first;
      day.Day.Sale = figures->second.second;
    }
  }

  // 3. A copy left running with none completed that day counts when its rows are proven whole,
  // as the closing counts it.
  const std::string quoted = zel::QuotedTableName(store.TabelaEstoque, "TABELAESTOQUE");
  for (DayRead& day : days) {
    if (day.Day.Complete || day.Copying == 0) continue;
    const bool read = session.Run([&] {
      for (const zel::CopyJournalEntry& entry : zel::ReadCopiesOfDay(
               session.Connection(), journal_key, zel::IsoDateText(day.Day.Date))) {
        if (entry.State != "copiando" || (store.Filial && entry.Branch != *store.Filial)) continue;
        if (!zel::ProveCopyRows(session.Connection(), quoted, entry).Complete) continue;
        day.Day.Complete = true;
        day.Day.Mode = std::string(zel::ClosingModeText(entry.Mode));
      }
    });
    if (!read) return fail();
  }

  std::sort(days.begin(), days.end(),
            [](const DayRead& a, const DayRead& b) { return a.Day.Date > b.Day.Date; });
  std::vector<std::string> closings;  // the last `days` complete closings, newest first
  std::int64_t first_row = 0;         // the least Controle of their rows
  for (const DayRead& read : days) {
    const ChainDay& day = read.Day;
    report.Days.push_back(day);
    if (!day.Complete) continue;
    if (!report.Last)
      report.Last = day;
    else if (!report.Previous)
      report.Previous = day;
    if (static_cast<int>(closings.size()) < settings.Days) {
      closings.push_back(zel::IsoDateText(day.Date));
      if (first_row == 0 || read.FirstRow < first_row) first_row = read.FirstRow;
    }
  }
  const bool closed = report.Last && report.Last->Date == settings.Reference;
  report.Situation = closed ? ChainSituation::Closed : ChainSituation::NotClosed;
  report.ReferenceIncomplete =
      !closed && !report.Days.empty() && report.Days.front().Date == settings.Reference;

  // 4. The products out of stock on the last closing and not moving over the last closings. A
  // server that would cut the joined lists short of their first products is given room for them
  // first (for this session only).
  if (report.Last) {
    report.NotMovingClosings = static_cast<int>(closings.size());
    if (short_lists &&
        !session.Query("SET SESSION group_concat_max_len = " + std::to_string(kChainListBytes),
                       [](const Row&) {}))
      return fail();
    const bool read =
        session.Query(ChainProductsStatement(store, closings.front(), closings, first_row),
                      [&report](const Row& row) {
                        report.OutOfStock = CountValue(row[0]);
                        report.NotMoving = CountValue(row[1]);
                        ReadListed(row[2].value_or(""), report.OutOfStockList);
                        ReadListed(row[3].value_or(""), report.NotMovingList);
                      });
    if (!read) return fail();
  }
  return report;
}

}  // namespace zelcheck
