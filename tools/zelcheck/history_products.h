// The two product lists of zelcheck history, as the chain report gives them per store: the
// products at or below zero quantity in the last closing, and the products whose quantity did not
// change over the last N closings (present in each of them, at least two closings). A closing is
// a day of the history table up to the server's today with rows, except the days whose copy did
// not conclude (history_days.h); every branch counts together.
//
// Two statements, grouped on the server: only the closings' days, the two counts and the first
// kProductListLimit products of each list (by description, then code) cross the network.
// Database errors propagate as EDbError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/day_count.h"

namespace zel {
class TMyConnection;
}

namespace zelcheck {

inline constexpr int kProductListLimit = 50;
inline constexpr int kDefaultStillClosings = 30;

struct ListedProduct {
  bool HasCode = false;
  double Code = 0;
  std::string Description;  // Windows-1252, as stored
  double Quantity = 0;
};

struct ProductList {
  std::int64_t Count = 0;               // all the products of the list
  std::vector<ListedProduct> Products;  // the first kProductListLimit
};

struct ProductLists {
  bool HasLastClosing = false;
  zel::TDateTime LastClosing = 0;  // the closing the out-of-stock list reads
  ProductList OutOfStock;
  int StillClosings = 0;  // the closings the still list covers (fewer than asked when fewer exist)
  ProductList Still;
};

// The statements: the last `still_closings` closings' days (ISO, newest first), `unfinished`
// days left out; then the two lists over those days (`days` not empty; the out-of-stock list
// reads the first).
std::string ClosingDaysStatement(std::string_view table, int still_closings,
                                 const std::vector<std::string>& unfinished);
std::string ProductListsStatement(std::string_view table, const std::vector<std::string>& days);

ProductLists ReadProductLists(zel::TMyConnection& store, std::string_view table, int still_closings,
                              const std::vector<std::string>& unfinished);

}  // namespace zelcheck
