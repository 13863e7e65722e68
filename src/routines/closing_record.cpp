/*
 * Keeps the on-disk record of a stock copy in progress and undoes or refuses the failed copy it
 * describes. RecordOfCopy captures the journal entry, table, connection target and server start;
 * WriteClosingRecord stores it as key=value lines through ReplaceStateFile; ReadClosingRecord
 * parses and validates it back; RemoveClosingRecord deletes it and syncs the folder. On a retry,
 * EndAbandonedSession kills the old copying session when the same unrestarted server still runs
 * it. UndoFailedCopy then checks that the record names the current connection and asks the
 * journal: a finished or undone copy is reported as such, an unfinished one goes to
 * ResolveUnfinishedCopy, and a case that cannot be proven raises an operator error before anything
 * is deleted.
 */
#include "routines/closing_record.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "data/data_module.h"
#include "dataaccess/my_connection.h"
#include "dataaccess/my_query.h"
#include "datacore/db_error.h"
#include "datacore/sql_literals.h"
#include "datacore/sql_table_names.h"
#include "platform/ansi_text.h"
#include "platform/ascii_case.h"
#include "platform/exceptions.h"
#include "platform/number_text.h"
#include "platform/state_file.h"
#include "routines/copy_journal.h"
#include "routines/one_row_query.h"

namespace zel {

namespace fs = std::filesystem;

namespace {

// The size limit handed to ReadStateFile; the EFBIG case below reports a record over it as too
// large.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;
constexpr int kUnknownThread = 1094;  // KILL of a session the server does not have
// The server restarted between the copy and the cleanup when its start moved by more than this.
constexpr std::int64_t kServerStartSlackSeconds = 5;

// Messages here are written in UTF-8 and converted to system text before the throw, so every
// exception of this file carries system text.
[[noreturn]] void Fail(const std::string& utf8_text) { throw Exception(Ansi(utf8_text)); }

std::string SystemText(int error) { return std::strerror(error); }

// One "key=value" line; a value holding a line break or NUL would split the record.
void AddLine(std::string& out, std::string_view key, const std::string& value,
             const std::string& path) {
  // The string_view is given length 3 so that the NUL is part of the searched set; the bare
  // literal would end at the NUL and leave it out.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    Fail("O registro da transferência em " + AnsiToUtf8(path) + " não pode guardar o valor de " +
         std::string(key) + " (quebra de linha). Verifique o Admin.ini.");
  // Nothing is escaped; the reader splits on the first '=', so a value that itself holds '=' still
  // reads back whole.
  out.append(key).append("=").append(value).append("\n");
}

// Checks the shape only: ten characters, dashes at positions 4 and 7, digits everywhere else;
// month and day ranges are not checked, but nothing other than digits and dashes can pass.
bool IsIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return false;
  return true;
}

// The server's start in Unix seconds, as now - Uptime.
std::int64_t ServerStarted(TMyConnection& store) {
  std::int64_t now = 0, uptime = 0;
  QueryRow(store, "SELECT UNIX_TIMESTAMP() AS server_now",
           [&](TMyQuery& q) { now = WholeValue(q.FieldByName("server_now")); });
  QueryRow(store, "SHOW GLOBAL STATUS LIKE 'Uptime'", [&](TMyQuery& q) {
    // Field 1 is the Value column of SHOW STATUS; an Uptime that does not parse counts as 0, and
    // the result is then just the server's current time.
    if (!TryTextToInt64(q.Field(1).AsString(), uptime)) uptime = 0;
  });
  return now - uptime;
}

}  // namespace

void EndAbandonedSession(TMyConnection& store, const ClosingRecord& record) {
  // A session of 0 or below means no session was recorded, so there is nothing to end.
  if (record.Session <= 0) return;
  std::int64_t own = 0;
  QueryRow(store, "SELECT CONNECTION_ID() AS session_id",
           [&](TMyQuery& q) { own = WholeValue(q.FieldByName("session_id")); });
  // The same process retrying on the session that copied: nothing to end.
  if (own == record.Session) return;
  // Restarted since: the old session died with the old server, and its number may now belong to
  // someone else's session.
  if (std::llabs(ServerStarted(store) - record.ServerStarted) > kServerStartSlackSeconds) return;
  // The id is built from an integer, so only digits go into the KILL and PROCESSLIST statements.
  const std::string id = std::to_string(record.Session);
  try {
    store.ExecSQL("KILL " + id);
  } catch (const EDbError& error) {
    // Only the unknown-session error means the session is already gone; any other server error
    // propagates.
    if (error.ErrorCode != kUnknownThread) throw;
    return;
  }
  // The deadline uses the steady clock, so a change of the wall clock neither shortens nor
  // stretches the wait.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(kEndedSessionWaitSeconds);
  for (;;) {
    std::int64_t present = 0;
    QueryRow(store,
             "SELECT COUNT(*) AS present FROM information_schema.PROCESSLIST WHERE ID = " + id,
             [&](TMyQuery& q) { present = WholeValue(q.FieldByName("present")); });
    if (present == 0) return;
    if (std::chrono::steady_clock::now() >= deadline)
      Fail("A sessão " + id + " da transferência que falhou ainda não terminou no servidor após " +
           std::to_string(kEndedSessionWaitSeconds) +
           " s. Tente de novo em alguns minutos; nada foi copiado.");
    // Polls every 200 ms, which makes about 150 checks within the 30 s before the failure above.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

std::string ClosingRecordPath(const std::string& directory) {
  // An empty directory means the current one, e.g. "" gives "./zel-closing-pending.txt".
  return (fs::path(directory.empty() ? "." : directory) / kClosingRecordFileName).string();
}

void WriteClosingRecord(const std::string& path, const ClosingRecord& record) {
  // The reader skips lines that start with '#', so this header line is ignored on reading.
  std::string text =
      Ansi("# Transferência de estoque em andamento: não apague enquanto ela roda\n");
  // The key order does not matter to the reader, which collects the lines into a map.
  AddLine(text, "transferencia", std::to_string(record.JournalId), path);
  AddLine(text, "tabela", record.Table, path);
  AddLine(text, "data", record.Date, path);
  AddLine(text, "filial", std::to_string(record.Branch), path);
  AddLine(text, "controle", std::to_string(record.LastControle), path);
  AddLine(text, "sessao", std::to_string(record.Session), path);
  AddLine(text, "servidor_iniciado", std::to_string(record.ServerStarted), path);
  AddLine(text, "servidor", record.Server, path);
  AddLine(text, "porta", std::to_string(record.Port), path);
  AddLine(text, "banco", record.Database, path);

  // The run log's folder may not exist yet (the user's state directory).
  std::error_code ignored;
  // A failure to create the folder is ignored here; a folder that is still missing shows up as the
  // write's failure, with its step and system error.
  if (const fs::path parent = fs::path(path).parent_path(); !parent.empty())
    fs::create_directories(parent, ignored);
  auto fail = [&](const std::string& step, int error) {
    Fail("Não foi possível gravar o registro da transferência em " + AnsiToUtf8(path) + " (" +
         step + ": " + SystemText(error) +
         "). Libere espaço ou permita a escrita nessa pasta; nada foi copiado.");
  };
  // Every operator of the machine reads and replaces it (the state folder is shared by a group).
  // A fresh temporary name, renamed over the record: nothing planted in the folder is followed.
  try {
    // 0660 gives read and write to the owner and the group, and nothing to others.
    ReplaceStateFile(path, text, 0660);
  } catch (const EStateFile& error) {
    // A refused file is rethrown as it is; other failures are reworded by fail, which names the
    // step and the system error.
    if (error.Refused) throw;
    fail(error.Step, error.Error);
  }
}

std::optional<ClosingRecord> ReadClosingRecord(const std::string& path) {
  const std::string shown = AnsiToUtf8(path);
  const std::string advice =
      " Confira as linhas de hoje na tabela de estoque e apague o arquivo para liberar a "
      "transferência.";
  // Opened without following a link, checked as the record a program of the machine wrote.
  std::optional<std::string> read;
  try {
    read = ReadStateFile(path, kMaxRecordBytes);
  } catch (const EStateFile& error) {
    if (error.Refused) throw;
    if (error.Error == EFBIG)
      Fail("O registro da transferência " + shown + " é grande demais." + advice);
    Fail("Não foi possível ler o registro da transferência " + shown + ": " +
         SystemText(error.Error) + ".");
  }
  // No file means no copy is pending.
  if (!read) return std::nullopt;
  const std::string text = std::move(*read);

  // std::less<> lets find take the const char* keys below without building a string for each.
  std::map<std::string, std::string, std::less<>> values;
  std::size_t start = 0;
  // The last line may lack its newline, a trailing '\r' is dropped, and lines without '=' are
  // skipped; when a key repeats, the last value wins.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    values[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
  }
  auto text_of = [&](const char* key) -> const std::string& {
    const auto found = values.find(key);
    if (found == values.end())
      Fail("O registro da transferência " + shown + " não tem a linha " + key + "." + advice);
    return found->second;
  };
  auto number_of = [&](const char* key) {
    std::int64_t value = 0;
    // A negative value is rejected like a malformed one, so every numeric field read here is 0 or
    // more.
    if (!TryTextToInt64(text_of(key), value) || value < 0)
      Fail("O registro da transferência " + shown + " tem " + key + " inválido (" +
           AnsiToUtf8(text_of(key)) + ")." + advice);
    return value;
  };
  ClosingRecord record;
  // A record written before copies had journal entries has none: its rows cannot be proven.
  if (values.count("transferencia") != 0) record.JournalId = number_of("transferencia");
  record.Table = text_of("tabela");
  record.Date = text_of("data");
  // The table goes into the cleanup's DELETE: a record edited by hand must not carry a statement.
  bool table_ok = !record.Table.empty();
  try {
    CheckTableName(record.Table, "tabela");
  } catch (const Exception&) {
    // The table check's own error is replaced, so a bad table and a bad date get the same message
    // with the advice.
    table_ok = false;
  }
  if (!IsIsoDate(record.Date) || !table_ok)
    Fail("O registro da transferência " + shown + " tem tabela ou data inválida." + advice);
  record.Branch = number_of("filial");
  record.LastControle = number_of("controle");
  record.Session = number_of("sessao");
  record.ServerStarted = number_of("servidor_iniciado");
  record.Server = text_of("servidor");
  const std::int64_t port = number_of("porta");
  // The range 0..65535 is checked before the value is narrowed to int.
  if (port > 65535) Fail("O registro da transferência " + shown + " tem porta inválida." + advice);
  record.Port = static_cast<int>(port);
  record.Database = text_of("banco");
  return record;
}

void RemoveClosingRecord(const std::string& path) {
  // ENOENT counts as success: the record is already gone.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    Fail("Não foi possível apagar o registro da transferência " + AnsiToUtf8(path) + ": " +
         SystemText(errno) + ". Apague o arquivo à mão antes da próxima transferência.");
  // Without this, a power cut could bring back the record of a copy that completed.
  SyncFolderOf(path);
}

ClosingRecord RecordOfCopy(TMyConnection& store, const std::string& table,
                           const CopyJournalEntry& entry) {
  ClosingRecord record;
  record.JournalId = entry.Id;
  record.Table = table;
  record.Date = entry.Date;
  record.Branch = entry.Branch;
  record.LastControle = entry.ControleBefore;
  record.Session = entry.Session;
  record.Server = store.Server();
  record.Port = store.Port();
  record.Database = store.Database();
  // The server's start is measured now, when the record is made; EndAbandonedSession later
  // compares it with the current start, allowing 5 seconds of difference.
  record.ServerStarted = ServerStarted(store);
  return record;
}

FailedCopyCleanup UndoFailedCopy(TMyConnection& store, const ClosingRecord& record,
                                 const std::string& record_path) {
  // Server and port must match exactly and the database ignoring case; a mismatch fails before any
  // statement runs on this connection.
  if (record.Server != store.Server() || record.Port != store.Port() ||
      !SameTextIgnoreCase(record.Database, store.Database()))
    Fail("A transferência que falhou foi feita em " + AnsiToUtf8(record.Server) + ":" +
         std::to_string(record.Port) + "/" + AnsiToUtf8(record.Database) +
         ", não no servidor da loja configurado agora. Desfaça-a lá ou apague o registro "
         "da transferência depois de conferir as linhas; nada foi copiado.");
  // The Controle bound is appended by each user of this text, e.g. LastControle 500 selects the
  // day's rows of that branch with Controle 501 and above.
  const std::string where = " WHERE Data = '" + record.Date +
                            "' AND codigofilial = " + std::to_string(record.Branch) +
                            " AND Controle > ";
  // Nothing can be proven: tell what is left and what to do, delete nothing.
  auto unproven = [&](const std::string& why) {
    // The count is only reported; Fail never returns, so the code after each call to unproven runs
    // only when the case was proven.
    std::int64_t left = 0;
    QueryRow(store,
             "SELECT COUNT(*) AS left_rows FROM " + record.Table + where +
                 std::to_string(record.LastControle),
             [&](TMyQuery& q) { left = WholeValue(q.FieldByName("left_rows")); });
    Fail("A transferência incompleta de " + record.Date + " (filial " +
         std::to_string(record.Branch) + ", tabela " + AnsiToUtf8(record.Table) +
         ") não pôde ser " + "desfeita: " + why + ". Há " + std::to_string(left) +
         " linha(s) dessa data e filial com " + "Controle acima de " +
         std::to_string(record.LastControle) +
         "; nada foi apagado e nada foi copiado. Confira essas linhas, apague as que forem dessa " +
         "transferência e depois apague o arquivo " + AnsiToUtf8(record_path) +
         " para liberar a transferência.");
  };
  if (record.JournalId == 0) unproven("o registro não indica a transferência no diário");
  // The entry must belong to this table's key, so a journal entry written for another table is not
  // trusted with these rows.
  const std::string key = HistoryTableKey(store, record.Table);
  const std::optional<CopyJournalEntry> entry = ReadCopyJournalEntry(store, record.JournalId);
  if (!entry || entry->TableKey != key)
    unproven("o diário de transferências do servidor não tem a transferência " +
             std::to_string(record.JournalId));
  if (entry->State == "concluida") return {FailedCopyCleanup::Kind::AlreadyCompleted, 0, 0};
  if (entry->State == "desfeita") return {FailedCopyCleanup::Kind::AlreadyUndone, 0, 0};
  // The reason comes from ResolveUnfinishedCopy as system text and is converted, since Fail
  // expects UTF-8.
  return ResolveUnfinishedCopy(store, record.Table, *entry,
                               [&](const std::string& why) { unproven(AnsiToUtf8(why)); });
}

}  // namespace zel
