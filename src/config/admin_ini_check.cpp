/*
 * Checks the bytes of an Admin.ini file and of a credentials file against the tables of known
 * keys, and describes each problem in system text with its line number. Checker reads line by line
 * after detecting the encoding and tracks the current section. It records the first line and the
 * cleaned value of each known key. CheckWholeFile then judges required keys and the mail host from
 * those values, so it must run after every line has been read. CredentialsChecker makes a similar
 * pass and reports empty logins when the build has none. Both collect through BoundedProblems.
 */
#include "config/admin_ini_check.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <variant>

#include "config/admin_ini_keys.h"
#include "config/design_credentials.h"
#include "config/ini_file.h"
#include "config/ini_lines.h"
#include "config/ini_values.h"
#include "config/settings_file.h"
#include "config/vendor_mail.h"
#include "platform/ansi_text.h"
#include "platform/ascii_case.h"
#include "platform/regional_settings.h"

namespace zel {
namespace {

// A longer text keeps this many bytes and ends in "...'". For example, a 70-byte value shows as a
// quote, its first 60 bytes and "...'".
constexpr std::size_t kShownLength = 60;

// A piece of the file as a message quotes it: control characters as "?", long texts cut.
std::string Shown(std::string_view text) {
  std::string out = "'";
  for (std::size_t i = 0; i < text.size() && i < kShownLength; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes from 0x80 up pass unchanged, so accented Windows-1252 letters stay readable; "a\tb"
    // becomes 'a?b'.
    out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  return out + (text.size() > kShownLength ? "...'" : "'");
}

// True for an empty text.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Edit distance between two key names, ignoring ASCII case; stops counting past `limit`.
std::size_t Distance(std::string_view a, std::string_view b, std::size_t limit) {
  // The distance is at least the difference in length, so a gap wider than limit gives limit+1
  // without building the table. Callers read limit+1 as "too far".
  if (a.size() > b.size() + limit || b.size() > a.size() + limit) return limit + 1;
  // Uses a single row of the edit-distance table. Before row i is computed, row[j] holds the
  // distance between the first i-1 letters of a and the first j of b. The variable diagonal keeps
  // the previous row's value at j-1. For example, "SMTPORTA" against "SMTPPORTA" gives 1, one
  // insertion.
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
  // Starting at 3 admits only keys at distance 2 or less. Because the comparison is strict, the
  // first key in the table wins a tie.
  std::size_t best = 3;
  for (const AdminIniKey& k : AdminIniKeys()) {
    if (!SameTextIgnoreCase(k.Section, section)) continue;
    const std::size_t d = Distance(key, k.Key, 2);
    if (d < best) best = d, closest = &k;
  }
  // A key with no near name in this section may still match exactly, ignoring case, a key of
  // another section. The hint then names that section.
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
  // For example, `  "abc"  ` gives abc, while `"abc'` is left as it is because the quotes differ.
  // Only the length is used, against kMaxIniValueLength.
  value = TrimBlanks(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

// What is wrong with a key's value, or the empty text.
std::string ValueProblem(const AdminIniKey& key, const std::string& value) {
  // Receives the value after IniCleanValue, as the program reads it. An empty result means no
  // problem.
  const std::string name(key.Key);
  switch (key.Kind) {
    case IniKeyKind::Text: return {};
    case IniKeyKind::Address:
      // An empty address is accepted. The only check made is for an '@'.
      if (value.empty() || value.find('@') != std::string::npos) return {};
      return name + " " + Shown(value) +
             Ansi(" não é um endereço de e-mail (falta o '@'): a mensagem não chega");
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
        // This checker treats ';' and '#' as a comment only at the start of a line, so a trailing
        // comment stays in the value. The hint says so.
        if (value.find_first_of(";#") != std::string::npos)
          text += Ansi(" (um comentário ocupa a linha inteira, começando com ';')");
        return text;
      }
      // Zero is out of range as well.
      if (port < 1 || port > 65535)
        return name + " " + std::to_string(port) + Ansi(" fora de 1 a 65535");
      return {};
    }
    case IniKeyKind::Number: {
      double number = 0;
      if (value.empty() || TryTextToFloat(value, number)) return {};
      // The message names the regional decimal separator, so "1.5" fails where the separator is
      // ','.
      return name + " " + Shown(value) + Ansi(" não é um número com o separador decimal '") +
             Regional().DecimalSeparator + Ansi("': o programa lê 0");
    }
    case IniKeyKind::FlagSN: {
      // The comparison is case sensitive, so "s" is reported.
      if (value == "S" || value == "N") return {};
      // An empty value reads as off, so it is a problem only when the default is S.
      if (value.empty())
        return key.Default == "S"
                   ? name + Ansi(" vazio desliga o que o padrão S liga: escreva S ou N")
                   : std::string();
      return name + " " + Shown(value) +
             Ansi(" desliga: o programa só liga com S maiúsculo (escreva S ou N)");
    }
    case IniKeyKind::FlagOneZero: {
      if (value == "1" || value == "0") return {};
      // Unlike FlagSN, an empty value is reported whatever the key's Default is.
      if (value.empty()) return name + Ansi(" vazio desliga o que o padrão 1 liga: escreva 1 ou 0");
      return name + " " + Shown(value) +
             Ansi(" desliga: o programa só liga com 1 (escreva 1 ou 0)");
    }
    case IniKeyKind::ChoiceAT:
      // Any other value, empty included, is reported.
      if (value == "A" || value == "T") return {};
      return name + " " + Shown(value) +
             Ansi(
                 " não é A (produtos ativos) nem T (todos): o fechamento não copia nenhum "
                 "produto");
    case IniKeyKind::Secret:
      // Reported only for a key that has a SecretHome and a non-empty value.
      if (key.SecretHome.empty() || value.empty()) return {};
      return name +
             Ansi(
                 " guarda uma senha no Admin.ini, que todos os usuários podem ler: "
                 "passe-a para ") +
             std::string(key.SecretHome);
  }
  return {};
}

// Whether a mail host is one of the names kept for examples (RFC 2606, RFC 6761): the build's
// placeholder, which no mail server answers.
bool IsPlaceholderHost(std::string_view host) {
  // Compared in lower case. A match is the exact name or a subdomain of it: "mail.example.com"
  // matches, while "myexample.com" fails the dot test.
  const std::string lower = AsciiLowerCase(host);
  for (std::string_view domain : {"example.com", "example.net", "example.org", "example", "invalid",
                                  "localhost.localdomain"}) {
    if (lower == domain) return true;
    if (lower.size() > domain.size() && lower.ends_with(domain) &&
        lower[lower.size() - domain.size() - 1] == '.')
      return true;
  }
  return false;
}

// The problems found so far, at most a fixed number kept: past it a problem is only counted and its
// text never made, so a file of millions of bad lines costs no more than reading it.
class BoundedProblems {
 public:
  // text_of runs only when the problem is kept. With a max of 0, every problem is only counted.
  explicit BoundedProblems(std::size_t max) : max_(max) {}
  template <class TextOf>
  void Add(std::size_t line, TextOf text_of) {
    if (result_.Problems.size() < max_)
      result_.Problems.push_back({line, std::string(text_of())});
    else
      ++result_.More;
  }
  // Moves the result out, so it is called once, at the end of a run.
  AdminIniCheck Take() { return std::move(result_); }

 private:
  std::size_t max_;
  AdminIniCheck result_;
};

// Where sections and keys stand in a file: the line of a key, or of its section when the key is
// absent, or 0 when both are.
struct KeyLines {
  // The newline joining section and key cannot occur inside a line, so two pairs never share a map
  // key.
  std::map<std::string, std::size_t> Sections, Keys;  // "SECTION", "SECTION\nKEY"

  std::size_t Of(std::string_view section, std::string_view key) const {
    const auto at = Keys.find(std::string(section) + "\n" + std::string(key));
    if (at != Keys.end()) return at->second;
    const auto header = Sections.find(std::string(section));
    return header != Sections.end() ? header->second : 0;
  }
};

class Checker {
 public:
  // The encoding is judged from the whole file. bytes_ and body_ view the caller's bytes, which
  // must outlive the checker.
  Checker(std::string_view bytes, std::size_t max_problems)
      : encoding_(IniEncodingOf(bytes)), bytes_(bytes), problems_(max_problems) {
    // Skips the three bytes of the UTF-8 mark.
    body_ = encoding_ == IniEncoding::Utf8WithMark ? bytes.substr(3) : bytes;
  }

  AdminIniCheck Run() {
    if (IsUtf16Text(bytes_)) {
      line_ = 0;
      Report([&] { return Utf16FileProblem(); });
      return Result();
    }
    IniLineReader reader(body_);
    std::string_view raw;
    while (reader.Next(raw)) {
      // Set before the line is checked, so every Report from it carries this line number.
      line_ = reader.Number();
      CheckEncoding(raw);
      // Lines in a UTF-8 file are converted, so checks and messages use system text.
      const std::string text =
          encoding_ == IniEncoding::Windows1252 ? std::string(raw) : Utf8ToAnsi(raw);
      CheckLine(text);
    }
    // Runs only after every line, since it reads the values recorded along the way.
    CheckWholeFile();
    return Result();
  }

 private:
  AdminIniCheck Result() { return problems_.Take(); }

  template <class TextOf>
  void Report(TextOf text_of) {
    problems_.Add(line_, text_of);
  }

  std::size_t LineOf(const AdminIniKey& key) const { return lines_.Of(key.Section, key.Key); }

  // What the file leaves the program unable to do: the keys it needs, empty; the mail server left
  // at the build's placeholder while the notification is on.
  void CheckWholeFile() {
    // Exact "S", as the flag checks read it.
    const bool mail_on = ValueOf("GERAL", "ENVIAEMAIL") == "S";
    for (const AdminIniKey& key : AdminIniKeys()) {
      // Mail-only keys are required only while ENVIAEMAIL is S.
      if (key.Need == IniKeyNeed::Optional || (key.Need == IniKeyNeed::WhenMailOn && !mail_on))
        continue;
      // ValueOf gives an absent key its default. Only absent keys without a default, BuiltIn keys
      // and empty values reach the report.
      if (!ValueOf(key.Section, key.Key).empty()) continue;
      line_ = LineOf(key);
      Report([&] {
        return std::string(key.Key) + Ansi(" de [") + std::string(key.Section) + Ansi("] vazio: ") +
               Ansi(key.EmptyMeans);
      });
    }
    std::string host = ValueOf("GERAL", "SMTPSERVIDOR");
    // An empty host falls back to the build's own mail host before being judged.
    if (host.empty()) host = BuiltInVendorMail().Host;
    if (mail_on && (host.empty() || IsPlaceholderHost(host))) {
      const AdminIniKey* key = FindAdminIniKey("GERAL", "SMTPSERVIDOR");
      // The line is 0 when the table lacks the key.
      line_ = key != nullptr ? LineOf(*key) : 0;
      Report([&] {
        return (host.empty() ? Ansi("nenhum servidor de e-mail (SMTPSERVIDOR vazio)")
                             : Ansi("o servidor de e-mail é o de exemplo ") + Shown(host) +
                                   Ansi(", que não existe")) +
               Ansi(
                   ": com ENVIAEMAIL=S o aviso do fechamento falha toda noite. Escreva em "
                   "[GERAL] SMTPSERVIDOR, SMTPPORTA e SMTPREMETENTE do provedor de e-mail (ou "
                   "ENVIAEMAIL=N)");
      });
    }
  }

  // The value the program reads for a key (its default when absent; empty for a key that only
  // overrides a value of the build).
  std::string ValueOf(std::string_view section, std::string_view key) const {
    const AdminIniKey* known = FindAdminIniKey(section, key);
    const auto at = values_.find(std::string(section) + "\n" + std::string(key));
    // The value recorded from the file comes first. An absent key takes its default, or empty when
    // it is unknown or BuiltIn.
    if (at != values_.end()) return at->second;
    return known == nullptr || known->BuiltIn ? std::string() : std::string(known->Default);
  }

  // Whether a message may quote the line `raw`: a section, or a key the program knows that holds
  // no password. Anything else may hold one.
  bool Quotable(std::string_view raw) const {
    const std::string_view line = TrimBlanks(raw);
    // A section header holds no secret and may be quoted.
    if (IniSectionName(line)) return true;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    const AdminIniKey* known = FindAdminIniKey(section_, TrimBlanks(line.substr(0, equals)));
    // An unknown key name may be a password typed under the wrong name, so its line is not quoted
    // either.
    return known != nullptr && known->Kind != IniKeyKind::Secret;
  }

  void CheckEncoding(std::string_view raw) {
    // Pure ASCII counts as UTF-8, so ASCII lines are never reported.
    const bool utf8 = IsAscii(raw) || IsMultiByteUtf8(raw);
    // In a Windows-1252 file, only a line whose non-ASCII bytes form valid UTF-8 is reported.
    if (encoding_ == IniEncoding::Windows1252 && !IsAscii(raw) && utf8)
      Report([&] {
        // A quotable line shows both readings: the raw bytes and the UTF-8 converted.
        const std::string misread =
            Quotable(raw) ? Ansi("o programa lê ") + Shown(TrimBlanks(raw)) + Ansi(" em vez de ") +
                                Shown(TrimBlanks(Utf8ToAnsi(raw)))
                          : Ansi("o programa lê as letras acentuadas dela trocadas (" +
                                 std::string(kIniLineNotShown) + ")");
        return Ansi(
                   "linha em UTF-8 num arquivo lido como Windows-1252 (outras linhas não são "
                   "UTF-8): ") +
               misread + Ansi("; grave o arquivo inteiro numa só codificação");
      });
    else if (encoding_ == IniEncoding::Utf8WithMark && !utf8)
      Report([&] {
        return Ansi(
            "linha que não é UTF-8 num arquivo marcado como UTF-8 (BOM): o programa lê '?' "
            "no lugar das letras acentuadas; grave o arquivo inteiro numa só codificação");
      });
  }

  void CheckLine(const std::string& text) {
    const std::string_view line = TrimBlanks(text);
    // A comment begins with ';' or '#' as the first non-blank character only.
    if (line.empty() || line.front() == ';' || line.front() == '#') return;
    if (const auto name = IniSectionName(line)) return CheckSection(std::string(*name));
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      return Report([] {
        return Ansi("linha que não é seção, chave=valor nem comentário (" +
                    std::string(kIniLineNotShown) + "): o programa a ignora");
      });
    // Keys before any header.
    if (section_.empty())
      return Report([&] {
        return Ansi("chave fora de seção: o programa a ignora (as seções são ") + SectionList() +
               ")";
      });
    // Set for an unknown or repeated section, whose header was already reported. Its keys are
    // skipped silently.
    if (skip_section_) return;
    const std::string key(TrimBlanks(line.substr(0, equals)));
    const AdminIniKey* known = FindAdminIniKey(section_, key);
    if (known == nullptr)
      return Report([&] {
        return Ansi("chave ") + Shown(key) + Ansi(" desconhecida em [") + section_ +
               Ansi("]: o programa a ignora") + Suggestion(section_, key);
      });
    const std::string id = section_ + "\n" + std::string(known->Key);
    // The first occurrence wins. A repeat is reported with the earlier line and its value is not
    // recorded.
    if (const auto first = lines_.Keys.find(id); first != lines_.Keys.end())
      return Report([&] {
        return Ansi("chave ") + std::string(known->Key) + Ansi(" repetida em [") + section_ +
               Ansi("]: vale a da linha ") + std::to_string(first->second);
      });
    lines_.Keys.emplace(id, line_);
    values_.emplace(id, IniCleanValue(line.substr(equals + 1)));
    // Length is measured before IniCleanValue can cut the value, so an overlong value is still
    // seen.
    const std::string_view uncut = UncutValue(line.substr(equals + 1));
    if (uncut.size() > kMaxIniValueLength)
      Report([&] {
        return std::string(known->Key) + Ansi(" tem ") + std::to_string(uncut.size()) +
               Ansi(" caracteres: o programa lê só os primeiros ") +
               std::to_string(kMaxIniValueLength);
      });
    std::string problem = ValueProblem(*known, IniCleanValue(line.substr(equals + 1)));
    // problem is moved into the text, which is asked for at most once.
    if (!problem.empty()) Report([&] { return std::move(problem); });
  }

  void CheckSection(std::string name) {
    // Section names are compared in upper case.
    const std::string upper = AsciiUpperCase(name);
    const auto sections = AdminIniSections();
    const bool known = std::find(sections.begin(), sections.end(), upper) != sections.end();
    // An empty header "[]" becomes " ", so the keys under it do not count as outside a section. It
    // is unknown, so they are skipped.
    section_ = upper.empty() ? std::string(" ") : upper;
    // Only a known section seen for the first time clears the skip flag.
    skip_section_ = true;
    if (!known)
      return Report([&] {
        return Ansi("seção ") + Shown("[" + name + "]") +
               Ansi(" desconhecida: o programa não a lê (as seções são ") + SectionList() + ")";
      });
    // The program reads only the first copy of a section, so keys under a later copy are skipped.
    if (const auto first = lines_.Sections.find(upper); first != lines_.Sections.end())
      return Report([&] {
        return Ansi("seção [") + upper + Ansi("] repetida: o programa lê só a da linha ") +
               std::to_string(first->second);
      });
    lines_.Sections.emplace(upper, line_);
    skip_section_ = false;
  }

  IniEncoding encoding_;
  std::string_view bytes_;
  BoundedProblems problems_;
  std::string_view body_;
  std::size_t line_ = 0;
  std::string section_;  // upper case; empty before the first header
  bool skip_section_ = false;
  KeyLines lines_;
  std::map<std::string, std::string> values_;  // of the known keys, as the program reads them
};

// The check of the credentials file: its sections and keys against the table of
// config/design_credentials.h, and the logins it leaves empty when the build has none.
class CredentialsChecker {
 public:
  // built_in tells whether the build has credentials of its own. When it does, empty logins are
  // not reported.
  CredentialsChecker(std::string_view bytes, bool built_in, std::size_t max_problems)
      : bytes_(bytes), built_in_(built_in), problems_(max_problems) {}

  AdminIniCheck Run() {
    if (IsUtf16Text(bytes_)) {
      Report(0, [&] { return Utf16FileProblem(); });
      return problems_.Take();
    }
    // IniTextOf turns the whole file into text before it is read.
    const std::string text = IniTextOf(std::string(bytes_));
    IniLineReader reader(text);
    std::string_view raw;
    std::string section;
    bool known_section = false;
    while (reader.Next(raw)) {
      const std::size_t line = reader.Number();
      const std::string_view trimmed = TrimBlanks(raw);
      if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') continue;
      if (const auto name = IniSectionName(trimmed)) {
        section = AsciiUpperCase(*name);
        known_section = IsCredentialsSection(section);
        // An unknown section is reported. For a known one, emplace keeps the line of its first
        // header.
        if (!known_section)
          Report(line, [&] {
            return Ansi("seção ") + Shown("[" + std::string(*name) + "]") +
                   Ansi(" desconhecida: o programa não a lê (as seções são ") + Sections() + ")";
          });
        else
          lines_.Sections.emplace(section, line);
        continue;
      }
      const std::size_t equals = trimmed.find('=');
      // Keys under an unknown section are skipped silently. Only a line before any section or
      // without '=' is reported.
      if (equals == std::string_view::npos || section.empty() || !known_section) {
        if (section.empty() || equals == std::string_view::npos)
          Report(line, [] {
            return Ansi("linha fora de uma seção ou sem '=' (" + std::string(kIniLineNotShown) +
                        "): o programa a ignora");
          });
        continue;
      }
      const std::string key(TrimBlanks(trimmed.substr(0, equals)));
      const CredentialsKey* known = FindCredentialsKey(section, key);
      if (known == nullptr) {
        Report(line, [&] {
          return Ansi("chave ") + Shown(key) + Ansi(" desconhecida em [") + section +
                 Ansi("]: o programa a ignora") + Suggestion(section, key);
        });
        continue;
      }
      // emplace keeps the first line. Repeated keys are not reported here.
      lines_.Keys.emplace(section + "\n" + std::string(known->Key), line);
    }
    // A login left empty, when the build has none of its own: the server is asked for no user.
    if (!built_in_) {
      // The file is parsed again through DesignCredentials, so the empty test uses the values it
      // reads.
      const DesignCredentials credentials("", true, std::string(bytes_));
      for (const CredentialsKey& key : CredentialsKeys()) {
        // Only login keys are checked, and a key is reported when Value yields nothing for it.
        if (!key.Login || credentials.Value(key.Section, key.Key)) continue;
        Report(LineOf(key), [&] {
          return std::string(key.Key) + Ansi(" de [") + std::string(key.Section) +
                 Ansi(
                     "] vazio: o programa entra nesse banco sem usuário e o "
                     "servidor recusa; escreva o usuário do banco");
        });
      }
    }
    return problems_.Take();
  }

 private:
  template <class TextOf>
  void Report(std::size_t line, TextOf text_of) {
    problems_.Add(line, text_of);
  }

  std::size_t LineOf(const CredentialsKey& key) const { return lines_.Of(key.Section, key.Key); }

  static bool IsCredentialsSection(std::string_view section) {
    // The comparison is exact, and the caller passes the section in upper case.
    for (const CredentialsKey& key : CredentialsKeys())
      if (key.Section == section) return true;
    return false;
  }

  static std::string Sections() {
    std::string list;
    std::string_view last;
    for (const CredentialsKey& key : CredentialsKeys()) {
      // A section equal to the previous entry's is skipped, so each run of keys of one section
      // gives one name.
      if (key.Section == last) continue;
      last = key.Section;
      list += (list.empty() ? "" : ", ") + std::string(key.Section);
    }
    return list;
  }

  static std::string Suggestion(std::string_view section, std::string_view key) {
    // Returns the first key of the section within distance 2, not the closest one. There is no
    // cross-section hint here.
    for (const CredentialsKey& k : CredentialsKeys())
      if (k.Section == section && Distance(key, k.Key, 2) <= 2)
        return Ansi(" (seria ") + std::string(k.Key) + "?)";
    return {};
  }

  std::string_view bytes_;
  bool built_in_;
  BoundedProblems problems_;
  KeyLines lines_;
};

}  // namespace

AdminIniCheck CheckCredentialsIni(std::string_view bytes, bool built_in, std::size_t max_problems) {
  return CredentialsChecker(bytes, built_in, max_problems).Run();
}

// Judges Unix permission bits. For example, mode 0100644 prints as "0644". Any access bit for
// others is reported; failing that, a group write bit is reported. So 0664 and 0604 fall under the
// first case, 0660 under the second, and 0640 gives no permission problem.
std::vector<std::string> CredentialsAccessProblems(unsigned mode, unsigned owner,
                                                   unsigned current_user, std::string_view group) {
  std::vector<std::string> problems;
  // Four octal digits and the terminator fit, since the mode is masked to 07777.
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", mode & 07777);
  const std::string fix =
      Ansi("; corrija com: chown root:") + std::string(group) + " ARQUIVO && chmod 0640 ARQUIVO";
  if ((mode & 0007) != 0)
    problems.push_back(Ansi("qualquer usuário da máquina pode abrir o arquivo das senhas (modo ") +
                       octal + ")" + fix);
  else if ((mode & 0020) != 0)
    problems.push_back(Ansi("o grupo pode alterar as senhas (modo ") + octal + ")" + fix);
  // Ownership by root (0) or by the current user passes.
  if (owner != 0 && owner != current_user)
    problems.push_back(Ansi("o arquivo pertence ao usuário ") + std::to_string(owner) +
                       Ansi(", que pode trocar as senhas") + fix);
  return problems;
}

// Checker reads the view without copying, so the bytes must stay alive through the call.
AdminIniCheck CheckAdminIni(std::string_view bytes, std::size_t max_problems) {
  return Checker(bytes, max_problems).Run();
}

}  // namespace zel
