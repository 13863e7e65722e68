// The product selections of the stock closing, by the ATIVO setting: "A" the active products in
// code order, "T" every product in the server's order; any other value selects nothing. The
// statements are the closing's own, sent as they stand; the automatic closing counts what they
// select with the same text.
#pragma once

#include <string>
#include <string_view>

namespace zel {

inline constexpr std::string_view kActiveProductsSelection =
    "select controle,codigoproduto,descricao,precovenda,precocusto,quantidade,ativo,codigofilial "
    "from produto where ((codigoproduto <> 0) or (codigoproduto <> \"\") or (codigoproduto is "
    "null)) and (descricao <> \"\") and (ativo=\"S\") order by codigoproduto";
inline constexpr std::string_view kAllProductsSelection =
    "select controle,codigoproduto,descricao,precovenda,precocusto,quantidade,ativo,codigofilial "
    "from produto where ((codigoproduto <> 0) or (codigoproduto <> \"\") or (codigoproduto is "
    "null)) and (descricao <> \"\")";

// The selection for `ativo` (exact, case-sensitive); empty for any value but "A" and "T".
inline std::string_view ProductSelection(std::string_view ativo) {
  if (ativo == "A") return kActiveProductsSelection;
  if (ativo == "T") return kAllProductsSelection;
  return {};
}

}  // namespace zel
