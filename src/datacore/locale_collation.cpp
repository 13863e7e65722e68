/*
 * Compares text in the sort locale through ICU collators. The locale name is shared by the whole
 * process under a mutex, together with a generation counter. SetSortLocale checks a name by
 * opening a collator, stores it and bumps the counter. Each thread keeps its own case-sensitive
 * and case-insensitive collators and reopens both on its first comparison after it sees a newer
 * generation, so a comparison takes the lock only when the locale has changed. Single-byte text is
 * widened to UTF-16 one code point per byte before collation.
 */
#include "datacore/locale_collation.h"

#include <unicode/ucol.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/ansi_text.h"
#include "platform/exceptions.h"

namespace zel {
namespace {

std::mutex g_locale_mutex;
std::string g_locale = "pt_BR";
std::atomic<unsigned> g_generation{1};

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

CollatorPtr OpenCollator(const std::string& locale, bool ignore_case) {
  UErrorCode status = U_ZERO_ERROR;
  CollatorPtr collator(ucol_open(locale.c_str(), &status));
  // A failing open throws before a strength is set, so no half-configured collator is returned.
  if (U_FAILURE(status)) throw Exception("Cannot open the sort order of locale " + locale);
  // Secondary strength ignores case and keeps accents; tertiary (the default) also weighs case.
  ucol_setStrength(collator.get(), ignore_case ? UCOL_SECONDARY : UCOL_TERTIARY);
  return collator;
}

// The calling thread's collators for the current locale.
struct ThreadCollators {
  // Starts at 0 while the global counter starts at 1, so a thread's first comparison always opens
  // its collators.
  unsigned generation = 0;
  CollatorPtr case_sensitive, case_insensitive;

  UCollator* Get(bool ignore_case) {
    const unsigned current = g_generation.load(std::memory_order_acquire);
    if (generation != current) {
      std::string locale;
      {
        std::lock_guard lock(g_locale_mutex);
        locale = g_locale;
      }
      // Both collators are replaced before the generation is recorded; if either open throws, the
      // stale generation makes the next call try again.
      case_sensitive = OpenCollator(locale, false);
      case_insensitive = OpenCollator(locale, true);
      generation = current;
    }
    return ignore_case ? case_insensitive.get() : case_sensitive.get();
  }
};

thread_local ThreadCollators t_collators;

// Short texts are widened on the stack; longer ones on the heap.
class WideText {
 public:
  explicit WideText(std::string_view ansi) : size_(ansi.size()) {
    UChar* out = stack_;
    // Text longer than 256 characters gets a heap array of exactly its length; shorter text uses
    // the fixed array inside the object.
    if (ansi.size() > kStack) {
      heap_ = std::make_unique<UChar[]>(ansi.size());
      out = heap_.get();
    }
    for (std::size_t i = 0; i < ansi.size(); ++i)
      out[i] = static_cast<UChar>(AnsiToCodePoint(static_cast<unsigned char>(ansi[i])));
    data_ = out;
  }
  const UChar* data() const { return data_; }
  int32_t size() const { return static_cast<int32_t>(size_); }

 private:
  static constexpr std::size_t kStack = 256;
  UChar stack_[kStack];
  std::unique_ptr<UChar[]> heap_;
  const UChar* data_ = nullptr;
  std::size_t size_;
};

// Maps ICU's three results onto -1, 0 and 1.
int Sign(UCollationResult r) { return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0; }

}  // namespace

void SetSortLocale(const std::string& locale_name) {
  // The collator is opened and dropped only to test the name; a rejected locale throws before the
  // shared name changes.
  OpenCollator(locale_name, false);  // raises for a locale the library rejects
  std::lock_guard lock(g_locale_mutex);
  g_locale = locale_name;
  // Bumped after the name is stored, so each thread's next Get reloads both collators for the new
  // name.
  g_generation.fetch_add(1, std::memory_order_acq_rel);
}

std::string SortLocale() {
  std::lock_guard lock(g_locale_mutex);
  return g_locale;
}

int AnsiCompareLocale(std::string_view a, std::string_view b, bool ignore_case) {
  const WideText wa(a), wb(b);
  return Sign(
      ucol_strcoll(t_collators.Get(ignore_case), wa.data(), wa.size(), wb.data(), wb.size()));
}

int WideCompareLocale(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  return Sign(ucol_strcoll(t_collators.Get(ignore_case), reinterpret_cast<const UChar*>(a.data()),
                           static_cast<int32_t>(a.size()), reinterpret_cast<const UChar*>(b.data()),
                           static_cast<int32_t>(b.size())));
}

int CompareBytes(std::string_view a, std::string_view b) {
  // char_traits<char> compares as unsigned char, so bytes above 127 sort after ASCII.
  const int r = a.compare(b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

}  // namespace zel
