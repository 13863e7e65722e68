// Runs `zelcheck settings` on settings files and compares everything it prints.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "config/admin_ini_keys.h"
#include "config/vendor_mail.h"
#include "data/design.h"
#include "platform/machine_id.h"
#include "support/shell_run.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Single-quotes the path for the shell so that a path with spaces stays one argument.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The output for a file at `ini` that sets nothing, with `changes` applied ("Field" -> printed
// value).
// The credentials part of the output follows the settings: the file beside `ini`, each
// connection's and the mail account's login as built in, with every password masked.
std::string Expected(const fs::path& ini, bool exists,
                     const std::map<std::string, std::string>& changes = {}) {
  // The built-in vendor account supplies the SMTP host, sender, port and login that the output
  // shows when the file sets none.
  const VendorMailAccount& vendor = BuiltInVendorMail();
  // The expected output never holds a password: a non-empty one becomes eight asterisks and an
  // empty one stays empty. That way an unset password can still be told from a set one.
  const auto masked = [](const std::string& password) {
    return password.empty() ? std::string() : std::string("********");
  };
  // The fields the file feeds, in the key table's order, with the defaults the table gives.
  std::vector<std::pair<std::string, std::string>> lines;
  // Walking the key table in its order makes the expected lines follow the order the command
  // prints them in; keys marked BuiltIn produce no line here.
  for (const AdminIniKey& key : AdminIniKeys()) {
    if (key.BuiltIn) continue;
    std::string value(key.Default);
    if (key.Kind == IniKeyKind::Secret) value = masked(value);
    // Boolean fields print as true or false, decided only by whether the default is the string
    // "1". Any other default, "0" or empty included, prints false.
    if (std::holds_alternative<bool AdminSettings::*>(key.Field))
      value = key.Default == "1" ? "true" : "false";
    lines.emplace_back(key.FieldName, value);
  }
  // These lines follow the file's fields. The credentials file is looked for beside the ini as
  // credenciais.ini and, unless a change says otherwise, is reported missing.
  lines.insert(lines.end(),
               {
                   {"MachineId", ComputeMachineId()},
                   {"SmtpHost", vendor.Host},
                   {"SmtpSender", vendor.Sender},
                   {"SmtpAccount", SmtpAccountOfMailbox(vendor.Sender)},
                   {"SmtpPort", vendor.Port},
                   {"CredentialsPath", (ini.parent_path() / "credenciais.ini").string()},
                   {"CredentialsFile", "missing"},
               });
  // Each connection design adds four lines in the order ConnectionDesigns gives: user, its source,
  // the masked password and its source. All of them start as built in.
  for (const ConnectionDesign& design : ConnectionDesigns()) {
    const std::string name = design.Name;
    lines.insert(lines.end(), {{name + "User", design.Username},
                               {name + "UserFrom", "built-in"},
                               {name + "Password", masked(design.Password)},
                               {name + "PasswordFrom", "built-in"}});
  }
  // The mail account's login source and password close the list, after the connection blocks.
  lines.insert(lines.end(), {{"SmtpAccountFrom", "built-in"},
                             {"SmtpPassword", masked(vendor.Password)},
                             {"SmtpPasswordFrom", "built-in"}});
  std::string text =
      "IniPath=" + ini.string() + "\nIniExists=" + (exists ? "true" : "false") + "\n";
  // Counts how many entries of `changes` met a field, checked against the map size below.
  size_t applied = 0;
  for (auto& [field, value] : lines) {
    // The change replaces the value in place, so it keeps the line's position and never adds a
    // line.
    if (const auto change = changes.find(field); change != changes.end()) {
      value = change->second;
      ++applied;
    }
    text += field + "=" + value + "\n";
  }
  // Without this check, a change naming no field would be dropped silently and the test would
  // compare against plain defaults. For example, {"Troco", "1.5"} must match the field name Troco
  // exactly.
  EXPECT_EQ(applied, changes.size()) << "a changed field name is misspelt";
  return text;
}

// Each test gets its own fresh directory from mkdtemp and loses it, with everything in it, when
// the fixture is destroyed.
class SettingsCommand : public testing::Test {
 protected:
  SettingsCommand() {
    // mkdtemp overwrites the XXXXXX in the buffer it is given, so the pattern is passed as a
    // writable buffer through pattern.data().
    std::string pattern = (fs::temp_directory_path() / "zel-zelcheck-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  ~SettingsCommand() override {
    // Errors are swallowed so that a failed cleanup cannot throw out of the destructor.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Writes the bytes verbatim in binary mode, so CR, LF and NUL reach the file unchanged, and
  // replaces any file of that name.
  fs::path Write(const std::string& name, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // returned and handed to the program.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  test::ShellRun Settings(const fs::path& ini) {
    return test::RunShell(std::string(ZELCHECK_PATH) + " settings --ini " + Quoted(ini));
  }

  fs::path dir_;
};

TEST_F(SettingsCommand, MissingFilePrintsTheDefaults) {
  // The directory is fresh, so no Admin.ini exists yet: IniExists is false and every field keeps
  // its default.
  const test::ShellRun run = Settings(dir_ / "Admin.ini");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out, Expected(dir_ / "Admin.ini", false));
  // A directory of that name is no settings file either.
  fs::create_directory(dir_ / "Admin.ini");
  EXPECT_EQ(Settings(dir_ / "Admin.ini").Out, Expected(dir_ / "Admin.ini", false));
}

TEST_F(SettingsCommand, ValueConversions) {
  // The file uses CR LF line ends and lower-case section and key names ([geral], enviaemail),
  // along with Windows-1252 bytes and a quoted value.
  const test::ShellRun run = Settings(
      Write("Admin.ini",
            "[LOCAL]\r\nPORTA=0x0CEA\r\nTROCO=1,5\r\nJUROSDIA=1.5\r\nTRANSFERENCIA=s\r\n"
            "[LOJA]\r\nPORTA=$0CEA\r\n[GERENCIA]\r\nPORTA=abc\r\n"
            "[geral]\r\nenviaemail=\r\nSSL=01\r\nTLS=1\r\nCONTATO1=Jo\xE3o Concei\xE7\xE3o\r\n"
            "CONTATO2=\"  Z\xE9  \"\r\nSMTPSERVIDOR=mail.loja.example\r\nSMTPPORTA=587\r\n"
            "SMTPREMETENTE=fin@loja.example\r\n[QUORVAN]\r\nPORTA=-0\r\n"));
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out, Expected(dir_ / "Admin.ini", true,
                              {{"LocalPorta", "3306"},
                               {"Troco", "1.5"},
                               {"Transferencia", "s"},
                               {"LojaPorta", "3306"},
                               {"EnviaEmail", ""},
                               {"Contato1", "João Conceição"},
                               {"Contato2", "  Zé  "},
                               {"UseSsl", "false"},
                               {"SmtpHost", "mail.loja.example"},
                               {"SmtpSender", "fin@loja.example"},
                               {"SmtpAccount", "fin=loja.example"},
                               {"SmtpPort", "587"}}));
}

// A file that an editor on Linux saved as UTF-8 reads as the program's Windows-1252 text, and what
// the command prints is the same under the C locale and under the Brazilian one (decimal comma).
TEST_F(SettingsCommand, Utf8FileAndTheLocaleOfTheEnvironment) {
  // LF-only line ends and UTF-8 bytes for ã; the loop below runs the same body once behind a UTF-8
  // BOM and once without one.
  const std::string body = "[LOCAL]\nTROCO=1,5\nJUROSDIA=0,033\n[GERAL]\nCONTATO1=Jo\xC3\xA3o\n";
  for (const std::string& bytes : {"\xEF\xBB\xBF" + body, body}) {
    const fs::path ini = Write("Admin.ini", bytes);
    const std::string expected =
        Expected(ini, true, {{"Troco", "1.5"}, {"JurosDia", "0.033"}, {"Contato1", "João"}});
    // LC_ALL is set per run, and both locales must give the same output, so the printed 1.5 and
    // 0.033 must not turn into decimal commas.
    for (const char* locale : {"C", "pt_BR.UTF-8"}) {
      const test::ShellRun run = test::RunShell("LC_ALL=" + std::string(locale) + " " +
                                                ZELCHECK_PATH + " settings --ini " + Quoted(ini));
      EXPECT_EQ(run.ExitCode, 0) << locale;
      EXPECT_EQ(run.Out, expected) << locale;
    }
  }
}

TEST_F(SettingsCommand, MalformedFile) {
  // NUL bytes, CR-only line ends, repeated section and key, an over-long value, junk bytes, and
  // no final line end.
  const test::ShellRun run = Settings(
      Write("Admin.ini",
            "\x01\xFF\xFEjunk\r[LOCAL]\rSERVIDOR=db\0ignored\rSERVIDOR=second\r"
            "BANCO="s +
                std::string(5000, 'b') +
                "\r\x80\x81\x82=\x83\r"
                "[LOCAL]\rTABELA=never\r[GERAL]\rEMAIL1=a@b\r\0\0\0\rNAOHABILITADO01=\x80 5"s));
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out, Expected(dir_ / "Admin.ini", true,
                              {{"LocalServidor", "db"},
                               {"LocalBanco", std::string(2047, 'b')},
                               {"Email1", "a@b"},
                               {"NaoHabilitado01", "€ 5"}}));
}

TEST_F(SettingsCommand, SampleFile) {
  // ZEL_SAMPLES_DIR comes from the build, as ZELCHECK_PATH does.
  const test::ShellRun run = Settings(fs::path(ZEL_SAMPLES_DIR) / "Admin.ini");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out, Expected(fs::path(ZEL_SAMPLES_DIR) / "Admin.ini", true,
                              {{"LocalPorta", "3306"},
                               {"LocalServidor", "127.0.0.1"},
                               {"LocalBanco", "zelloja"},
                               {"LocalTabela", "produtos"},
                               {"Troco", "50"},
                               {"JurosDia", "0.033"},
                               {"Ativo", "A"},
                               {"SistemaNet", "S"},
                               {"LojaPorta", "3306"},
                               {"LojaServidor", "192.168.1.10"},
                               {"LojaBanco", "loja01"},
                               {"TabelaEstoque", "estoquehistorico"},
                               {"GerenciaPorta", "3306"},
                               {"GerenciaServidor", "gerencia.example.net"},
                               {"GerenciaBanco", "gerenciamento"},
                               {"GerenciaTabela", "usoestoque"},
                               {"Email1", "joao.conceicao@loja.example.com"},
                               {"Email2", "gerencia@loja.example.com"},
                               {"Contato1", "João Conceição"},
                               {"Contato2", "Gerência Loja Centro"},
                               {"RelatorioVendasVendedor", "N"},
                               {"QuorvanPorta", "3306"},
                               {"QuorvanServidor", "quorvan.example.net"},
                               {"QuorvanBanco", "quorvan"},
                               {"QuorvanTabela", "clientes"}}));
}

TEST_F(SettingsCommand, DefaultFileIsTheOneBesideTheProgramNotInTheCurrentDirectory) {
  const fs::path program_dir = dir_ / "programa";
  const fs::path work_dir = dir_ / "trabalho";
  fs::create_directories(program_dir);
  fs::create_directories(work_dir);
  // The binary is run from a copy so that "beside the program" is a directory the test controls;
  // without --ini, the program must pick the programa file over the trabalho one.
  fs::copy_file(ZELCHECK_PATH, program_dir / "zelcheck");
  Write("programa/Admin.ini", "[LOCAL]\r\nSERVIDOR=beside\r\n");
  Write("trabalho/Admin.ini", "[LOCAL]\r\nSERVIDOR=current\r\n");
  const test::ShellRun run = test::RunShell("cd " + Quoted(work_dir) + " && " +
                                            Quoted(program_dir / "zelcheck") + " settings");
  EXPECT_EQ(run.ExitCode, 0);
  // The expected path is canonicalised, so the command must print the resolved location of its own
  // directory.
  EXPECT_EQ(run.Out, Expected(fs::canonical(program_dir) / "Admin.ini", true,
                              {{"LocalServidor", "beside"}}));
}

// The installed program's layout in a throwaway root: Admin.ini and the credentials file under
// <root>/etc/zel (ZEL_CONFIG_ROOT), each credential shown with where it came from, passwords
// masked.
TEST_F(SettingsCommand, CredentialsFileUnderAConfigRoot) {
  // A probe run with stderr merged into stdout, used only to learn which path the program looks
  // for under the config root.
  const test::ShellRun probe =
      test::RunShell("ZEL_CONFIG_ROOT=" + Quoted(dir_) + " " + ZELCHECK_PATH + " settings 2>&1");
  const std::string first_line = probe.Out.substr(0, probe.Out.find('\n'));
  // A missing Admin.ini is said first, with the path looked for.
  ASSERT_EQ(first_line.rfind("zelcheck: Admin.ini não encontrado: " + dir_.string(), 0), 0u)
      << probe.Out;
  // Cuts the path out of the first line, from where dir_ starts up to the following " (". The
  // message prefix before it holds no " (".
  const std::string path = first_line.substr(
      first_line.find(dir_.string()), first_line.find(" (") - first_line.find(dir_.string()));
  const fs::path config_dir = fs::path(path).parent_path();
  ASSERT_EQ(config_dir.filename(), "zel");
  fs::create_directories(config_dir);
  // SENHARECEBER is set empty here; the expected output shows it printed as an empty value.
  std::ofstream(config_dir / "Admin.ini", std::ios::binary)
      << "[LOCAL]\r\nSERVIDOR=db.loja\r\nSENHARECEBER=\r\n";
  const std::string credentials = (config_dir / "credenciais.ini").string();
  // The credentials file sets LOCAL's user and password and the mail account and password. It also
  // holds an empty QUORVAN password.
  std::ofstream(credentials, std::ios::binary)
      << "[LOCAL]\r\nUSUARIO=caixa\r\nSENHA=Segredo#1\r\n[QUORVAN]\r\nSENHA=\r\n"
         "[EMAIL]\r\nCONTA=fin=loja\r\nSENHA=m4il\r\n";
  const test::ShellRun run =
      test::RunShell("ZEL_CONFIG_ROOT=" + Quoted(dir_) + " " + ZELCHECK_PATH + " settings");
  EXPECT_EQ(run.ExitCode, 0);
  // Neither raw secret may appear anywhere in the output, whatever its field.
  EXPECT_EQ(run.Out.find("Segredo#1"), std::string::npos);
  EXPECT_EQ(run.Out.find("m4il"), std::string::npos);
  // Builds the source label the command prints for a credential: the file, the section in
  // brackets, then the key.
  const auto source = [&](const char* section, const char* key) {
    return credentials + " [" + section + "] " + key;
  };
  // Only the fields taken from the credentials file change their values or their From lines.
  // Everything else, including every Quorvan line, stays as built in.
  EXPECT_EQ(run.Out, Expected(config_dir / "Admin.ini", true,
                              {{"LocalServidor", "db.loja"},
                               {"SenhaReceber", ""},
                               {"CredentialsFile", "read"},
                               {"MyConnection1User", "caixa"},
                               {"MyConnection1UserFrom", source("LOCAL", "USUARIO")},
                               {"MyConnection1PasswordFrom", source("LOCAL", "SENHA")},
                               {"SmtpAccount", "fin=loja"},
                               {"SmtpAccountFrom", source("EMAIL", "CONTA")},
                               {"SmtpPasswordFrom", source("EMAIL", "SENHA")}}));
}

// A credentials file that cannot be read is shown as the error the program would stop with.
TEST_F(SettingsCommand, UnreadableCredentialsFileIsNamed) {
  const fs::path ini = Write("Admin.ini", "[LOCAL]\r\n");
  // A directory standing where the credentials file should be, so the file cannot be read as a
  // regular file.
  fs::create_directory(dir_ / "credenciais.ini");
  const test::ShellRun run = Settings(ini);
  // The settings command reports the unreadable file as the field's value and still exits 0.
  EXPECT_EQ(run.ExitCode, 0);
  const std::string line = "CredentialsFile=Arquivo de credenciais " +
                           (dir_ / "credenciais.ini").string() + ": não é um arquivo comum.";
  EXPECT_NE(run.Out.find(line), std::string::npos) << run.Out;
}

// The check of --check: each file's lines, compiler-style, in line order; status 1 with any.
TEST_F(SettingsCommand, CheckPointsAtTheLinesTheProgramReadsOtherThanMeant) {
  // Shared endings of the flag messages, one for the S/N flags and one for the 1/0 flags.
  const std::string kOnlyUpperS = " desliga: o programa só liga com S maiúsculo (escreva S ou N)";
  const std::string kOnlyOne = " desliga: o programa só liga com 1 (escreva 1 ou 0)";
  const struct {
    const char* name;
    std::string file;
    // Expected problem lines without the path prefix, which is added later as "PATH:" so that "2:
    // ..." becomes "<ini>:2: ...".
    std::vector<std::string> lines;  // after "PATH:"
  } kCases[] = {
      {"a sound file, comments and blank lines included",
       "; Configura\xE7\xE3o\r\n[LOCAL]\r\nPORTA=0x0CEA\r\nTROCO=1,5\r\nSENHACAIXA=x\r\n\r\n"
       "# outro coment\xE1rio\r\nLANCAPAGARFIXA=\r\n[geral]\r\nssl=0\r\nCONTATO1=Jo\xE3o\r\n"
       "SMTPSENHA=\r\n[LOJA]\r\nPORTA=\r\n",
       {}},
      {"an empty file", "", {}},
      {"numbers and ports",
       "[LOCAL]\nPORTA=3306 ; porta padr\xE3o\nTROCO=1.5\n[LOJA]\nPORTA=99999\n[GERENCIA]\n"
       "PORTA=0\n[QUORVAN]\nPORTA=abc\n[GERAL]\nSMTPPORTA=0x1d1\n",
       {"2: PORTA '3306 ; porta padrão' não é um número: o programa lê 0 (um comentário ocupa a "
        "linha inteira, começando com ';')",
        "3: TROCO '1.5' não é um número com o separador decimal ',': o programa lê 0",
        "5: PORTA 99999 fora de 1 a 65535", "7: PORTA 0 fora de 1 a 65535",
        "9: PORTA 'abc' não é um número: o programa lê 0",
        "11: SMTPPORTA '0x1d1' não é um número: o e-mail não conecta"}},
      {"flags and the product choice",
       "[LOCAL]\nTRANSFERENCIA=s\nSISTEMANET=sim\nATIVO=a\n[GERAL]\nENVIAEMAIL=\nSSL=sim\n"
       "TLS=01\nRELATORIOMINIMO=N\n",
       {"2: TRANSFERENCIA 's'" + kOnlyUpperS, "3: SISTEMANET 'sim'" + kOnlyUpperS,
        "4: ATIVO 'a' não é A (produtos ativos) nem T (todos): o fechamento não copia nenhum "
        "produto",
        "6: ENVIAEMAIL vazio desliga o que o padrão S liga: escreva S ou N",
        "7: SSL 'sim'" + kOnlyOne, "8: TLS '01'" + kOnlyOne}},
      {"sections and keys the program does not read as written",
       "PORTA=1\n[LOCAL]\nSERVIDRO=db\nTABELAESTOQUE=h\nBANCO=a\nbanco=b\nSENHA Segredo77\n[XPTO]\n"
       "X=1\n[local]\nBANCO=c\n[]\n",
       {"1: chave fora de seção: o programa a ignora (as seções são LOCAL, LOJA, GERENCIA, "
        "GERAL, QUORVAN)",
        "3: chave 'SERVIDRO' desconhecida em [LOCAL]: o programa a ignora (seria SERVIDOR?)",
        "4: chave 'TABELAESTOQUE' desconhecida em [LOCAL]: o programa a ignora (TABELAESTOQUE é "
        "da seção [LOJA])",
        "6: chave BANCO repetida em [LOCAL]: vale a da linha 5",
        // Named by its number only: it may hold a password.
        "7: linha que não é seção, chave=valor nem comentário (o texto não é mostrado: pode "
        "conter uma senha): o programa a ignora",
        "8: seção '[XPTO]' desconhecida: o programa não a lê (as seções são LOCAL, LOJA, "
        "GERENCIA, GERAL, QUORVAN)",
        "10: seção [LOCAL] repetida: o programa lê só a da linha 2",
        "12: seção '[]' desconhecida: o programa não a lê (as seções são LOCAL, LOJA, GERENCIA, "
        "GERAL, QUORVAN)"}},
      {"a password that belongs in the credentials file, and an over-long value",
       "[GERAL]\r\nSMTPSENHA=segredo\r\nEMAIL1=" + std::string(2050, 'a') + "\r\n",
       {"2: SMTPSENHA guarda uma senha no Admin.ini, que todos os usuários podem ler: passe-a "
        "para credenciais.ini [EMAIL] SENHA",
        "3: EMAIL1 tem 2050 caracteres: o programa lê só os primeiros 2047",
        "3: EMAIL1 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...' não é um "
        "endereço "
        "de e-mail (falta o '@'): a mensagem não chega"}},
      {"a UTF-8 line in a Windows-1252 file, quoted unless it may hold a password",
       "[GERAL]\nCONTATO1=Jo\xE3o\nCONTATO2=Jos\xC3\xA9\tX\n[LOCAL]\nSENHACAIXA=S\xC3\xA9gredo77\n",
       {"3: linha em UTF-8 num arquivo lido como Windows-1252 (outras linhas não são UTF-8): o "
        "programa lê 'CONTATO2=JosÃ©?X' em vez de 'CONTATO2=José?X'; grave o arquivo inteiro "
        "numa só codificação",
        "5: linha em UTF-8 num arquivo lido como Windows-1252 (outras linhas não são UTF-8): o "
        "programa lê as letras acentuadas dela trocadas (o texto não é mostrado: pode conter uma "
        "senha); grave o arquivo inteiro numa só codificação"}},
      {"a Windows-1252 line in a file marked as UTF-8",
       "\xEF\xBB\xBF[GERAL]\nCONTATO1=Jo\xC3\xA3o\nCONTATO2=Jos\xE9\n",
       {"3: linha que não é UTF-8 num arquivo marcado como UTF-8 (BOM): o programa lê '?' no "
        "lugar das letras acentuadas; grave o arquivo inteiro numa só codificação"}},
      {"a UTF-8 file without a mark", "[GERAL]\nCONTATO1=Jo\xC3\xA3o\n", {}},
  };
  for (const auto& c : kCases) {
    // Every case overwrites the same Admin.ini in the fixture's directory.
    const fs::path ini = Write("Admin.ini", c.file);
    const test::ShellRun run =
        test::RunShell(std::string(ZELCHECK_PATH) + " settings --check --ini " + Quoted(ini));
    // These files are fragments: what the whole file lacks (empty BANCO, ...) is the next test's.
    std::string lines;
    std::istringstream out(run.Out);
    // Drops the lines about what the whole file lacks (empty required keys and the mail server)
    // and keeps only the line-level problems the case lists.
    for (std::string line; std::getline(out, line);)
      if (line.find("] vazio: ") == std::string::npos &&
          line.find(" servidor de e-mail ") == std::string::npos)
        lines += line + "\n";
    std::string expected;
    for (const std::string& line : c.lines) expected += ini.string() + ":" + line + "\n";
    EXPECT_EQ(lines, expected) << c.name;
    // Even the cases expecting no lines exit 1, because the whole-file problems filtered out above
    // still count toward the status.
    EXPECT_EQ(run.ExitCode, 1) << c.name;
  }
}

// A complete file for the checks of the setup as a whole: every key the program needs.
const char kCompleteIni[] =
    "[LOCAL]\nSERVIDOR=127.0.0.1\nBANCO=loja\n[LOJA]\nBANCO=loja\nTABELAESTOQUE=estoque\n"
    "[GERENCIA]\nSERVIDOR=gerencia.zel.test\nBANCO=gerencia\nTABELA=estoque2024\n[GERAL]\n"
    "ENVIAEMAIL=S\nEMAIL1=dono@loja.test\nCONTATO1=Dono\nSMTPSERVIDOR=smtp.loja.test\n"
    "[QUORVAN]\n";

// A setup that cannot work is caught: the shipped template (empty databases, tables, the
// management server, the first contact; the mail server at the build's placeholder), addresses
// without "@", the first contact that ENVIAEMAIL=S needs; a complete file passes.
TEST_F(SettingsCommand, CheckCatchesASetupThatCannotWork) {
  // Runs the check on one file; reused for the shipped template and the edited copies.
  const auto check = [](const fs::path& ini) {
    return test::RunShell(std::string(ZELCHECK_PATH) + " settings --check --ini " + Quoted(ini));
  };
  // The template is reached from the samples directory through dist/etc.
  const fs::path shipped = fs::path(ZEL_SAMPLES_DIR) / ".." / "dist" / "etc" / "Admin.ini";
  fs::copy_file(shipped, dir_ / "Admin.ini");
  test::ShellRun run = check(dir_ / "Admin.ini");
  EXPECT_EQ(run.ExitCode, 1);
  for (const char* expected :
       {": BANCO de [LOCAL] vazio: a conexão abre sem banco", ": BANCO de [LOJA] vazio",
        ": TABELAESTOQUE de [LOJA] vazio", ": SERVIDOR de [GERENCIA] vazio",
        ": TABELA de [GERENCIA] vazio", ": EMAIL1 de [GERAL] vazio: com ENVIAEMAIL=S o aviso",
        ": CONTATO1 de [GERAL] vazio"})
    EXPECT_NE(run.Out.find(expected), std::string::npos) << expected << "\n" << run.Out;
  // No mail server is built in (unless this build was given one): the template must name one.
  if (BuiltInVendorMail().Host.empty()) {
    EXPECT_NE(run.Out.find(": nenhum servidor de e-mail (SMTPSERVIDOR vazio): com ENVIAEMAIL=S o "
                           "aviso do fechamento falha toda noite"),
              std::string::npos)
        << run.Out;
  }

  const std::string complete = kCompleteIni;
  run = check(Write("Admin.ini", complete));
  // A sound file prints exactly one line, with no line number, and exits 0.
  EXPECT_EQ(run.Out, (dir_ / "Admin.ini").string() + ": nenhum problema encontrado\n");
  EXPECT_EQ(run.ExitCode, 0);
  std::string example = complete;
  // 14 is the length of "smtp.loja.test". The line reported afterward is 15, where SMTPSERVIDOR
  // stands.
  example.replace(example.find("smtp.loja.test"), 14, "smtp.example.com");
  run = check(Write("Admin.ini", example));
  EXPECT_EQ(run.Out, (dir_ / "Admin.ini").string() +
                         ":15: o servidor de e-mail é o de exemplo 'smtp.example.com', que não "
                         "existe: com ENVIAEMAIL=S o aviso do fechamento falha toda noite. Escreva "
                         "em [GERAL] SMTPSERVIDOR, SMTPPORTA e SMTPREMETENTE do provedor de "
                         "e-mail (ou ENVIAEMAIL=N)\n");

  std::string file = complete;
  file.replace(file.find("dono@loja.test"), 14, "dono.loja.test");
  file.replace(file.find("CONTATO1=Dono"), 13, "CONTATO1=");
  file.insert(file.find("[GERAL]\n") + 8, "EMAIL2=segundo\nSMTPREMETENTE=x\n");
  const fs::path ini = Write("Admin.ini", file);
  run = check(ini);
  const std::string at = ini.string();
  // The exact match also proves that nothing else is reported for this otherwise complete file.
  EXPECT_EQ(run.Out,
            at +
                ":12: EMAIL2 'segundo' não é um endereço de e-mail (falta o '@'): a mensagem não "
                "chega\n" +
                at +
                ":13: SMTPREMETENTE 'x' não é um endereço de e-mail (falta o '@'): a mensagem não "
                "chega\n" +
                at +
                ":15: EMAIL1 'dono.loja.test' não é um endereço de e-mail (falta o '@'): a "
                "mensagem não chega\n" +
                at +
                ":16: CONTATO1 de [GERAL] vazio: com ENVIAEMAIL=S o aviso do fechamento não é "
                "enviado, sem nenhuma mensagem\n");
  EXPECT_EQ(run.ExitCode, 1);
}

// The credentials file beside Admin.ini: unknown sections and keys, and who may open it.
TEST_F(SettingsCommand, CheckLooksAtTheCredentialsFile) {
  Write("Admin.ini", kCompleteIni);
  const fs::path credentials =
      Write("credenciais.ini",
            "[LOCAL]\nUSUARO=caixa\nSENHA=s\n[LOJAS]\nUSUARIO=x\n[LOJA]\nSENHA Segredo77\n");
  // Mode 0644, so any user on the machine can read the file; the check must say so.
  fs::permissions(credentials, fs::perms::owner_read | fs::perms::owner_write |
                                   fs::perms::group_read | fs::perms::others_read);
  const test::ShellRun run = test::RunShell(
      std::string(ZELCHECK_PATH) + " settings --check --ini " + Quoted(dir_ / "Admin.ini"));
  EXPECT_EQ(run.ExitCode, 1);
  const std::string at = credentials.string();
  EXPECT_NE(run.Out.find(at + ":2: chave 'USUARO' desconhecida em [LOCAL]: o programa a ignora "
                              "(seria USUARIO?)\n"),
            std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find(at + ":4: seção '[LOJAS]' desconhecida"), std::string::npos) << run.Out;
  // A line without '=' is named by its number only: it may hold a password.
  EXPECT_NE(run.Out.find(at + ":7: linha fora de uma seção ou sem '='"), std::string::npos)
      << run.Out;
  EXPECT_EQ(run.Out.find("Segredo77"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find(at + ": qualquer usuário da máquina pode abrir o arquivo das senhas "
                              "(modo 0644); corrija com: chown root:"),
            std::string::npos)
      << run.Out;
  // Mode 0640 no longer lets others read. Rewriting the file below keeps this mode, since an
  // existing file is truncated rather than recreated.
  fs::permissions(credentials,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Write("credenciais.ini", "[LOCAL]\nUSUARIO=caixa\n");
  const test::ShellRun sound = test::RunShell(
      std::string(ZELCHECK_PATH) + " settings --check --ini " + Quoted(dir_ / "Admin.ini"));
  // With readable permissions removed for others and only a known key left, the check passes with
  // status 0.
  EXPECT_EQ(sound.ExitCode, 0) << sound.Out;
}

// Whether this program runs under AddressSanitizer (GCC says so with __SANITIZE_ADDRESS__, clang
// with __has_feature).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
// __has_feature is clang's; GCC defines __SANITIZE_ADDRESS__ itself, so the first branch handles
// it.
constexpr bool kUnderAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// Any input gives a bounded check: 4 MiB of "=" lines give the first problems and one line with
// how many more, within a small memory limit (where the build allows one); a UTF-16 file and one
// over the size cap are named as such, with what to do.
TEST_F(SettingsCommand, CheckIsBoundedAndNamesFilesItCannotRead) {
  std::string equals;
  // 2 << 20 gives 2,097,152 lines of "=\n", 4 MiB in all, each a key outside any section.
  for (size_t i = 0; i < (size_t{2} << 20); ++i) equals += "=\n";
  const fs::path ini = Write("Admin.ini", equals);
  // AddressSanitizer reserves more address space than any limit allows.
  const std::string limit = kUnderAddressSanitizer ? "" : "ulimit -v 120000; ";
  test::ShellRun run = test::RunShell(limit + ZELCHECK_PATH + " settings --check --ini " +
                                      Quoted(ini) + " 2>&1 | head -c 100000");
  size_t lines = 0;
  for (char c : run.Out) lines += c == '\n';
  // Fifty shown problems plus the one line counting the rest give 51 lines.
  EXPECT_EQ(lines, 51u) << run.Out.substr(0, 400);
  // 2^21 keys outside a section, 50 shown; then what the whole file lacks.
  EXPECT_NE(run.Out.find(ini.string() + ": mais 20971"), std::string::npos)
      << run.Out.substr(run.Out.size() > 400 ? run.Out.size() - 400 : 0);
  EXPECT_NE(run.Out.find(" problemas não mostrados: corrija os de cima e rode de novo\n"),
            std::string::npos)
      << run.Out.substr(run.Out.size() > 400 ? run.Out.size() - 400 : 0);

  std::string utf16 = "\xFF\xFE";
  // UTF-16LE by hand: the FF FE mark, then each ASCII byte followed by a zero byte.
  for (char c : std::string("[LOCAL]\r\nBANCO=loja\r\n")) utf16 += std::string{c, '\0'};
  Write("Admin.ini", utf16);
  run = test::RunShell(std::string(ZELCHECK_PATH) + " settings --check --ini " + Quoted(ini));
  // rfind(text, 0) == 0 holds only when the output starts with the text.
  EXPECT_EQ(run.Out.rfind(ini.string() + ": o arquivo está gravado em UTF-16", 0), 0u) << run.Out;
  EXPECT_NE(run.Out.find("Grave-o de novo como UTF-8 ou ANSI"), std::string::npos);
  // The command that shows the settings says it too, instead of showing the defaults silently.
  run = Settings(ini);
  EXPECT_NE(run.Err.find("UTF-16"), std::string::npos) << run.Err;

  // One byte over the 64 MiB cap.
  fs::resize_file(ini, (size_t{64} << 20) + 1);  // sparse: nothing is written
  run = test::RunShell(std::string(ZELCHECK_PATH) + " settings --check --ini " + Quoted(ini));
  EXPECT_EQ(run.Out.rfind(ini.string() + ": o arquivo passa de 64 MiB", 0), 0u) << run.Out;
}

// Files the program cannot read are problems of the check too: a missing or unreadable Admin.ini
// (the program then runs on the defaults) and a credentials file that stops it at start.
TEST_F(SettingsCommand, CheckNamesFilesThatCannotBeRead) {
  const auto check = [](const fs::path& ini) {
    return test::RunShell(std::string(ZELCHECK_PATH) + " settings --check --ini " + Quoted(ini));
  };
  test::ShellRun run = check(dir_ / "Admin.ini");
  // A missing file is a problem of the check, hence exit 1, even though the program itself runs on
  // the defaults.
  EXPECT_EQ(run.Out, (dir_ / "Admin.ini").string() +
                         ": o arquivo não existe: o programa usa os valores padrão\n");
  EXPECT_EQ(run.ExitCode, 1);
  fs::create_directory(dir_ / "Admin.ini");
  fs::create_directory(dir_ / "credenciais.ini");
  run = check(dir_ / "Admin.ini");
  // Both directories are reported, Admin.ini first. The credentials message says what the program
  // lacks without the file.
  EXPECT_EQ(run.Out, (dir_ / "Admin.ini").string() +
                         ": não é um arquivo comum: o programa usa os valores padrão\n" +
                         (dir_ / "credenciais.ini").string() +
                         ": não é um arquivo comum. Sem ele o programa não tem os usuários e "
                         "senhas dos bancos de dados e do e-mail.\n");
  EXPECT_EQ(run.ExitCode, 1);
}

TEST_F(SettingsCommand, BadArgumentsGiveUsage) {
  // A flag missing its value, an unknown flag and a stray word each must give exit 2 and nothing
  // on stdout; stderr is discarded.
  for (const char* args : {" settings --ini", " settings --bogus", " settings x"}) {
    const test::ShellRun run = test::RunShell(std::string(ZELCHECK_PATH) + args + " 2>/dev/null");
    EXPECT_EQ(run.ExitCode, 2) << args;
    EXPECT_EQ(run.Out, "") << args;
  }
}

}  // namespace
}  // namespace zel
