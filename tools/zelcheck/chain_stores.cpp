/*
 * Parses the stores file line by line into usable stores and a list of problems, and checks
 * whether a settings text is such a file and whether its passwords can be read by others.
 * StoresReader keeps the open section's store, the keys already seen in it and the names already
 * used. Each section header ends the previous store before starting the next, and the end of the
 * text ends the last one. An unusable problem drops its store when the section ends; other
 * problems only warn.
 */
#include "chain_stores.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <set>

#include "config/admin_ini_check.h"
#include "config/admin_ini_keys.h"
#include "config/ini_lines.h"
#include "config/ini_values.h"
#include "datacore/sql_table_names.h"
#include "platform/ansi_text.h"
#include "platform/ascii_case.h"
#include "platform/exceptions.h"

namespace zelcheck {
namespace {

constexpr std::array<std::string_view, 8> kStoreKeys = {
    "SERVIDOR", "PORTA", "BANCO", "TABELAESTOQUE", "FILIAL", "USUARIO", "SENHA", "SOQUETE"};

bool IsStoreKey(std::string_view key) {
  for (std::string_view known : kStoreKeys)
    if (zel::SameTextIgnoreCase(known, key)) return true;
  return false;
}

bool IsComment(std::string_view line) {
  return line.empty() || line.front() == ';' || line.front() == '#';
}

// A value quoted in a problem's text: control bytes shown as "?", long values cut.
std::string QuotedValue(std::string_view value) {
  std::string text = "'";
  // Bytes below 0x20 become '?', while higher bytes, Windows-1252 letters included, pass through.
  // A 70-byte value shows its first 60 bytes followed by "...".
  for (char c : value.substr(0, 60)) text += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  if (value.size() > 60) text += "...";
  return text + "'";
}

class StoresReader {
 public:
  explicit StoresReader(std::string_view bytes) : text_(zel::IniTextOf(std::string(bytes))) {}

  ChainStoresFile Read() {
    zel::IniLineReader lines(text_);
    std::string_view raw;
    while (lines.Next(raw)) {
      line_ = lines.Number();
      ReadLine(zel::TrimBlanks(raw));
    }
    EndSection();
    // This is reported only when no section header was seen at all; sections that all turned out
    // unusable have already reported why.
    if (file_.Stores.empty() && !any_section_)
      file_.Problems.push_back(
          {0, zel::Ansi("nenhuma loja: o arquivo não tem nenhuma seção [LOJA]"), true});
    return std::move(file_);
  }

 private:
  // A problem takes the current line. An unusable one also marks the open section, so EndSection
  // leaves it out.
  void Report(std::string text, bool unusable = false) {
    file_.Problems.push_back({line_, std::move(text), unusable});
    if (unusable) unusable_ = true;
  }

  // Order matters: comments and headers are taken before the '=' test, keys before any section are
  // rejected, and a skipped section's keys are dropped silently.
  void ReadLine(std::string_view line) {
    if (IsComment(line)) return;
    if (const auto name = zel::IniSectionName(line)) return StartSection(std::string(*name));
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      return Report(zel::Ansi("linha que não é seção, chave=valor nem comentário (" +
                              std::string(zel::kIniLineNotShown) + "): ignorada"));
    if (!in_section_) return Report(zel::Ansi("chave fora de seção de loja: ignorada"));
    if (skip_) return;
    const std::string key = zel::AsciiUpperCase(zel::TrimBlanks(line.substr(0, equals)));
    if (!IsStoreKey(key))
      return Report(zel::Ansi("chave ") + QuotedValue(key) + zel::Ansi(" desconhecida em [") +
                    store_.Name +
                    zel::Ansi("]: ignorada (as chaves são SERVIDOR, PORTA, BANCO, "
                              "TABELAESTOQUE, FILIAL, USUARIO, SENHA e SOQUETE)"));
    // Only known keys reach this set, so the first occurrence wins even when its value was
    // rejected; that rejection has already made the store unusable.
    if (!keys_.insert(key).second)
      return Report(zel::Ansi("chave ") + key + zel::Ansi(" repetida em [") + store_.Name +
                    zel::Ansi("]: vale a primeira"));
    SetKey(key, zel::IniCleanValue(line.substr(equals + 1)));
  }

  void SetKey(const std::string& key, std::string value) {
    const std::string where = zel::Ansi(" em [") + store_.Name + "]";
    if (key == "SERVIDOR") {
      store_.Servidor = std::move(value);
    } else if (key == "PORTA") {
      std::int32_t port = 0;
      // Both '0' and '70000' parse but fail the range, which makes the store unusable.
      if (!zel::TryIniTextToInteger(value, port) || port < 1 || port > 65535)
        return Report(
            "PORTA " + QuotedValue(value) + where + zel::Ansi(": não é uma porta de 1 a 65535"),
            true);
      store_.Porta = port;
    } else if (key == "BANCO") {
      if (value.empty()) return Report("BANCO" + where + zel::Ansi(" está vazio"), true);
      store_.Banco = std::move(value);
    } else if (key == "TABELAESTOQUE") {
      try {
        zel::CheckTableName(value, "TABELAESTOQUE");
      } catch (const zel::Exception& e) {
        return Report("TABELAESTOQUE " + QuotedValue(value) + where + ": " + e.what(), true);
      }
      store_.TabelaEstoque = std::move(value);
    } else if (key == "FILIAL") {
      std::int32_t branch = 0;
      if (!zel::TryIniTextToInteger(value, branch))
        return Report(
            "FILIAL " + QuotedValue(value) + where + zel::Ansi(": não é um número inteiro"), true);
      store_.Filial = branch;
    } else if (key == "USUARIO") {
      store_.Usuario = std::move(value);
    } else if (key == "SENHA") {
      store_.Senha = std::move(value);
      // This is set for any SENHA read in a section that is not skipped, even an empty one or one
      // whose store later proves unusable, so the file still gets its warning.
      file_.HoldsPassword = true;
    } else if (key == "SOQUETE") {
      store_.Soquete = std::move(value);
    }
  }

  void StartSection(std::string name) {
    // The previous store is closed first so that each header gives one store. Line holds the
    // header's line, which the missing-BANCO problem uses later.
    EndSection();
    any_section_ = true;
    in_section_ = true;
    skip_ = false;
    unusable_ = false;
    keys_.clear();
    store_ = ChainStore{};
    store_.Line = line_;
    if (name.empty()) {
      Report(zel::Ansi("seção sem nome: a loja precisa de um nome; seção ignorada"));
      skip_ = true;
      return;
    }
    // Names are compared in upper case, so [Centro] after [CENTRO] is skipped along with all its
    // keys.
    if (!names_.insert(zel::AsciiUpperCase(name)).second) {
      Report(zel::Ansi("loja [") + name + zel::Ansi("] repetida: vale a primeira seção"));
      skip_ = true;
      return;
    }
    store_.Name = std::move(name);
  }

  void EndSection() {
    if (!in_section_ || skip_) return;
    in_section_ = false;
    // An empty BANCO value was already reported by SetKey; the keys_ test keeps that case from
    // being reported a second time.
    if (store_.Banco.empty() && !keys_.count("BANCO")) {
      const std::size_t at = line_;
      line_ = store_.Line;
      Report(zel::Ansi("loja [") + store_.Name + zel::Ansi("] sem BANCO: loja ignorada"), true);
      line_ = at;
    }
    if (!unusable_) file_.Stores.push_back(store_);
  }

  std::string text_;
  std::size_t line_ = 0;
  ChainStoresFile file_;
  ChainStore store_;
  std::set<std::string> keys_, names_;
  bool any_section_ = false, in_section_ = false, skip_ = false, unusable_ = false;
};

}  // namespace

ChainStoresFile ReadChainStores(std::string_view bytes) { return StoresReader(bytes).Read(); }

bool LooksLikeChainStores(std::string_view bytes) {
  const std::string text = zel::IniTextOf(std::string(bytes));
  zel::IniLineReader lines(text);
  std::string_view raw;
  bool in_section = false, store_key = false;
  while (lines.Next(raw)) {
    const std::string_view line = zel::TrimBlanks(raw);
    if (IsComment(line)) continue;
    // Any section named like one of Admin.ini's settles the question at once, whatever keys were
    // seen before it.
    if (const auto name = zel::IniSectionName(line)) {
      for (std::string_view known : zel::AdminIniSections())
        if (zel::SameTextIgnoreCase(known, *name)) return false;
      in_section = true;
      continue;
    }
    const std::size_t equals = line.find('=');
    // Keys before the first section, and lines without '=', never count.
    if (!in_section || equals == std::string_view::npos) continue;
    const std::string_view key = zel::TrimBlanks(line.substr(0, equals));
    store_key = store_key || zel::SameTextIgnoreCase(key, "BANCO") ||
                zel::SameTextIgnoreCase(key, "SERVIDOR") || zel::SameTextIgnoreCase(key, "SOQUETE");
  }
  return store_key;
}

std::optional<std::string> ChainPasswordExposure(const std::string& path, bool holds_password) {
  struct stat info {};
  // When there is no password, or the file cannot be stat'ed, no warning is given.
  if (!holds_password || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  // Mode 0600 passes; 0640 or 0604 gives the warning, because group or others can read the file.
  if ((info.st_mode & (S_IRGRP | S_IROTH)) == 0) return std::nullopt;
  return path +
         ": o arquivo guarda senhas (SENHA) e outros usuários desta máquina podem lê-lo; "
         "restrinja com: chmod 600 '" +
         path + "'";
}

}  // namespace zelcheck

namespace zelcheck {

int CheckChainStoresFile(const std::string& path, std::string_view bytes) {
  const ChainStoresFile file = ReadChainStores(bytes);
  std::string out;
  for (const ChainFileProblem& problem : file.Problems)
    out += path + (problem.Line ? ":" + std::to_string(problem.Line) : std::string()) + ": " +
           zel::AnsiToUtf8(problem.Text) + "\n";
  const auto exposure = ChainPasswordExposure(path, file.HoldsPassword);
  if (exposure) out += *exposure + "\n";
  const bool clean = out.empty();
  if (clean) out = path + ": nenhum problema encontrado\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  // A failed flush returns 1 even when nothing was found.
  if (std::fflush(stdout) != 0) return 1;
  return clean ? 0 : 1;
}

}  // namespace zelcheck
