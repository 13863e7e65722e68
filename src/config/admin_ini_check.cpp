#include "config/admin_ini_check.h"

#include <algorithm>
#include <map>
#include <variant>

#include "config/admin_ini_keys.h"
#include "config/ini_file.h"
#include "config/ini_lines.h"
#include "config/ini_values.h"
#include "platform/ansi_text.h"
#include "platform/ascii_case.h"
#include "platform/regional_settings.h"

namespace zel {
namespace {

constexpr std::size_t kShownLength = 60;

// A piece of the file as a message quotes it: control characters as "?", long texts cut.
std::string Shown(std::string_view text) {
  std::string out = "'";
  for (std::size_t i = 0; i < text.size() && i < kShownLength; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  return out + (text.size() > kShownLength ? "...'" : "'");
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Edit distance between two key names, ignoring ASCII case; stops counting past `limit`.
std::size_t Distance(std::string_view a, std::string_view b, std::size_t limit) {
  if (a.size() > b.size() + limit || b.size() > a.size() + limit) return limit + 1;
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const bool same = AsciiUpper(a[i - 1]) == AsciiUpper(b[j - 1]);
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// What an unknown key in a known section probably was.
std::string Suggestion(std::string_view section, std::string_view key) {
  const AdminIniKey* closest = nullptr;
  std::size_t best = 3;
  for (const AdminIniKey& k : AdminIniKeys()) {
    if (!SameTextIgnoreCase(k.Section, section)) continue;
    const std::size_t d = Distance(key, k.Key, 2);
    if (d < best) best = d, closest = &k;
  }
  if (closest != nullptr) return Ansi(" (seria ") + std::string(closest->Key) + "?)";
  for (const AdminIniKey& k : AdminIniKeys())
    if (SameTextIgnoreCase(k.Key, key))
      return Ansi(" (") + std::string(k.Key) + Ansi(" é da seção [") + std::string(k.Section) +
             "])";
  return {};
}

std::string SectionList() {
  std::string list;
  for (std::string_view name : AdminIniSections())
    list += (list.empty() ? "" : ", ") + std::string(name);
  return list;
}

// The value of a key line as the program reads it, before the length limit.
std::string_view UncutValue(std::string_view value) {
  value = TrimBlanks(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

// What is wrong with a key's value, or the empty text.
std::string ValueProblem(const AdminIniKey& key, const std::string& value) {
  const std::string name(key.Key);
  switch (key.Kind) {
    case IniKeyKind::Text: return {};
    case IniKeyKind::Port: {
      if (value.empty()) return {};  // the server's default port, as an absent key
      int32_t port = 0;
      // Only a decimal port reaches the mail socket; the database ports take hexadecimal too.
      const bool text_field = std::holds_alternative<std::string AdminSettings::*>(key.Field);
      const bool number = text_field ? value.find_first_not_of("0123456789") == std::string::npos &&
                                           TryIniTextToInteger(value, port)
                                     : TryIniTextToInteger(value, port);
      if (!number) {
        std::string text = name + " " + Shown(value) + Ansi(" não é um número: ") +
                           (text_field ? Ansi("o e-mail não conecta") : Ansi("o programa lê 0"));
        if (value.find_first_of(";#") != std::string::npos)
          text += Ansi(" (um comentário ocupa a linha inteira, começando com ';')");
        return text;
      }
      if (port < 1 || port > 65535)
        return name + " " + std::to_string(port) + Ansi(" fora de 1 a 65535");
      return {};
    }
    case IniKeyKind::Number: {
      double number = 0;
      if (value.empty() || TryTextToFloat(value, number)) return {};
      return name + " " + Shown(value) + Ansi(" não é um número com o separador decimal '") +
             Regional().DecimalSeparator + Ansi("': o programa lê 0");
    }
    case IniKeyKind::FlagSN: {
      if (value == "S" || value == "N") return {};
      if (value.empty())
        return key.Default == "S"
                   ? name + Ansi(" vazio desliga o que o padrão S liga: escreva S ou N")
                   : std::string();
      return name + " " + Shown(value) +
             Ansi(" desliga: o programa só liga com S maiúsculo (escreva S ou N)");
    }
    case IniKeyKind::FlagOneZero: {
      if (value == "1" || value == "0") return {};
      if (value.empty()) return name + Ansi(" vazio desliga o que o padrão 1 liga: escreva 1 ou 0");
      return name + " " + Shown(value) +
             Ansi(" desliga: o programa só liga com 1 (escreva 1 ou 0)");
    }
    case IniKeyKind::ChoiceAT:
      if (value == "A" || value == "T") return {};
      return name + " " + Shown(value) +
             Ansi(
                 " não é A (produtos ativos) nem T (todos): o fechamento não copia nenhum "
                 "produto");
    case IniKeyKind::Secret:
      if (key.SecretHome.empty() || value.empty()) return {};
      return name +
             Ansi(
                 " guarda uma senha no Admin.ini, que todos os usuários podem ler: "
                 "passe-a para ") +
             std::string(key.SecretHome);
  }
  return {};
}

class Checker {
 public:
  explicit Checker(std::string_view bytes) : encoding_(IniEncodingOf(bytes)) {
    body_ = encoding_ == IniEncoding::Utf8WithMark ? bytes.substr(3) : bytes;
  }

  std::vector<IniProblem> Run() {
    IniLineReader reader(body_);
    std::string_view raw;
    while (reader.Next(raw)) {
      line_ = reader.Number();
      CheckEncoding(raw);
      const std::string text =
          encoding_ == IniEncoding::Windows1252 ? std::string(raw) : Utf8ToAnsi(raw);
      CheckLine(text);
    }
    return std::move(problems_);
  }

 private:
  void Report(std::string text) { problems_.push_back({line_, std::move(text)}); }

  void CheckEncoding(std::string_view raw) {
    const bool utf8 = IsAscii(raw) || IsMultiByteUtf8(raw);
    if (encoding_ == IniEncoding::Windows1252 && !IsAscii(raw) && utf8)
      Report(Ansi("linha em UTF-8 num arquivo lido como Windows-1252 (outras linhas não são "
                  "UTF-8): o programa lê ") +
             Shown(TrimBlanks(raw)) + Ansi(" em vez de ") + Shown(TrimBlanks(Utf8ToAnsi(raw))) +
             Ansi("; grave o arquivo inteiro numa só codificação"));
    else if (encoding_ == IniEncoding::Utf8WithMark && !utf8)
      Report(
          Ansi("linha que não é UTF-8 num arquivo marcado como UTF-8 (BOM): o programa lê '?' "
               "no lugar das letras acentuadas; grave o arquivo inteiro numa só codificação"));
  }

  void CheckLine(const std::string& text) {
    const std::string_view line = TrimBlanks(text);
    if (line.empty() || line.front() == ';' || line.front() == '#') return;
    if (const auto name = IniSectionName(line)) return CheckSection(std::string(*name));
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      return Report(Ansi("linha ") + Shown(line) +
                    Ansi(" não é seção, chave=valor nem comentário: o programa a ignora"));
    if (section_.empty())
      return Report(Ansi("chave fora de seção: o programa a ignora (as seções são ") +
                    SectionList() + ")");
    if (skip_section_) return;
    const std::string key(TrimBlanks(line.substr(0, equals)));
    const AdminIniKey* known = FindAdminIniKey(section_, key);
    if (known == nullptr)
      return Report(Ansi("chave ") + Shown(key) + Ansi(" desconhecida em [") + section_ +
                    Ansi("]: o programa a ignora") + Suggestion(section_, key));
    const std::string id = section_ + "\n" + std::string(known->Key);
    if (const auto first = keys_.find(id); first != keys_.end())
      return Report(Ansi("chave ") + std::string(known->Key) + Ansi(" repetida em [") + section_ +
                    Ansi("]: vale a da linha ") + std::to_string(first->second));
    keys_.emplace(id, line_);
    const std::string_view uncut = UncutValue(line.substr(equals + 1));
    if (uncut.size() > kMaxIniValueLength)
      Report(std::string(known->Key) + Ansi(" tem ") + std::to_string(uncut.size()) +
             Ansi(" caracteres: o programa lê só os primeiros ") +
             std::to_string(kMaxIniValueLength));
    std::string problem = ValueProblem(*known, IniCleanValue(line.substr(equals + 1)));
    if (!problem.empty()) Report(std::move(problem));
  }

  void CheckSection(std::string name) {
    const std::string upper = AsciiUpperCase(name);
    const auto sections = AdminIniSections();
    const bool known = std::find(sections.begin(), sections.end(), upper) != sections.end();
    section_ = upper.empty() ? std::string(" ") : upper;
    skip_section_ = true;
    if (!known)
      return Report(Ansi("seção ") + Shown("[" + name + "]") +
                    Ansi(" desconhecida: o programa não a lê (as seções são ") + SectionList() +
                    ")");
    if (const auto first = sections_.find(upper); first != sections_.end())
      return Report(Ansi("seção [") + upper + Ansi("] repetida: o programa lê só a da linha ") +
                    std::to_string(first->second));
    sections_.emplace(upper, line_);
    skip_section_ = false;
  }

  IniEncoding encoding_;
  std::string_view body_;
  std::size_t line_ = 0;
  std::string section_;  // upper case; empty before the first header
  bool skip_section_ = false;
  std::map<std::string, std::size_t> sections_, keys_;
  std::vector<IniProblem> problems_;
};

}  // namespace

std::vector<IniProblem> CheckAdminIni(std::string_view bytes) { return Checker(bytes).Run(); }

}  // namespace zel
