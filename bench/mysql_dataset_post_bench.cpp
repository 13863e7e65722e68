// Posting through the query dataset against the raw client library: 20,000 rows of the
// stock-history shape (ten columns) appended and posted through TMyQuery, one generated INSERT
// each, as the stock closing does; then the MariaDB client library sending the very same 20,000
// INSERT texts (captured from our first pass) on its own session. Rounds alternate; the best round
// of each side counts. Prints ours / raw (target <= 1.10), the heap bytes the dataset keeps per
// row, and the per-row growth of the first and second half (flat memory: the two agree).
//
//   mysql_dataset_post_bench [--rounds N]      (the server comes from the ZEL_TEST_MYSQL_* variables)
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataaccess/my_connection.h"
#include "dataaccess/my_query.h"
#include "reference_client.h"

namespace {

constexpr int kRows = 20000;
constexpr const char* kTable = "bench_estoque";

struct Server {
  std::string host, user, password, database;
  unsigned port = 0;
};

using bench::Env;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

std::size_t HeapInUse() { return mallinfo2().uordblks; }

struct OurRun {
  double seconds = 0;
  double bytes_per_row = 0;
  double first_half_per_row = 0, second_half_per_row = 0;
};

OurRun PostThroughDataset(zel::TMyConnection& connection, std::vector<std::string>* capture) {
  connection.ExecSQL(std::string("TRUNCATE TABLE ") + kTable);
  zel::TMyQuery estoque("tbEstoque");
  estoque.SetConnection(&connection);
  estoque.SQL().SetText(std::string("select * from ") + kTable + " where controle < 0");
  if (capture != nullptr) estoque.OnStatement = [capture](const std::string& text) { capture->push_back(text); };
  estoque.Open();
  zel::TField& codigo = estoque.FieldByName("Codigoproduto");
  zel::TField& quantidade = estoque.FieldByName("Quantidade");
  zel::TField& data = estoque.FieldByName("Data");
  zel::TField& fechada = estoque.FieldByName("Fechada");
  zel::TField& hora = estoque.FieldByName("Hora");
  zel::TField& descricao = estoque.FieldByName("descricao");
  zel::TField& filial = estoque.FieldByName("codigofilial");
  zel::TField& custo = estoque.FieldByName("custo");
  zel::TField& preco = estoque.FieldByName("preco");

  OurRun run;
  const std::size_t heap_before = HeapInUse();
  std::size_t heap_half = 0;
  const auto start = Clock::now();
  for (int i = 0; i < kRows; ++i) {
    if (i == kRows / 2) heap_half = HeapInUse();
    estoque.Append();
    codigo.SetAsFloat(1000 + i);
    quantidade.SetAsFloat(i % 97 + 0.25);
    data.SetAsDateTime(46368);
    fechada.SetAsString("SIM");
    hora.SetAsDateTime(0.5 + (i % 1000) / 100000.0);
    descricao.SetAsString("PRODUTO DE TESTE NUMERO " + std::to_string(i));
    filial.SetAsFloat(1);
    custo.SetAsFloat(3.5 + i % 10);
    preco.SetAsFloat(7.25 + i % 10);
    estoque.Post();
  }
  run.seconds = Seconds(start);
  const std::size_t heap_after = HeapInUse();
  run.bytes_per_row = static_cast<double>(heap_after - heap_before) / kRows;
  run.first_half_per_row = static_cast<double>(heap_half - heap_before) / (kRows / 2);
  run.second_half_per_row = static_cast<double>(heap_after - heap_half) / (kRows / 2);
  if (estoque.RecordCount() != kRows) throw std::runtime_error("the dataset lost rows");
  estoque.Close();
  return run;
}

double SendThroughLibrary(MYSQL* m, const std::vector<std::string>& texts) {
  const std::string truncate = std::string("TRUNCATE TABLE ") + kTable;
  if (mysql_real_query(m, truncate.data(), truncate.size()) != 0) throw std::runtime_error(mysql_error(m));
  const auto start = Clock::now();
  for (const std::string& text : texts)
    if (mysql_real_query(m, text.data(), text.size()) != 0) throw std::runtime_error(mysql_error(m));
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
  try {
    Server s{Env("ZEL_TEST_MYSQL_HOST"), Env("ZEL_TEST_MYSQL_USER"), Env("ZEL_TEST_MYSQL_PASSWORD"),
             Env("ZEL_TEST_MYSQL_DATABASE"), static_cast<unsigned>(std::atoi(Env("ZEL_TEST_MYSQL_PORT").c_str()))};

    zel::TMyConnection connection("MyLoja");
    connection.SetServer(s.host);
    connection.SetPort(static_cast<int>(s.port));
    connection.SetUsername(s.user);
    connection.SetPassword(s.password);
    connection.SetDatabase(s.database);
    connection.LoginPrompt = false;
    connection.Open();
    connection.ExecSQL(std::string("DROP TABLE IF EXISTS ") + kTable);
    connection.ExecSQL(std::string("CREATE TABLE ") + kTable +
                       " (Controle INT AUTO_INCREMENT PRIMARY KEY, Codigoproduto DOUBLE, Quantidade DOUBLE,"
                       " Data DATE, Fechada VARCHAR(3), Hora TIME, descricao VARCHAR(100),"
                       " codigofilial DOUBLE, custo DOUBLE, preco DOUBLE)");

    std::vector<std::string> texts;
    texts.reserve(kRows + 1);
    PostThroughDataset(connection, &texts);  // the capture pass, not timed
    texts.erase(texts.begin());              // the SELECT that opened the dataset
    if (texts.size() != kRows) throw std::runtime_error("expected one INSERT per row");

    MYSQL* m = mysql_init(nullptr);
    if (mysql_real_connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(), s.database.c_str(), s.port,
                           nullptr, 2) == nullptr)
      throw std::runtime_error(std::string("library connect: ") + mysql_error(m));

    OurRun best_ours;
    best_ours.seconds = 1e9;
    double best_raw = 1e9;
    for (int r = 0; r < rounds; ++r) {
      const OurRun ours = PostThroughDataset(connection, nullptr);
      if (ours.seconds < best_ours.seconds) best_ours = ours;
      const double raw = SendThroughLibrary(m, texts);
      best_raw = std::min(best_raw, raw);
      std::printf("round %d: ours %.3f s, raw %.3f s\n", r + 1, ours.seconds, raw);
    }
    mysql_close(m);
    connection.ExecSQL(std::string("DROP TABLE ") + kTable);

    std::printf("append+post %d rows (10 columns): ours %.3f s, raw client library %.3f s, ratio %.3f (target <= 1.10)\n",
                kRows, best_ours.seconds, best_raw, best_ours.seconds / best_raw);
    std::printf("dataset heap per row: %.1f bytes (first half %.1f, second half %.1f)\n", best_ours.bytes_per_row,
                best_ours.first_half_per_row, best_ours.second_half_per_row);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mysql_dataset_post_bench: %s\n", e.what());
    return 1;
  }
}
