#include "routines/copy_journal.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "datacore/db_error.h"
#include "datacore/sql_literals.h"
#include "platform/ascii_case.h"
#include "platform/number_text.h"
#include "routines/one_row_query.h"

namespace zel {

namespace {

constexpr int kNoSuchTable = 1146;
constexpr int kLockSliceSeconds = 2;
constexpr std::size_t kMaxLockName = 64;
constexpr std::string_view kLockPrefix = "zel-estoque:";
// The planned products are kept as text, codes separated by blanks, in pieces of at most this many
// bytes (a TEXT column), one row and one statement each: a few statements for a whole catalogue.
constexpr std::size_t kPlannedProductsPieceBytes = 60000;

// A text literal for the statements below (names from the settings, quotes escaped).
std::string Literal(std::string_view text) { return QuoteSqlString(text, false); }

// Opens `query`; false when the table it reads is not there (no copy has made it yet).
bool OpenUnlessMissing(TMyQuery& query) {
  try {
    query.Open();
  } catch (const EDbError& error) {
    if (error.ErrorCode == kNoSuchTable) return false;
    throw;
  }
  return true;
}

std::string ReadEntryColumns() {
  return "SELECT id, tabela, DATE_FORMAT(data, '%Y-%m-%d') AS dia, filial, modo, maquina, "
         "operador, sessao, controle_antes, incremento, deslocamento, previstas, estado, linhas "
         "FROM " +
         std::string(kCopyJournalTable);
}

CopyJournalEntry EntryFromRow(TMyQuery& q) {
  CopyJournalEntry e;
  e.Id = WholeValue(q.FieldByName("id"));
  e.TableKey = q.FieldByName("tabela").AsString();
  e.Date = q.FieldByName("dia").AsString();
  e.Branch = WholeValue(q.FieldByName("filial"));
  e.Mode = q.FieldByName("modo").AsString() == ClosingModeText(ClosingMode::Automatic)
               ? ClosingMode::Automatic
               : ClosingMode::Manual;
  e.Machine = q.FieldByName("maquina").AsString();
  e.Operator = q.FieldByName("operador").AsString();
  e.Session = WholeValue(q.FieldByName("sessao"));
  e.ControleBefore = WholeValue(q.FieldByName("controle_antes"));
  e.Increment = std::max<std::int64_t>(1, WholeValue(q.FieldByName("incremento")));
  e.Offset = std::max<std::int64_t>(1, WholeValue(q.FieldByName("deslocamento")));
  e.PlannedRows = WholeValue(q.FieldByName("previstas"));
  e.State = q.FieldByName("estado").AsString();
  e.WrittenWithPlannedProducts = !q.FieldByName("linhas").IsNull();
  return e;
}

// Who keeps the lock, for the operator ("da máquina ..."): the journal's copy of that session,
// else the session.
std::string LockHolderText(TMyConnection& store, std::string_view lock_name) {
  std::int64_t session = 0;
  QueryRow(store, "SELECT COALESCE(IS_USED_LOCK(" + Literal(lock_name) + "), 0) AS holder",
           [&](TMyQuery& q) { session = WholeValue(q.FieldByName("holder")); });
  if (session == 0) return Ansi("de uma sessão que acabou de terminar");
  std::string who = Ansi("da sessão ") + std::to_string(session) + " do servidor";
  try {
    TMyQuery query("copy journal");
    query.SetConnection(&store);
    ReplaceSql(query,
               "SELECT maquina, operador, DATE_FORMAT(inicio, '%d/%m/%Y %H:%i:%s') AS "
               "desde FROM " +
                   std::string(kCopyJournalTable) + " WHERE sessao = " + std::to_string(session) +
                   " AND estado = 'copiando' ORDER BY id DESC LIMIT 1");
    query.Open();
    query.First();
    if (!query.Eof())
      who = Ansi("da máquina ") + query.FieldByName("maquina").AsString() + " (operador " +
            query.FieldByName("operador").AsString() + ", desde " +
            query.FieldByName("desde").AsString() + ")";
    query.Close();
  } catch (const EDbError&) {
    // No journal yet: the session number is all there is to say.
  }
  return who;
}

}  // namespace

std::string_view ClosingModeText(ClosingMode mode) {
  return mode == ClosingMode::Automatic ? "automatico" : "manual";
}

std::string CopyJournalCreateStatement() {
  return "CREATE TABLE IF NOT EXISTS " + std::string(kCopyJournalTable) +
         " ("
         "id BIGINT NOT NULL AUTO_INCREMENT, "
         "tabela VARCHAR(200) NOT NULL, "
         "data DATE NOT NULL, "
         "filial BIGINT NOT NULL, "
         "modo VARCHAR(12) NOT NULL, "
         "maquina VARCHAR(64) NOT NULL, "
         "operador VARCHAR(64) NOT NULL, "
         "sessao BIGINT NOT NULL, "
         "controle_antes BIGINT NOT NULL, "
         "incremento INT NOT NULL, "
         "deslocamento INT NOT NULL, "
         "previstas BIGINT NOT NULL, "
         "estado VARCHAR(12) NOT NULL, "
         "linhas BIGINT NULL, "
         "inicio DATETIME NOT NULL, "
         "fim DATETIME NULL, "
         "PRIMARY KEY (id), KEY tabela_id (tabela, id)"
         ") ENGINE=InnoDB DEFAULT CHARSET=latin1";
}

std::string PlannedProductsCreateStatement() {
  return "CREATE TABLE IF NOT EXISTS " + std::string(kPlannedProductsTable) +
         " (transferencia BIGINT NOT NULL, parte INT NOT NULL, codigos TEXT NOT NULL, "
         "PRIMARY KEY (transferencia, parte)) ENGINE=InnoDB DEFAULT CHARSET=latin1";
}

int CopyLockIdleSeconds() {
  static const int seconds = [] {
    const char* text = std::getenv("ZEL_COPY_LOCK_IDLE_SECONDS");
    std::int64_t value = 0;
    if (text != nullptr && TryTextToInt64(text, value) && value >= 1 &&
        value <= kCopyLockIdleSeconds)
      return static_cast<int>(value);
    return kCopyLockIdleSeconds;
  }();
  return seconds;
}

std::string HistoryTableKey(const TMyConnection& store, std::string_view table) {
  std::string key(table);
  if (key.find('.') == std::string::npos) key = store.Database() + "." + key;
  return AsciiLowerCase(key);
}

std::string CopyLockName(std::string_view table_key) {
  std::string name = std::string(kLockPrefix) + std::string(table_key);
  const bool plain = std::all_of(table_key.begin(), table_key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '.';
  });
  if (plain && name.size() <= kMaxLockName) return name;
  // A long or unusual name: its 64-bit FNV-1a digest stands for it.
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : table_key) hash = (hash ^ c) * 1099511628211ull;
  static const char kHex[] = "0123456789abcdef";
  std::string digest(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) digest[static_cast<std::size_t>(i)] = kHex[hash & 15];
  return std::string(kLockPrefix) + digest;
}

void TakeCopyLock(TMyConnection& store, std::string_view table_key, int wait_seconds,
                  const std::function<void()>& between) {
  const std::string name = CopyLockName(table_key);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    const long long slice = std::clamp<long long>(left, 0, kLockSliceSeconds);
    std::int64_t got = 0;
    QueryRow(
        store,
        "SELECT COALESCE(GET_LOCK(" + Literal(name) + ", " + std::to_string(slice) + "), 0) AS got",
        [&](TMyQuery& q) { got = WholeValue(q.FieldByName("got")); });
    if (got == 1) {
      const std::string bound = std::to_string(CopyLockIdleSeconds());
      try {
        store.ExecSQL("SET SESSION wait_timeout = " + bound + ", net_read_timeout = " + bound +
                      ", net_write_timeout = " + bound);
      } catch (...) {
        ReleaseCopyLock(store, table_key);  // not held past its bound
        throw;
      }
      return;
    }
    if (left <= 0)
      throw Exception(Ansi("A tabela de estoque " + std::string(table_key) +
                           " está recebendo outra transferência, ") +
                      LockHolderText(store, name) +
                      Ansi(". Aguardei " + std::to_string(wait_seconds) +
                           " s; nada foi copiado. Tente de novo quando ela terminar."));
    if (between) between();
  }
}

void ReleaseCopyLock(TMyConnection& store, std::string_view table_key) noexcept {
  try {
    if (!store.Connected()) return;
    store.ExecSQL("DO RELEASE_LOCK(" + Literal(CopyLockName(table_key)) + ")");
    store.ExecSQL(
        "SET SESSION wait_timeout = @@GLOBAL.wait_timeout, net_read_timeout = "
        "@@GLOBAL.net_read_timeout, net_write_timeout = @@GLOBAL.net_write_timeout");
  } catch (const std::exception&) {
    // The session is gone, and its lock with it.
  }
}

namespace {

// Writes the copy's planned product codes, in order.
void WritePlannedProducts(TMyConnection& store, std::int64_t id, const std::vector<double>& codes) {
  const std::string head = "INSERT INTO " + std::string(kPlannedProductsTable) +
                           " (transferencia, parte, codigos) VALUES (" + std::to_string(id) + ", ";
  int piece = 0;
  std::string text;
  auto send = [&] {
    store.ExecSQL(head + std::to_string(piece++) + ", " + Literal(text) + ")");
    text.clear();
  };
  for (const double code : codes) {
    // Seventeen digits give back the very double the history row receives.
    char digits[kFloatTextMax];
    const std::string_view one(digits, WriteFloatText(digits, code, '.', 17));
    if (!text.empty() && text.size() + 1 + one.size() > kPlannedProductsPieceBytes) send();
    if (!text.empty()) text += ' ';
    text += one;
  }
  if (!text.empty()) send();
}

}  // namespace

CopyJournalEntry OpenCopyJournalEntry(TMyConnection& store, std::string_view table,
                                      CopyJournalEntry entry, const std::vector<double>& planned) {
  // Both made first: a CREATE TABLE ends any transaction.
  store.ExecSQL(CopyJournalCreateStatement());
  store.ExecSQL(PlannedProductsCreateStatement());
  QueryRow(store,
           "SELECT COALESCE(MAX(Controle), 0) AS last_row, CONNECTION_ID() AS session_id, "
           "@@auto_increment_increment AS step, @@auto_increment_offset AS offset_value FROM " +
               std::string(table),
           [&](TMyQuery& q) {
             entry.ControleBefore = WholeValue(q.FieldByName("last_row"));
             entry.Session = WholeValue(q.FieldByName("session_id"));
             entry.Increment = std::max<std::int64_t>(1, WholeValue(q.FieldByName("step")));
             entry.Offset = std::max<std::int64_t>(1, WholeValue(q.FieldByName("offset_value")));
           });
  entry.State = "copiando";
  entry.PlannedRows = static_cast<std::int64_t>(planned.size());
  entry.WrittenWithPlannedProducts = true;
  // The entry and its planned products together or not at all, and `linhas` 0 from the start to
  // say so: an entry without them would be taken for one of the earlier form (`linhas` NULL until
  // the copy ended), whose range is judged whole.
  store.ExecSQL("START TRANSACTION");
  try {
    store.ExecSQL(
        "INSERT INTO " + std::string(kCopyJournalTable) +
            " (tabela, data, filial, modo, maquina, operador, sessao, controle_antes, "
            "incremento, deslocamento, previstas, estado, linhas, inicio) VALUES "
            "(:tabela, :data, :filial, :modo, :maquina, :operador, :sessao, :antes, "
            ":incremento, :deslocamento, :previstas, 'copiando', 0, NOW())",
        {TVariant(entry.TableKey), TVariant(entry.Date), TVariant(entry.Branch),
         TVariant(std::string(ClosingModeText(entry.Mode))), TVariant(entry.Machine),
         TVariant(entry.Operator), TVariant(entry.Session), TVariant(entry.ControleBefore),
         TVariant(entry.Increment), TVariant(entry.Offset), TVariant(entry.PlannedRows)});
    QueryRow(store, "SELECT LAST_INSERT_ID() AS entry_id",
             [&](TMyQuery& q) { entry.Id = WholeValue(q.FieldByName("entry_id")); });
    WritePlannedProducts(store, entry.Id, planned);
    store.ExecSQL("COMMIT");
  } catch (...) {
    try {
      store.ExecSQL("ROLLBACK");
    } catch (const std::exception&) {
      // A session that is gone has rolled back with its end.
    }
    throw;
  }
  return entry;
}

void CompleteCopyJournalEntry(TMyConnection& store, const CopyJournalEntry& entry,
                              std::int64_t rows) {
  // Only the session that opened the entry (and so held the lock for the whole copy) may close
  // it: a connection made again in between matches nothing here.
  store.ExecSQL("UPDATE " + std::string(kCopyJournalTable) +
                " SET estado = 'concluida', linhas = " + std::to_string(rows) +
                ", fim = NOW() WHERE id = " + std::to_string(entry.Id) +
                " AND sessao = CONNECTION_ID() AND estado = 'copiando'");
  std::int64_t changed = 0;
  QueryRow(store, "SELECT ROW_COUNT() AS changed",
           [&](TMyQuery& q) { changed = WholeValue(q.FieldByName("changed")); });
  if (changed != 1)
    throw Exception(
        Ansi("A conexão com o servidor da loja caiu e foi refeita durante a "
             "transferência; ela não pode ser dada como concluída. A próxima "
             "transferência desfaz esta e copia de novo."));
  // The copy is complete from here on: its planned products are only housekeeping, and a failure
  // to remove them (they then stay, unread, beside a finished entry) must not make the complete
  // copy look failed.
  try {
    store.ExecSQL("DELETE FROM " + std::string(kPlannedProductsTable) +
                  " WHERE transferencia = " + std::to_string(entry.Id));
  } catch (const EDbError&) {
  }
}

std::optional<CopyJournalEntry> ReadCopyJournalEntry(TMyConnection& store, std::int64_t id) {
  TMyQuery query("copy journal");
  query.SetConnection(&store);
  ReplaceSql(query, ReadEntryColumns() + " WHERE id = " + std::to_string(id));
  if (!OpenUnlessMissing(query)) return std::nullopt;
  query.First();
  std::optional<CopyJournalEntry> entry;
  if (!query.Eof()) entry = EntryFromRow(query);
  query.Close();
  return entry;
}

namespace {

// The entries a statement's WHERE clause selects, oldest first; none without a journal.
std::vector<CopyJournalEntry> ReadEntries(TMyConnection& store, const std::string& where) {
  TMyQuery query("copy journal");
  query.SetConnection(&store);
  ReplaceSql(query, ReadEntryColumns() + " WHERE " + where + " ORDER BY id");
  std::vector<CopyJournalEntry> entries;
  if (!OpenUnlessMissing(query)) return entries;
  for (query.First(); !query.Eof(); query.Next()) entries.push_back(EntryFromRow(query));
  query.Close();
  return entries;
}

}  // namespace

std::vector<CopyJournalEntry> ReadUnfinishedCopies(TMyConnection& store,
                                                   std::string_view table_key) {
  return ReadEntries(store, "tabela = " + Literal(table_key) + " AND estado = 'copiando'");
}

std::vector<CopyJournalEntry> ReadCopiesOfDay(TMyConnection& store, std::string_view table_key,
                                              std::string_view date) {
  return ReadEntries(store, "tabela = " + Literal(table_key) + " AND data = " + Literal(date) +
                                " AND estado IN ('copiando', 'concluida')");
}

void CloseCopyJournalEntry(TMyConnection& store, std::int64_t id, std::string_view state,
                           std::int64_t rows) {
  store.ExecSQL("UPDATE " + std::string(kCopyJournalTable) + " SET estado = " + Literal(state) +
                ", linhas = " + std::to_string(rows) +
                ", fim = COALESCE(fim, NOW()) WHERE id = " + std::to_string(id));
  try {
    store.ExecSQL("DELETE FROM " + std::string(kPlannedProductsTable) +
                  " WHERE transferencia = " + std::to_string(id));
  } catch (const EDbError& error) {
    if (error.ErrorCode != kNoSuchTable) throw;
  }
}

std::vector<double> ReadPlannedProducts(TMyConnection& store, std::int64_t id) {
  TMyQuery query("planned products");
  query.SetConnection(&store);
  ReplaceSql(query, "SELECT codigos FROM " + std::string(kPlannedProductsTable) +
                        " WHERE transferencia = " + std::to_string(id) + " ORDER BY parte");
  std::vector<double> codes;
  if (!OpenUnlessMissing(query)) return codes;
  for (query.First(); !query.Eof(); query.Next()) {
    const std::string text = query.Field(0).AsString();
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      double code = 0;
      // A piece that does not read back proves nothing: the copy then has no planned products.
      if (!TryTextToFloat(std::string_view(text).substr(start, end - start), code, '.')) return {};
      codes.push_back(code);
      start = end + 1;
    }
  }
  query.Close();
  return codes;
}

}  // namespace zel
