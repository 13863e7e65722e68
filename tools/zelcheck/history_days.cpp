#include "history_days.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "data/data_module.h"
#include "dataaccess/my_connection.h"
#include "dataaccess/my_query.h"
#include "datacore/db_error.h"
#include "datacore/sql_literals.h"
#include "datacore/sql_table_names.h"
#include "routines/bookkeeping_texts.h"
#include "routines/copy_journal.h"

namespace zelcheck {

namespace {

constexpr int kNoJournal = 1146;  // the server's "table doesn't exist"

std::string Period(int period) {
  return "BETWEEN CURDATE() - INTERVAL " + std::to_string(period - 1) + " DAY AND CURDATE()";
}

// A branch as the lines carry it: whether the code is null, and the code.
using BranchKey = std::pair<bool, std::int64_t>;
BranchKey KeyOf(const zel::StockHistoryDay& day) {
  return {day.HasBranch, day.HasBranch ? std::llround(day.Branch) : 0};
}
bool CountsAsBranch(const BranchKey& key) { return key.first && key.second != 0; }

HistoryLine* LineOf(std::vector<HistoryLine>& lines, const std::string& day, BranchKey branch) {
  for (HistoryLine& line : lines)
    if (zel::IsoDateText(line.Day.Date) == day && KeyOf(line.Day) == branch) return &line;
  return nullptr;
}

// The first line of `day` (ISO); every day of the period has one.
HistoryLine* LineOf(std::vector<HistoryLine>& lines, const std::string& day) {
  for (HistoryLine& line : lines)
    if (zel::IsoDateText(line.Day.Date) == day) return &line;
  return nullptr;
}

// The copies of the journal that did not conclude, per day and branch: left "copiando" with no
// completed copy of that day and branch, a copy proven complete counting as completed. The
// journal's states are those that routines/copy_journal.cpp writes.
void MarkUnfinishedCopies(zel::TMyConnection& store, std::string_view table, int period,
                          std::vector<HistoryLine>& lines) {
  zel::TMyQuery query("copy journal states");
  query.SetConnection(&store);
  query.CommandTimeout = zel::kStockHistoryWaitSeconds;
  zel::ReplaceSql(query,
                  "SELECT DATE_FORMAT(data, '%Y-%m-%d') AS dia, filial, "
                  "SUM(estado = 'copiando') AS unfinished, SUM(estado = 'concluida') AS concluded, "
                  "MAX(CASE WHEN estado = 'copiando' THEN previstas END) AS planned FROM " +
                      std::string(zel::kCopyJournalTable) + " WHERE tabela = " +
                      zel::QuoteSqlString(zel::HistoryTableKey(store, table), false) +
                      " AND data " + Period(period) + " GROUP BY data, filial");
  try {
    query.Open();
  } catch (const zel::EDbError& error) {
    if (error.ErrorCode == kNoJournal) return;
    throw;
  }
  for (query.First(); !query.Eof(); query.Next()) {
    const std::string day = query.FieldByName("dia").AsString();
    if (query.FieldByName("unfinished").AsInteger() == 0 ||
        query.FieldByName("concluded").AsInteger() > 0 || LineOf(lines, day) == nullptr)
      continue;
    const BranchKey branch{true, query.FieldByName("filial").AsInteger()};
    HistoryLine* line = LineOf(lines, day, branch);
    // A copy left running whose rows hold every planned product counts as completed, as the
    // closing counts it (routines/stock_history.h counted it among the day's copies).
    if (line != nullptr && line->Day.AutomaticCopies + line->Day.ManualCopies > 0) continue;
    if (line == nullptr) {
      // A copy that ended before its first row: the day's line without rows takes its branch, or
      // the branch gets a line of its own.
      line = LineOf(lines, day, {false, 0});
      if (line == nullptr || line->Day.Closed) {
        // Every day of the period has a line; the journal's day is one of them.
        const zel::TDateTime date = (line != nullptr ? line : LineOf(lines, day))->Day.Date;
        lines.push_back(HistoryLine{});
        line = &lines.back();
        line->Day.Date = date;
      }
      line->Day.HasBranch = true;
      line->Day.Branch = static_cast<double>(branch.second);
    }
    line->CopyUnfinished = true;
    line->Planned = query.FieldByName("planned").AsInteger();
  }
  query.Close();
}

// On the days with duplicates, the sums over the latest copy of each product (rows without a
// product code are each their own product).
void CountDuplicatesOnce(zel::TMyConnection& store, std::string_view table,
                         std::vector<HistoryLine>& lines) {
  std::set<std::string> days;
  for (const HistoryLine& line : lines)
    if (line.Day.Duplicates()) days.insert(zel::IsoDateText(line.Day.Date));
  if (days.empty()) return;
  zel::TMyQuery query("stock-history values once per product");
  query.SetConnection(&store);
  query.CommandTimeout = zel::kStockHistoryWaitSeconds;
  zel::ReplaceSql(query, OncePerProductStatement(table, {days.begin(), days.end()}));
  query.Open();
  for (query.First(); !query.Eof(); query.Next()) {
    const zel::TField& branch = query.FieldByName("branch");
    const BranchKey key{!branch.IsNull(), branch.IsNull() ? 0 : std::llround(branch.AsFloat())};
    HistoryLine* line = LineOf(lines, query.FieldByName("dia").AsString(), key);
    if (line == nullptr || !line->Day.Duplicates()) continue;
    line->Day.Quantity = query.FieldByName("quantity").AsFloat();
    line->Day.CostValue = query.FieldByName("cost_value").AsFloat();
    line->Day.SaleValue = query.FieldByName("sale_value").AsFloat();
  }
  query.Close();
}

// A line for each branch that closed on some day of the period but not on a day when another
// branch did.
std::vector<HistoryLine> WithMissingBranches(std::vector<HistoryLine> lines) {
  std::set<BranchKey> branches;
  for (const HistoryLine& line : lines)
    if (line.Day.Closed && CountsAsBranch(KeyOf(line.Day))) branches.insert(KeyOf(line.Day));
  if (branches.size() < 2) return lines;
  std::vector<HistoryLine> out;
  for (size_t i = 0; i < lines.size();) {
    size_t end = i;
    std::set<BranchKey> present;
    bool closed = false;
    for (; end < lines.size() && lines[end].Day.Date == lines[i].Day.Date; ++end) {
      present.insert(KeyOf(lines[end].Day));
      closed = closed || lines[end].Day.Closed;
      out.push_back(lines[end]);
    }
    for (const BranchKey& branch : branches) {
      if (!closed || present.count(branch) > 0) continue;
      HistoryLine missing;
      missing.Day.Date = lines[i].Day.Date;
      missing.Day.HasBranch = true;
      missing.Day.Branch = static_cast<double>(branch.second);
      missing.BranchMissing = true;
      out.push_back(missing);
    }
    i = end;
  }
  return out;
}

}  // namespace

std::string OncePerProductStatement(std::string_view table, const std::vector<std::string>& days) {
  std::string in;
  for (const std::string& day : days) in += (in.empty() ? "'" : ", '") + day + "'";
  const std::string name = zel::QuotedTableName(table, "[LOJA] TABELAESTOQUE");
  return "SELECT DATE_FORMAT(Data, '%Y-%m-%d') AS dia, codigofilial AS branch, "
         "SUM(Quantidade) AS quantity, SUM(Quantidade * custo) AS cost_value, "
         "SUM(Quantidade * preco) AS sale_value FROM " +
         name + " WHERE Data IN (" + in +
         ") AND (Codigoproduto IS NULL OR Controle IN (SELECT MAX(Controle) FROM " + name +
         " WHERE Data IN (" + in +
         ") AND Codigoproduto IS NOT NULL GROUP BY Data, codigofilial, Codigoproduto)) "
         "GROUP BY Data, codigofilial";
}

std::vector<HistoryLine> ReadHistoryLines(zel::TMyConnection& store, std::string_view table,
                                          int period, const std::vector<zel::StockHistoryDay>& days,
                                          std::int64_t selected) {
  std::vector<HistoryLine> lines;
  for (const zel::StockHistoryDay& day : days) {
    HistoryLine line;
    line.Day = day;
    lines.push_back(line);
  }
  CountDuplicatesOnce(store, table, lines);
  MarkUnfinishedCopies(store, table, period, lines);
  // Lines added for copies without rows go to their day.
  std::stable_sort(lines.begin(), lines.end(), [](const HistoryLine& a, const HistoryLine& b) {
    return a.Day.Date < b.Day.Date;
  });
  lines = WithMissingBranches(std::move(lines));
  for (HistoryLine& line : lines) line.Selected = selected;
  return lines;
}

std::vector<std::string> UnfinishedDays(const std::vector<HistoryLine>& lines) {
  std::vector<std::string> days;
  for (const HistoryLine& line : lines) {
    const std::string day = zel::IsoDateText(line.Day.Date);
    if (line.CopyUnfinished && (days.empty() || days.back() != day)) days.push_back(day);
  }
  return days;
}

}  // namespace zelcheck
