/*
 * Tests how the admin settings file becomes an AdminSettings. ReadAdminSettingsFile starts from a
 * path and ParseAdminSettings from the file's text. Absent keys and unusable files fall back to
 * fixed defaults, and damaged lines do not hide the good keys. Integers, flags and decimals are
 * read by their own rules, and the decimal separator follows the regional settings. The mail
 * account comes from the built-in vendor account unless keys override it. TempDir gives each file
 * test its own scratch directory, removed at the end.
 */
#include "config/admin_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "config/ini_values.h"
#include "config/vendor_mail.h"
#include "platform/ansi_text.h"
#include "platform/machine_id.h"
#include "platform/regional_settings.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Creates a unique directory from a mkdtemp pattern and deletes it with its contents on
// destruction. Errors from the removal are ignored.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zel-config-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so it needs the string's writable buffer.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path Write(const std::string& name, const std::string& bytes) const {
    // Binary mode lets CR and NUL bytes reach the file unchanged. The temporary stream closes at
    // the end of the statement, so the file is complete before its path is returned.
    std::ofstream(path_ / name, std::ios::binary) << bytes;
    return path_ / name;
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// The value each field takes when its key is absent. Both passwords share one default, ports and
// numbers are 0, texts are empty, and the SMTP port is "465".
void ExpectDefaults(const AdminSettings& s) {
  EXPECT_EQ(s.Transferencia, "S");
  EXPECT_EQ(s.Ativo, "T");
  EXPECT_EQ(s.LancaPagarFixa, "N");
  EXPECT_EQ(s.SistemaNet, "N");
  EXPECT_EQ(s.EnviaEmail, "S");
  EXPECT_EQ(s.SenhaReceber, "PROVA");
  EXPECT_EQ(s.SenhaCaixa, "PROVA");
  EXPECT_EQ(s.RelatorioProdutosVendidos, "S");
  EXPECT_EQ(s.RelatorioMinimo, "S");
  EXPECT_EQ(s.RelatorioVendasVendedor, "S");
  EXPECT_EQ(s.EntradaProdutos, "S");
  EXPECT_TRUE(s.UseSsl);
  EXPECT_TRUE(s.UseTls);
  for (int32_t port : {s.LocalPorta, s.LojaPorta, s.GerenciaPorta, s.QuorvanPorta})
    EXPECT_EQ(port, 0);
  for (const std::string* text :
       {&s.LocalServidor,  &s.LocalBanco,      &s.LocalTabela,      &s.LojaServidor,
        &s.LojaBanco,      &s.TabelaEstoque,   &s.GerenciaServidor, &s.GerenciaBanco,
        &s.GerenciaTabela, &s.QuorvanServidor, &s.QuorvanBanco,     &s.QuorvanTabela,
        &s.Email1,         &s.Email2,          &s.Email3,           &s.Contato1,
        &s.Contato2,       &s.Contato3,        &s.NaoHabilitado01,  &s.MachineId})
    EXPECT_EQ(*text, "");
  EXPECT_EQ(s.Troco, 0);
  EXPECT_EQ(s.JurosDia, 0);
  EXPECT_EQ(s.SmtpPort, "465");
}

// Four inputs must give the defaults: a file that is absent, a directory, an empty path, and 4096
// NUL bytes. In the last, the NUL ends the first line's text, so no header or key is ever read.
TEST(AdminSettings, MissingOrUnusableFileGivesTheDefaults) {
  TempDir dir;
  ExpectDefaults(ReadAdminSettingsFile((dir.Path() / "Admin.ini").string()));
  ExpectDefaults(ReadAdminSettingsFile(dir.Path().string()));  // a directory
  ExpectDefaults(ReadAdminSettingsFile(""));
  ExpectDefaults(ParseAdminSettings(std::string(4096, '\0')));
}

TEST(AdminSettings, MalformedFilesStillGiveTheirGoodKeys) {
  TempDir dir;
  // A 10 MB line, NUL bytes, CR-only line ends, no final line end, a repeated section.
  const fs::path file = dir.Write(
      "Admin.ini", "[LOCAL]\rPORTA=$0CEA\rSERVIDOR=" + std::string(10u << 20, 'x') +
                       "\r\0\0\0\rBANCO=zel\0junk\r[LOCAL]\rBANCO=other\r[GERAL]\rENVIAEMAIL=N"s);
  // The literal ends in s so that its embedded NULs stay in the string. The port "$0CEA" is hex
  // and reads as 3306. The huge server value is cut to 2047 characters. The NUL ends BANCO at
  // "zel", and the repeated [LOCAL] is ignored because the first section wins.
  const AdminSettings s = ReadAdminSettingsFile(file.string());
  EXPECT_EQ(s.LocalPorta, 3306);
  EXPECT_EQ(s.LocalServidor, std::string(2047, 'x'));
  EXPECT_EQ(s.LocalBanco, "zel");
  EXPECT_EQ(s.EnviaEmail, "N");
  EXPECT_EQ(s.Transferencia, "S");
}

TEST(AdminSettings, ReadsEveryKeyOfAFullFile) {
  TempDir dir;
  const fs::path file = dir.Write(
      "Admin.ini",
      "[LOCAL]\r\nPORTA=3307\r\nSERVIDOR=192.168.0.10\r\nBANCO=zel\r\nTABELA=produtos\r\n"
      "TROCO=1,5\r\nJUROSDIA=0,033\r\nSENHARECEBER=abc\r\nSENHACAIXA=def\r\nTRANSFERENCIA=N\r\n"
      "ATIVO=A\r\nLANCAPAGARFIXA=S\r\nSISTEMANET=S\r\n"
      "[LOJA]\r\nPORTA=3308\r\nSERVIDOR=loja.local\r\nBANCO=loja\r\nTABELAESTOQUE=estoque_hist\r\n"
      "[GERENCIA]\r\nPORTA=3309\r\nSERVIDOR=ger.example\r\nBANCO=ger\r\nTABELA=uso\r\n"
      "[GERAL]\r\nENVIAEMAIL=N\r\nEMAIL1=a@x\r\nEMAIL2=b@x\r\nEMAIL3=c@x\r\n"
      "CONTATO1=Jo\xE3o\r\nCONTATO2=Maria\r\nCONTATO3=Z\xE9\r\nRELATORIOPRODUTOSVENDIDOS=N\r\n"
      "RELATORIOMINIMO=N\r\nRELATORIOVENDASVENDEDOR=N\r\nENTRADAPRODUTOS=N\r\n"
      "NAOHABILITADO01=x\r\nSSL=0\r\nTLS=1\r\n"
      "[QUORVAN]\r\nPORTA=3310\r\nSERVIDOR=q.example\r\nBANCO=q\r\nTABELA=qt\r\n");
  // Every key is present with CR LF line ends. The CONTATO values are Windows-1252 bytes, so they
  // are compared through Ansi.
  const AdminSettings s = ReadAdminSettingsFile(file.string());
  EXPECT_EQ(s.LocalPorta, 3307);
  EXPECT_EQ(s.LocalServidor, "192.168.0.10");
  EXPECT_EQ(s.LocalBanco, "zel");
  EXPECT_EQ(s.LocalTabela, "produtos");
  // "1,5" gives 1.5 because the default regional decimal separator is the comma.
  EXPECT_DOUBLE_EQ(s.Troco, 1.5);
  EXPECT_DOUBLE_EQ(s.JurosDia, 0.033);
  EXPECT_EQ(s.SenhaReceber, "abc");
  EXPECT_EQ(s.SenhaCaixa, "def");
  EXPECT_EQ(s.Transferencia, "N");
  EXPECT_EQ(s.Ativo, "A");
  EXPECT_EQ(s.LancaPagarFixa, "S");
  EXPECT_EQ(s.SistemaNet, "S");
  EXPECT_EQ(s.LojaPorta, 3308);
  EXPECT_EQ(s.LojaServidor, "loja.local");
  EXPECT_EQ(s.LojaBanco, "loja");
  EXPECT_EQ(s.TabelaEstoque, "estoque_hist");
  EXPECT_EQ(s.GerenciaPorta, 3309);
  EXPECT_EQ(s.GerenciaServidor, "ger.example");
  EXPECT_EQ(s.GerenciaBanco, "ger");
  EXPECT_EQ(s.GerenciaTabela, "uso");
  EXPECT_EQ(s.EnviaEmail, "N");
  EXPECT_EQ(s.Email1, "a@x");
  EXPECT_EQ(s.Email2, "b@x");
  EXPECT_EQ(s.Email3, "c@x");
  EXPECT_EQ(s.Contato1, Ansi("João"));
  EXPECT_EQ(s.Contato2, "Maria");
  EXPECT_EQ(s.Contato3, Ansi("Zé"));
  EXPECT_EQ(s.RelatorioProdutosVendidos, "N");
  EXPECT_EQ(s.RelatorioMinimo, "N");
  EXPECT_EQ(s.RelatorioVendasVendedor, "N");
  EXPECT_EQ(s.EntradaProdutos, "N");
  EXPECT_EQ(s.NaoHabilitado01, "x");
  EXPECT_FALSE(s.UseSsl);
  EXPECT_TRUE(s.UseTls);
  EXPECT_EQ(s.QuorvanPorta, 3310);
  EXPECT_EQ(s.QuorvanServidor, "q.example");
  EXPECT_EQ(s.QuorvanBanco, "q");
  EXPECT_EQ(s.QuorvanTabela, "qt");
  // MachineId is not read from the file. It stays empty until ComputeMachineId fills it.
  EXPECT_EQ(s.MachineId, "");
}

// IniTextToInteger accepts signed decimal, and hex after 0x, 0X or $. Any other text, or a decimal
// outside int32, gives the fallback. Hex up to 32 bits wraps, so "$FFFFFFFF" gives -1, but
// "$100000000" fails.
TEST(AdminSettings, IntegerValues) {
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"3306", 3306},
      {"0x0CEA", 3306},
      {"0X0cea", 3306},
      {"$0CEA", 3306},
      {"abc", 0},
      {"", 0},
      {"-1", -1},
      {"+7", 7},
      {"0x", 0},
      {"$", 0},
      {"0xG1", 0},
      {"12a", 0},
      {"1 2", 0},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"-2147483648", INT32_MIN},
      {"99999999999999999999", 0},
      {"$FFFFFFFF", -1},
      {"$100000000", 0},
      {"1,5", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IniTextToInteger(c.text, 0), c.expected) << c.text;
  // Through the file, blanks around the value are already gone.
  EXPECT_EQ(ParseAdminSettings("[LOJA]\nPORTA =  $0CEA \n").LojaPorta, 3306);
}

// A flag is true only when its value, after blanks and one pair of quotes are removed, is exactly
// "1". An absent key takes the default "1", so the NOSSL row leaves UseSsl true.
TEST(AdminSettings, FlagIsTrueOnlyForOne) {
  const struct {
    const char* line;
    bool expected;
  } cases[] = {
      {"SSL=1", true},     {"SSL= 1 ", true},  {"SSL=\"1\"", true},
      {"SSL=true", false}, {"SSL=01", false},  {"SSL=", false},
      {"SSL=0", false},    {"SSL=1.0", false}, {"NOSSL=0", true},  // absent key: default "1"
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseAdminSettings(std::string("[GERAL]\n") + c.line + "\n").UseSsl, c.expected)
        << c.line;
}

// A key that is present but empty gives the empty text, not the default. The absent TRANSFERENCIA
// keeps "S".
TEST(AdminSettings, PresentEmptyTextKeyIsEmptyNotDefault) {
  const AdminSettings s = ParseAdminSettings("[GERAL]\nENVIAEMAIL=\n[LOCAL]\nATIVO=\n");
  EXPECT_EQ(s.EnviaEmail, "");
  EXPECT_EQ(s.Ativo, "");
  EXPECT_EQ(s.Transferencia, "S");
}

TEST(AdminSettings, TextsAreKeptExactlyAsWritten) {
  // Section and key names match regardless of case, but values keep their case. The trailing blank
  // of "S " is trimmed.
  const AdminSettings s = ParseAdminSettings("[local]\ntransferencia=s\nsistemanet=S \n");
  EXPECT_EQ(s.Transferencia, "s");  // lower case: not "S", so the start-up work stays off
  EXPECT_EQ(s.SistemaNet, "S");
}

// With the default comma separator, "1,5" reads as 1.5 and "2.5" fails to 0. Once scoped sets a
// point separator for the rest of the test, the results swap.
TEST(AdminSettings, NumbersFollowTheRegionalDecimalSeparator) {
  const std::string file = "[LOCAL]\nTROCO=1,5\nJUROSDIA=2.5\n";
  const AdminSettings comma = ParseAdminSettings(file);
  EXPECT_DOUBLE_EQ(comma.Troco, 1.5);
  EXPECT_EQ(comma.JurosDia, 0);

  RegionalSettings point_settings;
  point_settings.DecimalSeparator = '.';
  ScopedRegionalSettings scoped(point_settings);
  const AdminSettings point = ParseAdminSettings(file);
  EXPECT_EQ(point.Troco, 0);
  EXPECT_DOUBLE_EQ(point.JurosDia, 2.5);
}

TEST(AdminSettings, MailAccountIsBuiltInUnlessOverridden) {
  const VendorMailAccount& vendor = BuiltInVendorMail();
  EXPECT_EQ(vendor.Port, "465");
  EXPECT_EQ(vendor.Password, "ventania4927");

  // Empty server and port keys count as unset, so the vendor account's values stay. The account is
  // derived from the sender.
  const AdminSettings built_in = ParseAdminSettings("[GERAL]\nSMTPSERVIDOR=\nSMTPPORTA=\n");
  EXPECT_EQ(built_in.SmtpHost, vendor.Host);
  EXPECT_EQ(built_in.SmtpPort, "465");
  EXPECT_EQ(built_in.SmtpSender, vendor.Sender);
  EXPECT_EQ(built_in.SmtpAccount, SmtpAccountOfMailbox(vendor.Sender));
  EXPECT_EQ(built_in.SmtpPassword, "ventania4927");

  const AdminSettings site = ParseAdminSettings(
      "[GERAL]\nSMTPSERVIDOR=mail.loja.com.br\nSMTPPORTA=587\nSMTPREMETENTE=fin@loja.com.br\n"
      "SMTPSENHA=segredo\n");
  EXPECT_EQ(site.SmtpHost, "mail.loja.com.br");
  EXPECT_EQ(site.SmtpPort, "587");
  EXPECT_EQ(site.SmtpSender, "fin@loja.com.br");
  // SmtpAccountOfMailbox replaces the '@' with '=', as the example on the last line shows.
  EXPECT_EQ(site.SmtpAccount, "fin=loja.com.br");
  EXPECT_EQ(site.SmtpPassword, "segredo");

  // An explicit SMTPCONTA replaces the account derived from SMTPREMETENTE.
  EXPECT_EQ(ParseAdminSettings("[GERAL]\nSMTPREMETENTE=a@b\nSMTPCONTA=conta\n").SmtpAccount,
            "conta");
  EXPECT_EQ(SmtpAccountOfMailbox("financeiro@example.com"), "financeiro=example.com");
}

TEST(AdminSettings, MachineIdComesFromTheHost) {
  AdminSettings s;
  // The overload that takes the settings must store the same value that the overload without
  // arguments returns.
  ComputeMachineId(s);
  EXPECT_EQ(s.MachineId, ComputeMachineId());
}

TEST(AdminSettings, TheFileLiesBesideTheExecutable) {
  // Admin.ini must lie in the directory of the running executable, as the /proc/self/exe link
  // names it.
  const std::string path = AdminIniPath();
  const fs::path self = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(path, (self.parent_path() / "Admin.ini").string());
}

}  // namespace
}  // namespace zel
