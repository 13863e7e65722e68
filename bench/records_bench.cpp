// Record buffer figures: filling it from decoded MySQL text rows (8 columns: int, bigint, double,
// decimal(12,2), date, datetime, varchar(20), varchar(100)) and the memory each row takes against
// the layout's record size; local sorting of 100,000 rows by an integer and by a text column.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "datacore/locale_collation.h"
#include "datacore/mem_records.h"
#include "mysql/wire/column_types.h"
#include "mysql/wire/column_values.h"

namespace {

using namespace zel;
using namespace zel::mysql_column;

// Builds an eight-column record buffer from column descriptions and fills it through
// FetchMySqlBlock with text rows cycled from a fixed pool. It times two things: appending a
// million rows, with the heap growth per row measured around it, and sorting 100,000 rows by an
// index field list. Describe must run before Fill, because it opens the records only after every
// field is added. Each iteration builds a fresh Loaded and releases it with timing paused.
constexpr int kFetchRows = 25;  // the datasets' default

// Gives a column whose visible and original names match, all on table estoque; decimals default to
// 0.
TMySqlColumnDesc Column(const char* name, int type, std::uint64_t length, int decimals = 0) {
  TMySqlColumnDesc c;
  c.Name = c.OrgName = name;
  c.Table = c.OrgTable = "estoque";
  c.Type = type;
  c.Length = length;
  c.Decimals = decimals;
  c.CharsetNr = 8;
  return c;
}

// Texts the rows are made of, cycled so generating them costs nothing in the timed loop.
struct RowPool {
  std::vector<std::string> ints, bigints, doubles, decimals, dates, datetimes, short_texts,
      long_texts;

  RowPool() {
    std::mt19937 random(42);
    // Holds 997 texts per column, reused by row number modulo 997, so a million rows use each
    // entry about 1003 times; the fixed seed gives the same texts on every run.
    for (int i = 0; i < 997; ++i) {
      ints.push_back(std::to_string(static_cast<int>(random() % 2000000) - 1000000));
      bigints.push_back(std::to_string(static_cast<long long>(random()) * 4096));
      doubles.push_back(std::to_string(static_cast<double>(random() % 100000) / 7.0));
      decimals.push_back(std::to_string(random() % 1000000) + "." +
                         std::to_string(10 + random() % 90));
      char date[32];
      // Years run from 2000 to 2029 and days stop at 28, so every generated date is valid in any
      // month.
      std::snprintf(date, sizeof date, "20%02u-%02u-%02u", static_cast<unsigned>(random() % 30),
                    static_cast<unsigned>(1 + random() % 12),
                    static_cast<unsigned>(1 + random() % 28));
      dates.push_back(date);
      datetimes.push_back(std::string(date) + " 12:34:56");
      short_texts.push_back("Produto " + std::to_string(random() % 100000));
      long_texts.push_back("Descricao longa do produto numero " + std::to_string(random()) +
                           " com detalhes de embalagem");
    }
  }
};

const RowPool& Pool() {
  static const RowPool pool;
  return pool;
}

struct Loaded {
  TMemRecords records;
  // Holds non-owning pointers to the descriptions; Describe reads each one before moving its owner
  // into records.
  std::vector<const TMySQLFieldDesc*> fields;
};

void Describe(Loaded& loaded) {
  const std::vector<TMySqlColumnDesc> columns = {
      Column("codigo", kLong, 11),      Column("grande", kLongLong, 20),
      Column("preco", kDouble, 22, 31), Column("custo", kNewDecimal, 14, 2),
      Column("data", kDate, 10),        Column("alterado", kDateTime, 19),
      Column("nome", kVarString, 20),   Column("descricao", kVarString, 100)};
  for (std::size_t i = 0; i < columns.size(); ++i) {
    auto field = DescribeMySqlColumn(columns[i], static_cast<int>(i), {});
    loaded.fields.push_back(field.get());
    loaded.records.AddField(std::move(field));
  }
  loaded.records.EnableEmptyStrings = true;
  loaded.records.Open();
}

void Fill(Loaded& loaded, int rows) {
  const RowPool& pool = Pool();
  std::vector<std::optional<std::string_view>> row(8);
  int next = 0;
  // Hands FetchMySqlBlock one row per call and returns false once `rows` rows are given; the views
  // point into the static pool, which outlives the fill.
  auto source = [&](TMySqlRowValues& out) {
    if (next == rows) return false;
    const std::size_t k = static_cast<std::size_t>(next++) % pool.ints.size();
    // Takes half the columns from another pool entry, e.g. k=1 gives j=10. Because 7 and 997 share
    // no factor, j still covers every entry.
    const std::size_t j = (k * 7 + 3) % pool.ints.size();
    row[0] = pool.ints[k];
    row[1] = pool.bigints[j];
    row[2] = pool.doubles[k];
    row[3] = pool.decimals[j];
    row[4] = pool.dates[k];
    row[5] = pool.datetimes[j];
    row[6] = pool.short_texts[j];
    row[7] = pool.long_texts[k];
    out = row;
    return true;
  };
  // Calls FetchMySqlBlock repeatedly, passing kFetchRows, until it reports that the source is
  // drained.
  while (FetchMySqlBlock(loaded.records, loaded.fields, kFetchRows, source, {})) {
  }
}

std::size_t HeapInUse() {
  // Counts both heap chunks in use and mmapped blocks, so the large record blocks show up in the
  // total.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_AppendMillionRows(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  // Builds the pool here, so the first timed iteration does not pay for it.
  Pool();
  double bytes_per_row = 0;
  int record_size = 0;
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    auto loaded = std::make_unique<Loaded>();
    Describe(*loaded);
    Fill(*loaded, rows);
    benchmark::DoNotOptimize(loaded->records.RecordCount());
    state.PauseTiming();
    // Measured before the reset, while the buffer is still alive; e.g. 180,000,000 bytes over
    // 1,000,000 rows gives 180. Only the last iteration's figure is reported.
    bytes_per_row = static_cast<double>(HeapInUse() - before) / rows;
    record_size = loaded->records.RecordSize();
    loaded.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["record_size"] = record_size;
  state.counters["bytes_per_row"] = bytes_per_row;
  std::printf(
      "append %d rows: record size %d bytes (layout), %.1f bytes per row in memory "
      "(blocks, item headers, external strings)\n",
      rows, record_size, bytes_per_row);
}
BENCHMARK(BM_AppendMillionRows)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

// Times only SetIndexFieldNames, with building and releasing paused; `index` lists fields
// separated by ';', optionally followed by BIN or DESC, as in the captures below.
void BM_Sort(benchmark::State& state, const char* index) {
  SetSortLocale("pt_BR");
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto loaded = std::make_unique<Loaded>();
    Describe(*loaded);
    Fill(*loaded, rows);
    state.ResumeTiming();
    loaded->records.SetIndexFieldNames(index);
    state.PauseTiming();
    loaded.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK_CAPTURE(BM_Sort, by_integer, "codigo")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort, by_text_locale, "nome;codigo")
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort, by_text_binary, "nome BIN;codigo")
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sort, by_date_desc_then_decimal, "data DESC;custo")
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
