// Client-side parameter substitution: every parameter value becomes a MySQL literal, and the
// scanned statement text is assembled with those literals in place of its "?" placeholders.
//
// A rendered literal always stands on its own: strings are quoted so that no byte can end the
// literal early, in either of the server's string modes — with backslash escapes (the default) or,
// when the server reports NO_BACKSLASH_ESCAPES, by doubling the apostrophe. Numbers are rendered
// from the value, never from raw text, so a text that is no number raises EVariantError instead of
// reaching the statement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datacore/db_params.h"
#include "datacore/sql_param_scan.h"
#include "datacore/variant.h"
#include "platform/number_text.h"

namespace zel {

// Server status bit: the session's sql_mode contains NO_BACKSLASH_ESCAPES.
constexpr unsigned kServerStatusNoBackslashEscapes = 0x200;

struct TLiteralOptions {
  int ServerMajorVersion = 5;
  bool UseUnicode = false;          // text literals (and statement text) go out as UTF-8
  bool NoBackslashEscapes = false;  // the server's NO_BACKSLASH_ESCAPES mode is on
};

// The day value that stands for the zero date (0001-01-01 00:00).
constexpr double kZeroDateValue = -693593;

// The bytes a backslash-escaped literal escapes, each with the letter written after the backslash:
// the one list from which the byte-by-byte table and the vector scan of QuoteSqlString are built.
struct TSqlEscape {
  char Byte;
  char Letter;
};
inline constexpr TSqlEscape kSqlBackslashEscapes[] = {
    {'\0', '0'}, {'\n', 'n'}, {'\r', 'r'}, {'\x1A', 'Z'}, {'"', '"'}, {'\'', '\''}, {'\\', '\\'},
};
// The letter `byte` is escaped with, or 0 for a byte copied as it is.
char SqlEscapeLetter(unsigned char byte);

// 'bytes' quoted for the server: with backslash escapes the bytes of kSqlBackslashEscapes are
// escaped; with `no_backslash_escapes` only the apostrophe is doubled and every other byte is
// copied as it is.
std::string QuoteSqlString(std::string_view bytes, bool no_backslash_escapes);
// The same appended to `out`.
void AppendQuotedSqlString(std::string& out, std::string_view bytes, bool no_backslash_escapes);
// The room WriteQuotedSqlString needs for `bytes`: the apostrophes and every byte escaped.
constexpr size_t QuotedSqlStringRoom(size_t bytes) { return 2 * bytes + 2; }
// The same written at `out`, which has QuotedSqlStringRoom(bytes.size()) bytes; returns the end.
char* WriteQuotedSqlString(char* out, std::string_view bytes, bool no_backslash_escapes);

// The literal for one value of an internal data type (codes of data_types.h).
std::string RenderLiteral(int data_type, const TVariant& value, bool is_null,
                          const TLiteralOptions& options);
// The same appended to `out` (a statement is written without a temporary per value).
void AppendLiteral(std::string& out, int data_type, const TVariant& value, bool is_null,
                   const TLiteralOptions& options);

// The literal of a day value for dtDate, dtTime or dtDateTime (the zero date as the zero date
// and time), appended to `out`; raises EVariantError for a value out of the years 1 to 9999.
void AppendTemporalLiteral(std::string& out, int data_type, double days);
// The same literal as text of its own, valid until the next call on this thread.
std::string_view TemporalLiteralText(int data_type, double days);
// The decimal literal of an integer, appended to `out`.
void AppendIntegerLiteral(std::string& out, std::int64_t value);
// The most bytes WriteIntegerLiteral writes ("-9223372036854775808").
constexpr size_t kIntegerLiteralMax = kIntegerTextMax;
// The same written at `out`, which has room for kIntegerLiteralMax bytes; returns the end.
char* WriteIntegerLiteral(char* out, std::int64_t value);

// The scanned text with parameter i's literal at placeholder i. With UseUnicode the text between
// the placeholders is converted to UTF-8 as well. Raises zel::Exception when the number of
// parameters differs from the number of placeholders.
std::string AssembleStatement(const TScannedSql& scanned, const std::vector<TParamDesc>& params,
                              const TLiteralOptions& options);
// The same over a text and its placeholder offsets (ascending) held elsewhere.
std::string AssembleStatement(std::string_view text, const std::vector<size_t>& placeholders,
                              const std::vector<TParamDesc>& params,
                              const TLiteralOptions& options);
// The same into `sql`, whose contents it replaces and whose storage it reuses (a statement run
// again and again is written without allocating).
void AssembleStatementInto(std::string& sql, std::string_view text,
                           const std::vector<size_t>& placeholders,
                           const std::vector<TParamDesc>& params, const TLiteralOptions& options);

}  // namespace zel
