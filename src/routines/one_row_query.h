// One-row statements of the closing's bookkeeping on the store server: the statement runs on its
// own dataset, its first row is handed to the reader, and a statement that returns no row raises
// zel::Exception naming it (EDbError from the server otherwise).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "data/data_module.h"
#include "dataaccess/my_connection.h"
#include "dataaccess/my_query.h"
#include "platform/ansi_text.h"
#include "platform/exceptions.h"

namespace zel {

template <typename Read>
void QueryRow(TMyConnection& store, const std::string& text, Read read) {
  TMyQuery query("closing record");
  query.SetConnection(&store);
  ReplaceSql(query, text);
  query.Open();
  query.First();
  if (query.Eof()) throw Exception(Ansi("O servidor não devolveu linha para: ") + text);
  read(query);
  query.Close();
}

// A numeric column as a whole number (a null reads as 0).
inline std::int64_t WholeValue(const TField& field) { return std::llround(field.AsFloat()); }

}  // namespace zel
