#include "routines/failed_copy.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "data/data_module.h"
#include "dataaccess/my_connection.h"
#include "dataaccess/my_query.h"
#include "datacore/sql_literals.h"
#include "platform/ansi_text.h"
#include "platform/exceptions.h"
#include "routines/copy_journal.h"
#include "routines/one_row_query.h"

namespace zel {

namespace {

constexpr std::size_t kRowsPerDelete = 1000;

// Where the copy's rows can lie: its date and branch, above its start, up to where the next copy
// into the table began (with none since, the table's largest Controle now).
std::string RangeCondition(TMyConnection& store, const std::string& table,
                           const CopyJournalEntry& entry) {
  std::int64_t end = 0;
  QueryRow(store,
           "SELECT COALESCE((SELECT controle_antes FROM " + std::string(kCopyJournalTable) +
               " WHERE tabela = " + QuoteSqlString(entry.TableKey, false) + " AND id > " +
               std::to_string(entry.Id) + " ORDER BY id LIMIT 1), (SELECT MAX(Controle) FROM " +
               table + "), 0) AS range_end",
           [&](TMyQuery& q) { end = WholeValue(q.FieldByName("range_end")); });
  return " WHERE Data = " + QuoteSqlString(entry.Date, false) +
         " AND codigofilial = " + std::to_string(entry.Branch) + " AND Controle > " +
         std::to_string(entry.ControleBefore) + " AND Controle <= " + std::to_string(end);
}

// Whether the copying session could have numbered `controle`.
bool InSeries(const CopyJournalEntry& entry, std::int64_t controle) {
  if (entry.Increment <= 1) return true;
  const std::int64_t offset = entry.Offset > entry.Increment ? 1 : entry.Offset;
  return (controle - offset) % entry.Increment == 0;
}

std::int64_t CountWhere(TMyConnection& store, const std::string& statement) {
  std::int64_t n = 0;
  QueryRow(store, statement, [&](TMyQuery& q) { n = WholeValue(q.Field(0)); });
  return n;
}

// The earlier form of the journal, without planned products: the range whole, or nothing.
void ProveWholeRange(TMyConnection& store, const std::string& table, const CopyJournalEntry& entry,
                     const std::string& range, CopyRowsProof& proof) {
  TMyQuery query("failed copy range");
  query.SetConnection(&store);
  ReplaceSql(query, "SELECT Controle, Codigoproduto FROM " + table + range + " ORDER BY Controle");
  query.Open();
  std::int64_t foreign = 0;
  std::vector<double> products;
  for (query.First(); !query.Eof(); query.Next()) {
    const std::int64_t controle = WholeValue(query.Field(0));
    if (!InSeries(entry, controle)) ++foreign;
    proof.Rows.push_back(controle);
    products.push_back(query.Field(1).AsFloat());
  }
  query.Close();
  const std::int64_t rows = static_cast<std::int64_t>(proof.Rows.size());
  if (foreign > 0)
    proof.Unprovable = Ansi(std::to_string(foreign) +
                            " linha(s) do intervalo não foram numeradas pela sessão que copiava");
  else if (rows > entry.PlannedRows)
    proof.Unprovable = Ansi("o intervalo da transferência tem " + std::to_string(rows) +
                            " linha(s), mais do que os " + std::to_string(entry.PlannedRows) +
                            " produto(s) que ela copiava");
  std::sort(products.begin(), products.end());
  const bool distinct = std::adjacent_find(products.begin(), products.end()) == products.end();
  proof.Complete = proof.Unprovable.empty() && rows == entry.PlannedRows && distinct;
  if (!proof.Unprovable.empty()) proof.Rows.clear();
}

}  // namespace

CopyRowsProof ProveCopyRows(TMyConnection& store, const std::string& table,
                            const CopyJournalEntry& entry) {
  CopyRowsProof proof;
  const std::string range = RangeCondition(store, table, entry);
  const std::vector<double> planned = ReadPlannedProducts(store, entry.Id);
  if (entry.WrittenWithPlannedProducts &&
      static_cast<std::int64_t>(planned.size()) != entry.PlannedRows) {
    // Written with them, and they are gone or cut short: nothing tells its rows apart.
    proof.Unprovable = Ansi("o diário tem " + std::to_string(planned.size()) + " dos " +
                            std::to_string(entry.PlannedRows) +
                            " produto(s) previstos da transferência, gravados com ela");
    return proof;
  }
  if (planned.empty()) {
    ProveWholeRange(store, table, entry, range, proof);
    return proof;
  }
  // The range's rows, and those that could be the copy's: in its series, with a product and "F".
  struct RangeRow {
    std::int64_t Controle;
    double Code;
    bool Possible;
  };
  std::vector<RangeRow> rows;
  TMyQuery query("failed copy rows");
  query.SetConnection(&store);
  ReplaceSql(query, "SELECT Controle, Codigoproduto, Fechada FROM " + table + range +
                        " ORDER BY Controle");
  query.Open();
  TField& controle = query.Field(0);
  TField& code = query.Field(1);
  TField& closed = query.Field(2);
  for (query.First(); !query.Eof(); query.Next()) {
    const std::int64_t id = WholeValue(controle);
    const bool possible = InSeries(entry, id) && !code.IsNull() && closed.AsString() == "F";
    rows.push_back({id, possible ? code.AsFloat() : 0.0, possible});
  }
  query.Close();
  // A product that more of those rows carry than the copy planned was copied by a writer without
  // the lock too: which of its rows are the copy's cannot be told, so none of them is taken, and
  // the walk goes on past it.
  std::map<double, std::int64_t> times_planned, times_found;
  for (const double product : planned) ++times_planned[product];
  for (const RangeRow& row : rows)
    if (row.Possible) ++times_found[row.Code];
  const auto told_apart = [&](double product) {
    const auto found = times_found.find(product);
    return found == times_found.end() || found->second <= times_planned[product];
  };
  std::size_t next = 0;
  const auto skip_untold = [&] {
    while (next < planned.size() && !told_apart(planned[next])) ++next;
  };
  skip_untold();
  for (const RangeRow& row : rows) {
    if (row.Possible && next < planned.size() && row.Code == planned[next] &&
        told_apart(row.Code)) {
      proof.Rows.push_back(row.Controle);
      ++next;
      skip_untold();
    } else {
      ++proof.Unproven;
    }
  }
  // The copy writes its rows in order and stops at the first that fails: with its last planned
  // product's row proven, every row before it was written too.
  proof.Complete = next == planned.size() && told_apart(planned.back());
  return proof;
}

FailedCopyCleanup ResolveUnfinishedCopy(TMyConnection& store, const std::string& table,
                                        const CopyJournalEntry& entry,
                                        const std::function<void(const std::string&)>& unprovable) {
  const CopyRowsProof proof = ProveCopyRows(store, table, entry);
  if (!proof.Unprovable.empty()) unprovable(proof.Unprovable);
  const std::int64_t proven = static_cast<std::int64_t>(proof.Rows.size());
  if (proof.Complete) {
    // Rows of a product that could not be told apart count too: the copy wrote one per product.
    CloseCopyJournalEntry(store, entry.Id, "concluida", entry.PlannedRows);
    return {FailedCopyCleanup::Kind::FoundComplete, entry.PlannedRows, proof.Unproven};
  }
  const std::string where_row = " WHERE Data = " + QuoteSqlString(entry.Date, false) +
                                " AND codigofilial = " + std::to_string(entry.Branch) +
                                " AND Controle IN (";
  std::int64_t removed = 0, left = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t first = 0; first < proof.Rows.size(); first += kRowsPerDelete) {
      const std::size_t last = std::min(proof.Rows.size(), first + kRowsPerDelete);
      std::string list;
      for (std::size_t i = first; i < last; ++i) {
        if (i != first) list += ", ";
        list += std::to_string(proof.Rows[i]);
      }
      if (pass == 0) {
        TMyQuery remove("failed copy cleanup");
        remove.SetConnection(&store);
        ReplaceSql(remove, "DELETE FROM " + table + where_row + list + ")");
        remove.Execute();
        removed += std::max<std::int64_t>(0, remove.RowsAffected());
      } else {
        // Counted again: none of the proven rows may be left.
        left += CountWhere(store, "SELECT COUNT(*) FROM " + table + where_row + list + ")");
      }
    }
  }
  if (left != 0 || removed != proven)
    throw Exception(Ansi("A limpeza da transferência incompleta de " + entry.Date +
                         " não confere: " + std::to_string(proven) + " linha(s) dela, " +
                         std::to_string(removed) + " apagada(s), " + std::to_string(left) +
                         " ainda na tabela ") +
                    table + Ansi(". Nada foi copiado; tente de novo."));
  CloseCopyJournalEntry(store, entry.Id, "desfeita", removed);
  return {FailedCopyCleanup::Kind::Removed, removed, proof.Unproven};
}

std::string FailedCopyNote(const FailedCopyCleanup& done, const std::string& date,
                           const std::string& table) {
  std::string note;
  switch (done.What) {
    case FailedCopyCleanup::Kind::Removed:
      note = Ansi("Transferência anterior incompleta de " + date +
                  " desfeita: " + std::to_string(done.Rows) + " linha(s) removida(s) de ") +
             table + ".";
      break;
    case FailedCopyCleanup::Kind::FoundComplete:
      note = Ansi("A transferência de " + date + " que parecia incompleta tem todos os " +
                  std::to_string(done.Rows) +
                  " produtos uma vez: foi dada como concluída e nada foi apagado.");
      break;
    case FailedCopyCleanup::Kind::AlreadyCompleted:
      note = Ansi("O registro da transferência de " + date +
                  " era de uma transferência concluída: nada foi apagado.");
      break;
    case FailedCopyCleanup::Kind::AlreadyUndone:
      note = Ansi("A transferência incompleta de " + date +
                  " já tinha sido desfeita: nada foi apagado.");
      break;
  }
  if (done.Kept > 0)
    note += Ansi(" " + std::to_string(done.Kept) +
                 " linha(s) da mesma data e filial ficaram na tabela: não se pode provar que "
                 "são dessa transferência (podem ser de outro programa, de outra máquina ou "
                 "lançadas à mão), por isso não foram apagadas.");
  return note;
}

}  // namespace zel
