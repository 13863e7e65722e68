// zelcheck chain against a chain of throwaway stores on the test server (closed with a journal and
// a branch of its own, closed last on an earlier day, a copy that did not complete, an empty
// table, no table, a wrong password), one behind a port that drops connection attempts and one
// refused: every batch line, every line of the terminal table, the page rendered by a headless
// browser (with screenshots at desktop and phone width) and the mail the test SMTP server got.
// The reference day is given (--date), so nothing depends on today's date.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mail/smtp_spool.h"
#include "mysql/session/connection.h"
#include "png_pixels.h"
#include "routines/copy_journal.h"
#include "store_databases.h"
#include "support/dropping_listener.h"
#include "support/file_text.h"
#include "support/shell_run.h"
#include "support/test_services.h"

namespace zel::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> ChainLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The cells of a terminal line: the texts between runs of two or more blanks.
std::vector<std::string> TerminalCells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ' && i + 1 < line.size() && line[i + 1] == ' ') {
      if (!cell.empty()) cells.push_back(cell);
      cell.clear();
      while (i + 1 < line.size() && line[i + 1] == ' ') ++i;
    } else {
      cell += line[i];
    }
  }
  if (!cell.empty()) cells.push_back(cell);
  return cells;
}

// The Subject of a message, its RFC 2047 encoded words (UTF-8, Q) decoded and its folds undone.
std::string ChainSubject(const std::string& data) {
  const size_t begin = data.find("\r\nSubject: ") + 11;
  std::string header;
  for (size_t at = begin; at < data.size(); ++at) {
    if (data.compare(at, 3, "\r\n ") == 0) {
      at += 2;
      continue;
    }
    if (data.compare(at, 2, "\r\n") == 0) break;
    header += data[at];
  }
  std::string text;
  for (size_t at = 0; at < header.size();) {
    if (header.compare(at, 10, "=?UTF-8?Q?") != 0) {
      text += header[at++];
      continue;
    }
    const size_t end = header.find("?=", at + 10);
    for (size_t i = at + 10; i < end; ++i) {
      if (header[i] == '_') {
        text += ' ';
      } else if (header[i] == '=') {
        text += static_cast<char>(std::stoi(header.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        text += header[i];
      }
    }
    at = end + 2;
    if (header.compare(at, 11, " =?UTF-8?Q?") == 0) ++at;  // blanks between two words vanish
  }
  return text;
}

size_t CountOf(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++count;
  return count;
}

const char* const kHistory =
    "CREATE TABLE estoque (Controle INT NOT NULL AUTO_INCREMENT, Codigoproduto DOUBLE, Quantidade "
    "DOUBLE, Data DATE, Fechada VARCHAR(3), Hora TIME, descricao VARCHAR(100), codigofilial FLOAT, "
    "custo DECIMAL(10,2), preco DECIMAL(10,2), PRIMARY KEY (Controle)) DEFAULT CHARSET=latin1";

class ChainCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& db = MySqlServer();
    root_ = std::make_unique<TMySQLConnection>();
    root_->Server = db.Host;
    root_->Username = "root";
    root_->Password = db.RootPassword;
    root_->SetProp(prPort, db.Port);
    root_->Connect();
    stem_ = "zc" + std::to_string(::getpid()) + "_";
    dir_ = FreshCaseDirectory("zel-chain");

    // Closed on the 10th by the unattended closing, on the 9th by an operator, missed the 8th;
    // branch 2's rows are not this store's. The salt's description holds the characters that
    // separate and escape the products of a list on their way from the server.
    Database("fechada", {kHistory});
    Copy("fechada", "2026-03-10", 1, "automatico", "concluida", 0, 4);
    Copy("fechada", "2026-03-09", 1, "manual", "concluida", 0, 4);
    Copy("fechada", "2026-03-10", 2, "manual", "copiando", 0, 1);
    for (const char* day : {"2026-03-10", "2026-03-09", "2026-03-07"}) {
      const bool last = std::string(day) == "2026-03-10";
      Exec("fechada", std::string("INSERT INTO estoque (Codigoproduto, Quantidade, Data, Hora, "
                                  "descricao, codigofilial, custo, preco) VALUES ") +
                          "(1, " + (last ? "5" : "6") + ", '" + day +
                          "', '22:00:01', 'Arroz', 1, 10, 15), (2, " + (last ? "0" : "3") + ", '" +
                          day + "', '22:00:02', 'Feij\xE3o', 1, 8, 12), (3, 7, '" + day +
                          "', '22:00:03', 'Sal|grosso,1kg^', 1, 1, 2), (4, " + (last ? "-2" : "1") +
                          ", '" + day + "', '" + (last ? "22:00:05" : "21:59:00") +
                          "', '\xD3leo', 1, 3, 5), (9, 100, '" + day +
                          "', '23:59:59', 'Outra filial', 2, 100, 100)");
    }
    // The 10th's copy did not complete (the journal says so); the 9th's did.
    // (The copy left running is not proven whole: it planned two products, its range holds none.)
    Database("parcial", {kHistory});
    Copy("parcial", "2026-03-10", 0, "automatico", "copiando", 0, 2);
    Copy("parcial", "2026-03-09", 0, "manual", "concluida", 0, 2);
    Exec("parcial",
         "INSERT INTO estoque (Codigoproduto, Quantidade, Data, Hora, descricao, codigofilial, "
         "custo, preco) VALUES (1, 2, '2026-03-10', '22:10:00', 'Arroz', 0, 10, 20), "
         "(1, 4, '2026-03-09', '21:30:00', 'Arroz', 0, 10, 20), "
         "(2, 1, '2026-03-09', '21:29:00', 'Sal', 0, 5, 9)");
    // No journal; last closed on the 6th, the day's rows without a time.
    Database("atrasada", {kHistory});
    Exec("atrasada",
         "INSERT INTO estoque (Codigoproduto, Quantidade, Data, Hora, descricao, codigofilial, "
         "custo, preco) VALUES (1, 3, '2026-03-05', '20:00:00', 'Arroz', 1, 2, 4), "
         "(1, 3, '2026-03-06', NULL, 'Arroz', 1, 2, 4), (1, 9, '2026-03-11', '20:00:00', "
         "'Arroz', 1, 2, 4)");
    Database("vazia", {kHistory});
    Database("semtabela", {});
  }

  void TearDown() override {
    for (const std::string& name : databases_) Raw("DROP DATABASE IF EXISTS " + name);
    fs::remove_all(dir_);
  }

  void Raw(const std::string& sql) {
    root_->Check(root_->API().mysql_real_query(root_->Handle(), sql));
  }
  void Database(const std::string& name, const std::vector<const char*>& tables) {
    databases_.push_back(stem_ + name);
    Raw("DROP DATABASE IF EXISTS " + stem_ + name);
    Raw("CREATE DATABASE " + stem_ + name + " CHARACTER SET latin1");
    for (const char* table : tables) Exec(name, table);
  }
  void Exec(const std::string& name, const std::string& sql) {
    root_->Check(root_->API().mysql_select_db(root_->Handle(), stem_ + name));
    Raw(sql);
  }
  // A copy's entry in the store's journal of copies (created when missing), as the closing writes
  // it: the largest Controle before it and the products it was to write.
  void Copy(const std::string& name, const std::string& date, int branch, const char* mode,
            const char* state, int controle_before, int planned) {
    Exec(name, CopyJournalCreateStatement());
    Exec(name,
         "INSERT INTO zel_transferencias (tabela, data, filial, modo, maquina, operador, sessao, "
         "controle_antes, incremento, deslocamento, previstas, estado, inicio) VALUES ('" +
             stem_ + name + ".estoque', '" + date + "', " + std::to_string(branch) + ", '" + mode +
             "', 'CAIXA1', 'ana', 7, " + std::to_string(controle_before) + ", 1, 1, " +
             std::to_string(planned) + ", '" + state + "', NOW())");
  }

  // The stores file: Windows-1252 section names, one store per case.
  std::string WriteStores(int dropping_port, int refused_port) const {
    const auto& db = MySqlServer();
    const std::string login = "USUARIO=" + db.User + "\r\nSENHA=" + db.Password + "\r\n";
    const auto store = [&](const std::string& name, const std::string& database,
                           const std::string& extra, int port) {
      return "[" + name + "]\r\nSERVIDOR=" + db.Host + "\r\nPORTA=" + std::to_string(port) +
             "\r\nBANCO=" + stem_ + database + "\r\n" + extra;
    };
    const std::string text = "; a rede de lojas\r\n" +
                             store("Loja Fechada", "fechada", login + "FILIAL=1\r\n", db.Port) +
                             store("Loja Parcial", "parcial", login, db.Port) +
                             store("Loja Atrasada", "atrasada", login, db.Port) +
                             "[Loja Vazia]\r\nSOQUETE=" + db.Socket + "\r\nBANCO=" + stem_ +
                             "vazia\r\n" + login +
                             store("Loja Sem Tabela", "semtabela", login, db.Port) +
                             store("Loja Senha Errada", "fechada",
                                   "USUARIO=" + db.User + "\r\nSENHA=errada\r\n", db.Port) +
                             store("Loja Descarta", "fechada", login, dropping_port) +
                             store("Loja Recusa", "fechada", login, refused_port);
    const std::string path = dir_ + "/lojas.ini";
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), 0600);
    return path;
  }

  std::unique_ptr<TMySQLConnection> root_;
  std::string stem_, dir_;
  std::vector<std::string> databases_;
};

// The batch lines the fixture gives for 2026-03-10 over the last 3 closings (computed by hand
// from the rows above): the stores that could not be read first, then those that did not close.
std::vector<std::string> ExpectedBatch() {
  return {
      "loja\tsituacao\tdata\thora\tmodo\tprodutos\tcusto\tvenda\tvariacao\tsem_estoque\tparados\t"
      "causa",
      "Loja Atrasada\tsem fechamento\t2026-03-06\t\t\t1\t6.00\t12.00\t0.00\t0\t1\t",
      "Loja Parcial\tsem fechamento\t2026-03-09\t21:30:00\tmanual\t2\t45.00\t89.00\t\t0\t0\t",
      "Loja Vazia\tsem fechamento\t\t\t\t\t\t\t\t0\t0\t",
      "Loja Fechada\tfechou\t2026-03-10\t22:00:05\tautomatico\t4\t51.00\t79.00\t-45.74\t2\t1\t",
  };
}

TEST_F(ChainCommandTest, EveryStoreOnceInEachOutputAndTheMail) {
  const auto& db = MySqlServer();
  const auto& smtp = SmtpServer();
  DroppingListener dropping;
  const int refused = RefusingPort();
  const std::string stores = WriteStores(dropping.Port(), refused);
  const std::string from = "rede-" + std::to_string(::getpid()) + "@zel.test";
  const std::string ini = dir_ + "/Admin.ini";
  std::ofstream(ini, std::ios::binary)
      << "[GERAL]\r\nEMAIL1=dono@rede.test\r\nCONTATO1=Dono\r\nEMAIL2=socia@rede.test\r\n"
         "CONTATO2=S\xF3"
         "cia\r\nSSL=0\r\nTLS=1\r\nSMTPSERVIDOR="
      << smtp.Host << "\r\nSMTPPORTA=" << smtp.Port << "\r\nSMTPREMETENTE=" << from
      << "\r\nSMTPCONTA=" << smtp.User << "\r\nSMTPSENHA=" << smtp.Password << "\r\n";
  const std::string page = dir_ + "/rede.html";
  // The connect bound of the store connection, shortened to 1 s for the port that drops attempts.
  const std::string command = "ZEL_MYSQL_REPLY_LIMIT_SECONDS=1 LC_ALL=C.UTF-8 '" +
                              std::string(ZELCHECK_PATH) + "' chain --stores '" + stores +
                              "' --ini '" + ini + "' --date 2026-03-10 --days 3";

  // Batch lines and the mail, in one run.
  const SpoolWatch spool(smtp.SpoolDir);
  const ShellRun batch = RunShell(command + " --batch --mail --html '" + page + "' </dev/null");
  EXPECT_EQ(batch.ExitCode, 1) << batch.Err;
  EXPECT_EQ(batch.Err, "");
  const std::vector<std::string> lines = ChainLines(batch.Out);
  ASSERT_EQ(lines.size(), 9u) << batch.Out;
  const std::vector<std::string> expected = ExpectedBatch();
  EXPECT_EQ(lines[0], expected[0]);
  // The four unreachable ones, by name, with their cause.
  const std::string prefix = "\tinacessivel\t\t\t\t\t\t\t\t\t\t";
  const std::string at = "] servidor " + db.Host + ", porta ";
  EXPECT_TRUE(lines[1].starts_with("Loja Descarta" + prefix + "[Loja Descarta" + at +
                                   std::to_string(dropping.Port()) +
                                   ": o servidor n\xC3\xA3o respondeu a tempo"))
      << lines[1];
  EXPECT_TRUE(lines[2].starts_with("Loja Recusa" + prefix + "[Loja Recusa" + at +
                                   std::to_string(refused) +
                                   ": o servidor MySQL n\xC3\xA3o est\xC3\xA1 ligado nessa porta? "
                                   "Confira SERVIDOR e PORTA em [Loja Recusa] do arquivo de lojas"))
      << lines[2];
  EXPECT_EQ(lines[3], "Loja Sem Tabela" + prefix + "[Loja Sem Tabela" + at +
                          std::to_string(db.Port) +
                          ": a tabela de estoque 'estoque' n\xC3\xA3o existe no banco '" + stem_ +
                          "semtabela'. Confira TABELAESTOQUE e BANCO dessa loja no arquivo de "
                          "lojas.");
  EXPECT_EQ(lines[4], "Loja Senha Errada" + prefix + "[Loja Senha Errada" + at +
                          std::to_string(db.Port) + ": acesso negado ao usu\xC3\xA1rio '" +
                          db.User +
                          "'. Confira USUARIO e SENHA dessa loja no arquivo de lojas e as "
                          "permiss\xC3\xB5"
                          "es desse usu\xC3\xA1rio no servidor.");
  for (size_t i = 1; i < expected.size(); ++i) EXPECT_EQ(lines[4 + i], expected[i]);

  // The mail: one message to both contacts, the day and the count in its subject, the page inside.
  const std::vector<SpooledMessage> mails = spool.NewMessages(from);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].RcptTo, (std::vector<std::string>{"dono@rede.test", "socia@rede.test"}));
  EXPECT_EQ(ChainSubject(mails[0].Data), "Rede: fechamento de 10/03/2026, 1 de 8 lojas fecharam")
      << mails[0].Data.substr(0, 800);
  EXPECT_NE(mails[0].Data.find("Content-type: text/html; charset=UTF-8"), std::string::npos);
  // The body is the page written with --html (a byte-order mark first, lines ended by CR LF).
  const size_t body = mails[0].Data.find("\r\n\r\n", mails[0].Data.find("Content-type: text/html"));
  const size_t body_end = mails[0].Data.find("\r\n--", body);
  ASSERT_NE(body_end, std::string::npos);
  std::ofstream(dir_ + "/body.b64", std::ios::binary)
      << mails[0].Data.substr(body + 4, body_end - body - 4);
  std::string sent_page = "\xEF\xBB\xBF";
  for (const std::string& line : ChainLines(FileText(page))) sent_page += line + "\r\n";
  const std::string decoded = RunShell("tr -d '\\r' <'" + dir_ + "/body.b64' | base64 -d").Out;
  EXPECT_TRUE(decoded == sent_page)
      << decoded.size() << " bytes sent, the page has " << sent_page.size();

  // The terminal: the same stores in the same order, Brazilian figures, causes under their line.
  const ShellRun terminal = RunShell("script -qec \"" + command + "\" /dev/null");
  EXPECT_EQ(terminal.ExitCode, 1) << terminal.Out;
  const std::vector<std::string> shown = ChainLines(terminal.Out);
  ASSERT_EQ(shown.size(), 15u) << terminal.Out;
  EXPECT_EQ(shown[0], "Fechamento de 10/03/2026: 1 de 8 lojas fecharam");
  const std::string dash = "\xE2\x80\x94", rs = "R$\xC2\xA0";
  const std::vector<std::vector<std::string>> rows = {
      {"Loja", "Situa\xC3\xA7\xC3\xA3o", "\xC3\x9Altimo fechamento", "Modo", "Produtos",
       "Estoque a custo", "Estoque a venda", "Varia\xC3\xA7\xC3\xA3o", "Sem estoque", "Parados"},
      {"Loja Descarta", "inacess\xC3\xADvel", dash, dash, dash, dash, dash, dash, dash, dash},
      {},
      {"Loja Recusa", "inacess\xC3\xADvel", dash, dash, dash, dash, dash, dash, dash, dash},
      {},
      {"Loja Sem Tabela", "inacess\xC3\xADvel", dash, dash, dash, dash, dash, dash, dash, dash},
      {},
      {"Loja Senha Errada", "inacess\xC3\xADvel", dash, dash, dash, dash, dash, dash, dash, dash},
      {},
      {"Loja Atrasada", "sem fechamento", "06/03/2026", dash, "1", rs + "6,00", rs + "12,00",
       "0,0%", "0", "1"},
      {"Loja Parcial", "fechamento incompleto", "09/03/2026 21:30:00", "manual", "2", rs + "45,00",
       rs + "89,00", dash, "0", "0"},
      {"Loja Vazia", "sem fechamento", "nenhum", dash, dash, dash, dash, dash, "0", "0"},
      {"Loja Fechada", "fechou", "10/03/2026 22:00:05", "autom\xC3\xA1tico", "4", rs + "51,00",
       rs + "79,00", "-45,7%", "2", "1"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].empty()) {  // the cause of the line above, with the error's code
      EXPECT_TRUE(shown[1 + i].starts_with("  [" + TerminalCells(shown[i]).at(0) + "]"))
          << shown[1 + i];
      EXPECT_NE(shown[1 + i].find(" (erro "), std::string::npos) << shown[1 + i];
      continue;
    }
    EXPECT_EQ(TerminalCells(shown[1 + i]), rows[i]) << shown[1 + i];
  }
  EXPECT_EQ(shown[14],
            "Total das lojas que fecharam: " + rs + "51,00 a custo, " + rs + "79,00 a venda");
  // The last column holds figures, aligned to the right: every line of the table is as wide.
  const auto columns = [](const std::string& line) {
    return std::count_if(line.begin(), line.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  };
  for (size_t i = 2; i <= 13; ++i)
    if (!rows[i - 1].empty()) {
      EXPECT_EQ(columns(shown[i]), columns(shown[1])) << shown[i];
    }

  // The page, as a browser reads it: the totals, one line per store, and each store's section.
  ASSERT_EQ(RunShell("command -v chromium").ExitCode, 0) << "chromium missing";
  const auto browser = [&](const std::string& what, unsigned width) {
    return RunShell(
        "chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync "
        "--hide-scrollbars --user-data-dir='" +
        dir_ + "/profile-" + std::to_string(width) + "' --window-size=" + std::to_string(width) +
        ",2400 " + what + " 'file://" + page + "'");
  };
  const ShellRun dom = browser("--dump-dom", 1100);
  ASSERT_EQ(dom.ExitCode, 0) << dom.Err;
  std::string html = dom.Out;
  for (size_t space; (space = html.find("&nbsp;")) != std::string::npos;)
    html.replace(space, 6, "\xC2\xA0");
  for (const std::string& piece : {
           std::string("<b>1 de 8 lojas fecharam</b>"),
           "Estoque das lojas que fecharam: " + rs + "51,00 a custo, " + rs + "79,00 a venda",
           std::string("2 produtos sem estoque · 2 produtos parados"),
           "<tr class=\"fechou\"><td><a href=\"#loja-8\">Loja Fechada</a></td><td>fechou</td>"
           "<td>10/03/2026 22:00:05</td><td>automático</td><td class=\"numero\">4</td>"
           "<td class=\"numero\">" +
               rs + "51,00</td><td class=\"numero\">" + rs +
               "79,00</td>"
               "<td class=\"numero\">-45,7%</td><td class=\"numero\">2</td>"
               "<td class=\"numero\">1</td></tr>",
           "<tr class=\"sem-fechamento\"><td><a href=\"#loja-7\">Loja Vazia</a></td>"
           "<td>sem fechamento</td><td>nenhum</td><td>" +
               dash + "</td>",
           std::string("<h2>Loja Parcial · fechamento incompleto</h2>"),
           std::string("<h3>Sem estoque no último fechamento: 2</h3><ul><li>2 · Feijão (0)</li>"
                       "<li>4 · Óleo (-2)</li></ul>"),
           std::string(
               "<h3>Parados nos últimos 3 fechamentos: 1</h3><ul><li>3 · Sal|grosso,1kg^ (7)</li>"
               "</ul>"),
           std::string(
               "<h2>Loja Sem Tabela · inacessível</h2>\n<p class=\"causa\">[Loja Sem Tabela]"),
       })
    EXPECT_NE(html.find(piece), std::string::npos) << piece;
  EXPECT_EQ(CountOf(html, "<tr class=\"inacessivel\">"), 4u);
  EXPECT_EQ(CountOf(html, "<section class=\"loja\""), 8u);
  // Missed days over the 40 days of each chart: Fechada misses 37, Parcial 39 (the 10th's copy
  // did not complete), Atrasada 38 (the 11th is after the day asked about), Vazia all 40.
  const auto missed = [&html](int store) {
    const size_t begin = html.find("id=\"grafico-" + std::to_string(store) + "\"");
    const size_t end = html.find("</svg>", begin);
    return begin == std::string::npos ? 0u
                                      : CountOf(html.substr(begin, end - begin), "class=\"falta\"");
  };
  EXPECT_EQ(missed(8), 37u);
  EXPECT_EQ(missed(6), 39u);
  EXPECT_EQ(missed(5), 38u);
  EXPECT_EQ(missed(7), 40u);

  // The pictures at desktop and phone width, kept beside the build.
  const fs::path artifacts = fs::path(ZEL_TEST_ARTIFACTS_DIR);
  fs::create_directories(artifacts);
  for (unsigned width : {1100u, 390u}) {
    SCOPED_TRACE(width);
    const fs::path shot = artifacts / ("chain-page-" + std::to_string(width) + ".png");
    fs::remove(shot);
    const ShellRun drawn = browser("--screenshot='" + shot.string() + "'", width);
    ASSERT_EQ(drawn.ExitCode, 0) << drawn.Err;
    const PngPixels pixels = ReadPng(shot.string());
    EXPECT_EQ(pixels.Width, width);
    EXPECT_GT(pixels.Count(0x1f5fa8), width / 40) << "the stock value's lines and points";
    EXPECT_GT(pixels.Count(0xfbe5e5), 3000u) << "the missed days and the unreachable stores";
  }
}

// The days are counted as zelcheck history and the closing count them: a day closed twice once per
// product (its latest copy), a day older than the journal's usual reach still by the journal, and
// a copy left running whose rows are proven whole as complete (one whose rows fall short is not).
TEST_F(ChainCommandTest, DaysClosedTwiceOldDaysAndCopiesLeftRunningCountAsTheHistoryCountsThem) {
  const auto rows = [](const std::string& day, const std::vector<std::string>& products) {
    std::string values;
    for (const std::string& p : products)
      values += std::string(values.empty() ? "" : ", ") + "(" + p + ", '" + day + "', 'F', 0)";
    return "INSERT INTO estoque (Codigoproduto, Quantidade, custo, preco, Hora, descricao, Data, "
           "Fechada, codigofilial) VALUES " +
           values;
  };
  // Closed on the 9th; the 10th closed twice, the second copy with other quantities.
  Database("dupla", {kHistory});
  Exec("dupla",
       rows("2026-03-09", {"1, 2, 10, 20, '21:00:00', 'Arroz'", "2, 3, 5, 10, '21:00:01', 'Sal'"}));
  Exec("dupla",
       rows("2026-03-10", {"1, 4, 10, 20, '21:00:00', 'Arroz'", "2, 1, 5, 10, '21:00:01', 'Sal'"}));
  Exec("dupla",
       rows("2026-03-10", {"1, 5, 10, 20, '22:00:00', 'Arroz'", "2, 2, 5, 10, '22:00:01', 'Sal'"}));
  // Its last days lie months before the day asked about: the 1st of December's copy did not
  // complete (two rows of five), the 30th of November's did.
  Database("antiga", {kHistory});
  Exec("antiga", rows("2025-11-30", {"1, 3, 2, 4, '20:00:00', 'Arroz'"}));
  Exec("antiga",
       rows("2025-12-01", {"1, 3, 2, 4, '20:00:00', 'Arroz'", "2, 1, 2, 4, '20:00:01', 'Sal'"}));
  Copy("antiga", "2025-11-30", 0, "manual", "concluida", 0, 1);
  Copy("antiga", "2025-12-01", 0, "automatico", "copiando", 1, 5);
  // Closed on the 8th by a program without the journal; the 9th's and the 10th's copies were left
  // running, the 9th's with two of its three planned products, the 10th's whole.
  Database("copiando", {kHistory});
  for (const char* day : {"2026-03-08", "2026-03-09"})
    Exec("copiando",
         rows(day, {"1, 1, 10, 20, '21:00:00', 'Arroz'", "2, 1, 10, 20, '21:00:01', 'Sal'"}));
  Exec("copiando", rows("2026-03-10",
                        {"1, 2, 10, 20, '21:00:00', 'Arroz'", "2, 1, 10, 20, '21:00:01', 'Sal'"}));
  Copy("copiando", "2026-03-09", 0, "manual", "copiando", 2, 3);
  Copy("copiando", "2026-03-10", 0, "automatico", "copiando", 4, 2);
  Exec("copiando", PlannedProductsCreateStatement());
  Exec(
      "copiando",
      "INSERT INTO zel_transferencia_itens (transferencia, parte, codigos) VALUES (1, 0, '1 2 3'), "
      "(2, 0, '1 2')");

  const auto& db = MySqlServer();
  std::string text;
  for (const char* name : {"dupla", "antiga", "copiando"})
    text += std::string("[Loja ") + name + "]\nSERVIDOR=" + db.Host +
            "\nPORTA=" + std::to_string(db.Port) + "\nBANCO=" + stem_ + name +
            "\nUSUARIO=" + db.User + "\nSENHA=" + db.Password + "\n";
  const std::string stores = dir_ + "/mendas.ini";
  std::ofstream(stores, std::ios::binary) << text;
  ::chmod(stores.c_str(), 0600);
  const std::string ini = dir_ + "/Admin.ini";
  std::ofstream(ini, std::ios::binary) << "[GERAL]\r\n";
  const ShellRun run =
      RunShell("'" + std::string(ZELCHECK_PATH) + "' chain --stores '" + stores + "' --ini '" +
               ini + "' --date 2026-03-10 --days 3 --batch </dev/null");
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(ChainLines(run.Out),
            (std::vector<std::string>{
                ExpectedBatch()[0],
                "Loja antiga\tsem fechamento\t2025-11-30\t20:00:00\tmanual\t1\t6.00\t12.00\t\t0"
                "\t0\t",
                "Loja copiando\tfechou\t2026-03-10\t21:00:01\tautomatico\t2\t30.00\t60.00\t50.00"
                "\t0\t1\t",
                "Loja dupla\tfechou\t2026-03-10\t22:00:01\t\t2\t60.00\t120.00\t71.43\t0\t0\t",
            }));
}

// The stores file's problems, as zelcheck chain refuses them and zelcheck settings --check lists
// them; a readable file with passwords is warned about.
TEST_F(ChainCommandTest, StoresFileProblemsAreNamedByLine) {
  const std::string path = dir_ + "/ruim.ini";
  std::ofstream(path, std::ios::binary)
      << "[Loja A]\nSERVIDOR=x\nBANCO=a\nSENHA=s\nPORTAS=1\n[Loja B]\nPORTA=70000\nBANCO=b\n"
         "[loja a]\nBANCO=c\n[Loja C]\nSERVIDOR=y\nSENHA Segredo77\n";
  ::chmod(path.c_str(), 0644);
  const std::string settings =
      "'" + std::string(ZELCHECK_PATH) + "' settings --check --ini '" + path + "'";
  const ShellRun check = RunShell(settings);
  EXPECT_EQ(check.ExitCode, 1);
  EXPECT_EQ(
      ChainLines(check.Out),
      (std::vector<std::string>{
          path + ":5: chave 'PORTAS' desconhecida em [Loja A]: ignorada (as chaves s\xC3\xA3o "
                 "SERVIDOR, PORTA, BANCO, TABELAESTOQUE, FILIAL, USUARIO, SENHA e SOQUETE)",
          path + ":7: PORTA '70000' em [Loja B]: n\xC3\xA3o \xC3\xA9 uma porta de 1 a 65535",
          path + ":9: loja [loja a] repetida: vale a primeira se\xC3\xA7\xC3\xA3o",
          // Named by its number only: it may hold a password.
          path + ":13: linha que n\xC3\xA3o \xC3\xA9 se\xC3\xA7\xC3\xA3o, chave=valor nem "
                 "coment\xC3\xA1rio (o texto n\xC3\xA3o \xC3\xA9 mostrado: pode conter uma "
                 "senha): ignorada",
          path + ":11: loja [Loja C] sem BANCO: loja ignorada",
          path +
              ": o arquivo guarda senhas (SENHA) e outros usu\xC3\xA1rios desta m\xC3\xA1"
              "quina podem l\xC3\xAA-lo; restrinja com: chmod 600 '" +
              path + "'",
      }));
  const ShellRun chain =
      RunShell("'" + std::string(ZELCHECK_PATH) + "' chain --stores '" + path + "' </dev/null");
  EXPECT_EQ(chain.ExitCode, 2);
  EXPECT_EQ(chain.Out, "");
  EXPECT_NE(chain.Err.find(path + ":7: PORTA '70000'"), std::string::npos) << chain.Err;

  // A file that leaves no store at all (its one section has no name) is a usage error too.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "[]\n";
  const ShellRun none =
      RunShell("'" + std::string(ZELCHECK_PATH) + "' chain --stores '" + path + "' </dev/null");
  EXPECT_EQ(none.ExitCode, 2);
  EXPECT_EQ(none.Out, "");
  EXPECT_NE(none.Err.find("nenhuma loja em " + path), std::string::npos) << none.Err;

  // A clean file, kept private.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "[Loja A]\nBANCO=a\nSENHA=s\n";
  ::chmod(path.c_str(), 0600);
  const ShellRun clean = RunShell(settings);
  EXPECT_EQ(clean.ExitCode, 0);
  EXPECT_EQ(clean.Out, path + ": nenhum problema encontrado\n");
  for (const char* args : {"--date 2026-02-30", "--days 1", "--parallel 0", ""}) {
    SCOPED_TRACE(args);
    const ShellRun usage =
        RunShell("'" + std::string(ZELCHECK_PATH) + "' chain " +
                 (*args ? "--stores '" + path + "' " + args : std::string()) + " </dev/null");
    EXPECT_EQ(usage.ExitCode, 2) << usage.Err;
  }
}

}  // namespace
}  // namespace zel::test
