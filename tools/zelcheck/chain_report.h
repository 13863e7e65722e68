// What `zelcheck chain` learns of each store (tools/zelcheck/chain_read.h fills it) and the three
// ways it is shown: the terminal table, the tab-separated lines for scripts and the HTML page for
// the owner (tools/zelcheck/chain_table.cpp, chain_page.cpp). Texts inside are Windows-1252; the
// outputs are UTF-8.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/day_count.h"

namespace zelcheck {

// How many products each list of the page names at most (the count is always given).
inline constexpr int kChainListLimit = 50;
// The days the page's chart covers, the reference day included.
inline constexpr int kChainChartDays = 40;

enum class ChainSituation { Closed, NotClosed, Unreachable };

// One day of a store's history: the day's rows summed on the server.
struct ChainDay {
  zel::TDateTime Date = 0;
  bool Complete = true;  // false: the journal of copies shows no completed copy for it
  std::int64_t Products = 0;
  double Cost = 0, Sale = 0;
  bool HasTime = false;
  zel::TDateTime LastTime = 0;  // the day's latest Hora
  std::string Mode;             // "automatico", "manual" or empty (no journal)
};

struct ChainProduct {
  std::string Code, Name;  // Windows-1252
  double Quantity = 0;
};

struct ChainStoreReport {
  std::string Name;  // the store's section name
  ChainSituation Situation = ChainSituation::Unreachable;
  // The reference day holds rows, but the journal shows its copy did not complete.
  bool ReferenceIncomplete = false;
  // The last complete closing on or before the reference day, and the one before it.
  std::optional<ChainDay> Last, Previous;
  std::int64_t OutOfStock = 0, NotMoving = 0;
  int NotMovingClosings = 0;  // the closings the not-moving test compared (0 or 1: none done)
  std::vector<ChainProduct> OutOfStockList, NotMovingList;
  std::vector<ChainDay> Days;  // with rows, newest first (tools/zelcheck/chain_read.h)
  std::string Cause;           // Portuguese cause line when unreachable
  std::string Error;           // "erro N: message" when unreachable

  // The change of the stock value at cost against the previous closing, in percent.
  std::optional<double> Change() const;
};

struct ChainReport {
  zel::TDateTime Reference = 0;  // the day asked about
  zel::TDateTime MadeAt = 0;
  std::vector<ChainStoreReport> Stores;  // in the order they are shown

  std::size_t ClosedCount() const;
};

// Sorts the stores for showing: unreachable first, then not closed, then closed; by name within.
void OrderChainStores(std::vector<ChainStoreReport>& stores);

// The words of a situation: "fechou", "sem fechamento", "inacessivel" (batch), and the terminal's
// and page's Portuguese ("fechou", "sem fechamento", "fechamento incompleto", "inacessível").
const char* ChainSituationWord(ChainSituation situation);
std::string ChainSituationText(const ChainStoreReport& store);
// "automático", "manual" or "" for the journal's words.
std::string ChainModeText(const std::string& mode);

void PrintChainBatch(std::FILE* out, const ChainReport& report);
void PrintChainTable(std::FILE* out, const ChainReport& report);
std::string ChainPage(const ChainReport& report);
// The mail's subject: "Rede: fechamento de DD/MM/AAAA, N de M lojas fecharam" (UTF-8).
std::string ChainMailSubject(const ChainReport& report);

}  // namespace zelcheck
