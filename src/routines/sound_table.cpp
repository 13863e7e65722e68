/*
 * Looks up a table's engine in information_schema and, only for MyISAM or Aria, runs CHECK TABLE,
 * then on failure REPAIR TABLE followed by a second CHECK, judging each statement by its result
 * rows; a table still unsound raises an operator message that quotes the last status text.
 */
#include "routines/sound_table.h"

#include "data/data_module.h"
#include "dataaccess/my_connection.h"
#include "dataaccess/my_query.h"
#include "datacore/sql_literals.h"
#include "platform/ansi_text.h"
#include "platform/ascii_case.h"
#include "platform/exceptions.h"

namespace zel {

namespace {

// The engine of `table`; empty when the server does not know the table (the statement that
// follows then reports it).
std::string EngineOf(TMyConnection& store, std::string_view table) {
  const std::size_t dot = table.find('.');
  // Without a schema part the lookup uses the connection's current database, so "estoque" searches
  // DATABASE() while "loja.estoque" searches schema loja.
  const std::string schema = dot == std::string_view::npos
                                 ? std::string("DATABASE()")
                                 : QuoteSqlString(table.substr(0, dot), false);
  const std::string name(dot == std::string_view::npos ? table : table.substr(dot + 1));
  TMyQuery query("history table engine");
  query.SetConnection(&store);
  ReplaceSql(query, "SELECT ENGINE AS engine FROM information_schema.TABLES WHERE TABLE_SCHEMA = " +
                        schema + " AND TABLE_NAME = " + QuoteSqlString(name, false));
  query.Open();
  query.First();
  std::string engine = query.Eof() ? std::string() : query.FieldByName("engine").AsString();
  query.Close();
  return AsciiLowerCase(engine);
}

// Runs CHECK TABLE or REPAIR TABLE; true when its last status line says the table is sound.
bool RunsSound(TMyConnection& store, const std::string& statement, std::string& last_text) {
  TMyQuery query("history table check");
  query.SetConnection(&store);
  ReplaceSql(query, statement);
  query.Open();
  bool sound = false;
  for (query.First(); !query.Eof(); query.Next()) {
    // Columns 2 and 3 hold the message type and message text of each result row; the verdict
    // follows the last status or error row, so a later "OK" status overrides an earlier error.
    const std::string type = AsciiLowerCase(query.Field(2).AsString());
    const std::string text = query.Field(3).AsString();
    last_text = text;
    if (type == "status")
      sound =
          SameTextIgnoreCase(text, "OK") || SameTextIgnoreCase(text, "Table is already up to date");
    else if (type == "error")
      sound = false;
  }
  query.Close();
  return sound;
}

}  // namespace

TableSoundness MakeTableSound(TMyConnection& store, std::string_view table) {
  const std::string engine = EngineOf(store, table);
  // Any other engine, including the empty one of an unknown table, counts as sound without a
  // check.
  if (engine != "myisam" && engine != "aria") return TableSoundness::Sound;
  const std::string name(table);
  std::string text;
  // Each call overwrites `text`, so the exception quotes the last result line of the last
  // statement that ran.
  if (RunsSound(store, "CHECK TABLE " + name, text)) return TableSoundness::Sound;
  if (RunsSound(store, "REPAIR TABLE " + name, text) &&
      RunsSound(store, "CHECK TABLE " + name, text))
    return TableSoundness::Repaired;
  throw Exception(Ansi("A tabela de estoque ") + name +
                  Ansi(" está danificada no servidor da loja e não pôde ser reparada (") + text +
                  Ansi("). Nada foi apagado nem copiado. Peça ao responsável pelo servidor que "
                       "a repare (REPAIR TABLE) e tente de novo."));
}

}  // namespace zel
