// Posting through the query dataset against the raw client library: 20,000 rows of the
// stock-history shape (ten columns) appended and posted through TMyQuery, one generated INSERT
// each, as the stock closing does; then the MariaDB client library sending the very same 20,000
// INSERT texts (captured from our first pass) on its own session. Rounds alternate; the best round
// of each side counts. Prints ours / raw (target <= 1.10), the heap bytes the dataset keeps per
// row, and the per-row growth of the first and second half (flat memory: the two agree).
//
//   mysql_dataset_post_bench [--rounds N (5)]     (the server comes from the ZEL_TEST_MYSQL_*
//   variables)
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

using bench::Server;

using bench::Env;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// The query dataset open on the empty table, with its fields looked up once.
class DatasetPoster {
 public:
  DatasetPoster(zel::TMyConnection& connection, std::vector<std::string>* capture)
      : estoque_("tbEstoque") {
    estoque_.SetConnection(&connection);
    estoque_.SQL().SetText(std::string("select * from ") + kTable + " where controle < 0");
    if (capture != nullptr)
      estoque_.OnStatement = [capture](const std::string& text) { capture->push_back(text); };
    estoque_.Open();
    for (const char* name : {"Codigoproduto", "Quantidade", "Data", "Fechada", "Hora", "descricao",
                             "codigofilial", "custo", "preco"})
      fields_.push_back(&estoque_.FieldByName(name));
  }

  // Appends and posts rows [begin, end).
  void Post(int begin, int end) {
    for (int i = begin; i < end; ++i) {
      estoque_.Append();
      fields_[0]->SetAsFloat(1000 + i);
      fields_[1]->SetAsFloat(i % 97 + 0.25);
      fields_[2]->SetAsDateTime(46368);
      fields_[3]->SetAsString("SIM");
      fields_[4]->SetAsDateTime(0.5 + (i % 1000) / 100000.0);
      fields_[5]->SetAsString("PRODUTO DE TESTE NUMERO " + std::to_string(i));
      fields_[6]->SetAsFloat(1);
      fields_[7]->SetAsFloat(3.5 + i % 10);
      fields_[8]->SetAsFloat(7.25 + i % 10);
      estoque_.Post();
    }
  }

  int RecordCount() { return estoque_.RecordCount(); }

 private:
  zel::TMyQuery estoque_;
  std::vector<zel::TField*> fields_;
};

void Truncate(zel::TMyConnection& connection) {
  connection.ExecSQL(std::string("TRUNCATE TABLE ") + kTable);
}

void Send(MYSQL* m, const std::vector<std::string>& texts, int begin, int end) {
  for (int i = begin; i < end; ++i) {
    const std::string& text = texts[static_cast<size_t>(i)];
    if (mysql_real_query(m, text.data(), text.size()) != 0)
      throw std::runtime_error(mysql_error(m));
  }
}

struct Round {
  double ours = 0, raw = 0;
  double bytes_per_row = 0, first_half_per_row = 0, second_half_per_row = 0;
};

// One round: the 20,000 rows in slices of 500, each slice posted through the dataset and then sent
// by the client library, so both sides meet the server in the same state (the table growing, the
// server's own pace drifting over seconds). The dataset's heap growth is read at the start, the
// half and the end.
Round RunRound(zel::TMyConnection& connection, MYSQL* m, const std::vector<std::string>& texts) {
  constexpr int kSlice = 500;
  Truncate(connection);
  DatasetPoster poster(connection, nullptr);
  Round round;
  const std::size_t heap_before = HeapInUse();
  std::size_t heap_half = 0, heap_after = heap_before;
  std::size_t raw_heap = 0;  // the library's own allocations during a slice, left out of ours
  for (int begin = 0; begin < kRows; begin += kSlice) {
    if (begin == kRows / 2) heap_half = HeapInUse() - raw_heap;
    auto start = Clock::now();
    poster.Post(begin, begin + kSlice);
    round.ours += Seconds(start);
    const std::size_t before_raw = HeapInUse();
    start = Clock::now();
    Send(m, texts, begin, begin + kSlice);
    round.raw += Seconds(start);
    raw_heap += HeapInUse() - before_raw;
  }
  heap_after = HeapInUse() - raw_heap;
  if (poster.RecordCount() != kRows) throw std::runtime_error("the dataset lost rows");
  round.bytes_per_row = static_cast<double>(heap_after - heap_before) / kRows;
  round.first_half_per_row = static_cast<double>(heap_half - heap_before) / (kRows / 2);
  round.second_half_per_row = static_cast<double>(heap_after - heap_half) / (kRows / 2);
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::IntArgument(argc, argv, "--rounds", 5);
  try {
    const Server s = bench::ServerFromEnv();

    zel::TMyConnection connection("MyLoja");
    connection.SetServer(s.host);
    connection.SetPort(static_cast<int>(s.port));
    connection.SetUsername(s.user);
    connection.SetPassword(s.password);
    connection.SetDatabase(s.database);
    connection.LoginPrompt = false;
    connection.Open();
    connection.ExecSQL(std::string("DROP TABLE IF EXISTS ") + kTable);
    connection.ExecSQL(
        std::string("CREATE TABLE ") + kTable +
        " (Controle INT AUTO_INCREMENT PRIMARY KEY, Codigoproduto DOUBLE, Quantidade DOUBLE,"
        " Data DATE, Fechada VARCHAR(3), Hora TIME, descricao VARCHAR(100),"
        " codigofilial DOUBLE, custo DOUBLE, preco DOUBLE)");

    std::vector<std::string> texts;
    texts.reserve(kRows + 1);
    {
      Truncate(connection);
      DatasetPoster capture(connection, &texts);  // the capture pass, not timed
      capture.Post(0, kRows);
    }
    texts.erase(texts.begin());  // the SELECT that opened the dataset
    if (texts.size() != kRows) throw std::runtime_error("expected one INSERT per row");

    MYSQL* m = mysql_init(nullptr);
    if (mysql_real_connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(),
                           s.database.c_str(), s.port, nullptr, 2) == nullptr)
      throw std::runtime_error(std::string("library connect: ") + mysql_error(m));

    std::vector<Round> all;
    for (int r = 0; r < rounds; ++r) {
      all.push_back(RunRound(connection, m, texts));
      std::printf("round %d: ours %.3f s, raw %.3f s, ratio %.3f\n", r + 1, all.back().ours,
                  all.back().raw, all.back().ours / all.back().raw);
    }
    mysql_close(m);
    connection.ExecSQL(std::string("DROP TABLE ") + kTable);

    // The round of the median ratio speaks for the run.
    std::sort(all.begin(), all.end(),
              [](const Round& a, const Round& b) { return a.ours / a.raw < b.ours / b.raw; });
    const Round& median = all[all.size() / 2];
    std::printf(
        "append+post %d rows (10 columns): ours %.3f s, raw client library %.3f s, ratio %.3f "
        "(median of %d rounds; target <= 1.10)\n",
        kRows, median.ours, median.raw, median.ours / median.raw, rounds);
    std::printf("dataset heap per row: %.1f bytes (first half %.1f, second half %.1f)\n",
                median.bytes_per_row, median.first_half_per_row, median.second_half_per_row);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mysql_dataset_post_bench: %s\n", e.what());
    return 1;
  }
}
