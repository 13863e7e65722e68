// The chain's stores file of `zelcheck chain`: one section per store, read with the rules of the
// program's profile files (config/ini_file.h: Windows-1252 or UTF-8, first section or key of a name
// wins, names compared ignoring case). The section name is the store's name as reports show it;
// its keys:
//   SERVIDOR      the store server's name or address (default: this machine)
//   PORTA         its TCP port, 1-65535 (default 3306)
//   BANCO         the store database (required)
//   TABELAESTOQUE the stock-history table, "name" or "database.name" (default estoque)
//   FILIAL        only this branch code (default: every branch)
//   USUARIO       the login (default: the program's store login, as credenciais.ini gives it)
//   SENHA         its password (default: likewise)
//   SOQUETE       a local socket path, used instead of SERVIDOR and PORTA
//
// Reading never fails: it returns the stores and, in line order, what a technician probably did
// not mean (the same lines `zelcheck settings --check` prints). A problem marked `Unusable` leaves
// its store out (no database, a port or branch that is not a number, a table name the statement
// cannot carry); the others only warn. Texts are Windows-1252. Bounded by the file's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelcheck {

struct ChainStore {
  std::string Name;  // the section's name
  std::size_t Line = 0;
  std::string Servidor;
  int Porta = 3306;
  std::string Banco;
  std::string TabelaEstoque = "estoque";
  std::optional<std::int64_t> Filial;
  std::optional<std::string> Usuario, Senha;
  std::string Soquete;
};

struct ChainFileProblem {
  std::size_t Line = 0;  // 1-based; 0 for the file as a whole
  std::string Text;      // Windows-1252, Portuguese
  bool Unusable = false;
};

struct ChainStoresFile {
  std::vector<ChainStore> Stores;  // usable stores, in file order
  std::vector<ChainFileProblem> Problems;
  bool HoldsPassword = false;  // some store has a SENHA key
};

ChainStoresFile ReadChainStores(std::string_view bytes);

// Whether a settings text is a stores file rather than an Admin.ini: it has sections, none of them
// is one of Admin.ini's, and at least one holds BANCO, SERVIDOR or SOQUETE.
bool LooksLikeChainStores(std::string_view bytes);

// The warning for a stores file holding passwords that other users of the machine may read
// (group or others have read permission), or nothing. `path` is as given; the text is UTF-8.
std::optional<std::string> ChainPasswordExposure(const std::string& path, bool holds_password);

}  // namespace zelcheck

namespace zelcheck {

// `zelcheck settings --check` for a stores file: one line per problem on standard output,
// "PATH:LINE: texto", and the password warning; status 1 when there is any, else
// "PATH: nenhum problema encontrado" and status 0.
int CheckChainStoresFile(const std::string& path, std::string_view bytes);

}  // namespace zelcheck
