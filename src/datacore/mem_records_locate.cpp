// Locate, Lookup and FindKey over the buffer's display list.
#include <cctype>
#include <cmath>

#include "datacore/db_error.h"
#include "datacore/locale_collation.h"
#include "datacore/mem_records.h"
#include "datacore/three_way_compare.h"

namespace zel {
namespace {

// The names of a ";"-separated field list, blanks around each name removed, empty names kept out.
std::vector<std::string_view> SplitFieldList(std::string_view list) {
  // Each pass takes the text up to the next ';' (or all that is left) and trims blanks from both
  // ends; an empty part, as in "A;;B", still yields an empty entry, so the i-th name stays paired
  // with the i-th key value in FindRecord.
  std::vector<std::string_view> names;
  while (true) {
    const std::size_t semicolon = list.find(';');
    std::string_view name = list.substr(0, semicolon);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front())))
      name.remove_prefix(1);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
      name.remove_suffix(1);
    names.push_back(name);
    // The last name has no ';' after it, so the loop ends on npos rather than on an empty
    // remainder.
    if (semicolon == std::string_view::npos) break;
    list.remove_prefix(semicolon + 1);
  }
  return names;
}

bool IsTextValue(const TVariant& v) { return v.IsText(); }

}  // namespace

// Three-way comparison of the record's field against one key value: negative when the record sorts
// before the key, zero on a match; with `partial` the record's text is cut to the key's length
// first.
int TMemRecords::CompareKey(const std::uint8_t* record, const KeyField& key, TSortType sort_type,
                            bool partial) const {
  const TFieldDesc& field = *key.Field;
  const bool null_field = GetNull(record, field), null_key = key.Value.IsNull();
  // Nulls order before every value and equal each other: a null field against the key 5 gives -1,
  // a null field against a null key gives 0.
  if (null_field || null_key) return null_field == null_key ? 0 : null_field ? -1 : 1;
  TVariant value = GetValue(record, field);
  const TVariant* wanted = &key.Value;
  TVariant key_text;
  // When the kinds differ, both sides become text, so the text branches below handle them and the
  // typed Get calls never see a mismatched kind.
  if (value.GetKind() != wanted->GetKind()) {  // different kinds compare as text
    value = value.AsString();
    key_text = wanted->AsString();
    wanted = &key_text;
  }
  // Byte-wise order applies to binary sorting and to byte and blob fields; every other text uses
  // locale collation.
  const bool binary = sort_type == stBinary || field.DataType == dtBlob ||
                      field.DataType == dtBytes || field.DataType == dtVarBytes ||
                      field.DataType == dtExtVarBytes;
  if (auto* text = value.If<std::string>()) {
    const std::string& k = wanted->Get<std::string>();
    std::string_view t = *text;
    // Partial match: the record text "Smithson" against the key "Smith" is cut to "Smith" and
    // compares equal; a shorter record text is left as is.
    if (partial && t.size() > k.size()) t = t.substr(0, k.size());
    return binary ? CompareBytes(t, k) : AnsiCompareLocale(t, k, sort_type == stCaseInsensitive);
  }
  if (auto* wide = value.If<std::u16string>()) {
    const std::u16string& k = wanted->Get<std::u16string>();
    std::u16string_view t = *wide;
    if (partial && t.size() > k.size()) t = t.substr(0, k.size());
    return binary ? Compare3(t.compare(k), 0)
                  : WideCompareLocale(t, k, sort_type == stCaseInsensitive);
  }
  if (auto* d = value.If<double>()) {
    const double k = wanted->Get<double>();
    if (field.DataType == dtCurrency || field.DataType == dtBCD)
      return Compare3(std::llround(*d * 10000.0), std::llround(k * 10000.0));
    return Compare3(*d, k);
  }
  if (auto* i = value.If<std::int64_t>()) return Compare3(*i, wanted->Get<std::int64_t>());
  if (auto* b = value.If<bool>()) return Compare3(*b, wanted->Get<bool>());
  if (auto* dt = value.If<TDateValue>()) return Compare3(dt->Days, wanted->Get<TDateValue>().Days);
  // Any kind not handled above counts as a match.
  return 0;
}

bool TMemRecords::MatchesAll(const std::uint8_t* record, const std::vector<KeyField>& keys,
                             TLocateOptions options) const {
  const TSortType sort_type = options.CaseInsensitive ? stCaseInsensitive : stCaseSensitive;
  for (const KeyField& key : keys) {
    // Partial matching applies only to keys whose value is text, so a numeric key still needs an
    // exact match.
    const bool partial = options.PartialKey && IsTextValue(key.Value);
    if (CompareKey(record, key, sort_type, partial) != 0) return false;
  }
  return true;
}

// Finds the first record matching every key, or nullptr; with no keys there is nothing to match.
TItemHeader* TMemRecords::Search(const std::vector<KeyField>& keys, TLocateOptions options) const {
  if (keys.empty()) return nullptr;
  // The bisection compares whole values, so a partial search, or an unsorted buffer, takes the
  // linear walk below.
  if (!options.PartialKey && sorted_ && !sort_columns_.empty()) {
    // The leading sort columns that are key fields (strings only with the same case sensitivity)
    // are searched by bisection over the record-number cache.
    const TSortType wanted = options.CaseInsensitive ? stCaseInsensitive : stCaseSensitive;
    std::vector<std::pair<const KeyField*, const TSortColumn*>> prefix;
    // The prefix stops at the first sort column that is not a key field: sorted by A, B, C with
    // keys on A and C, only A orders the index usefully.
    for (const TSortColumn& column : sort_columns_) {
      const KeyField* key = nullptr;
      for (const KeyField& k : keys)
        if (k.Field == column.FieldDesc) key = &k;
      if (key == nullptr) break;
      const bool text = IsStringType(column.FieldDesc->DataType) ||
                        column.FieldDesc->DataType == dtMemo ||
                        column.FieldDesc->DataType == dtWideMemo;
      // A text column ordered with another case sensitivity than the search would put equal keys
      // in runs that are not contiguous.
      if (text && column.SortType != wanted) break;
      prefix.emplace_back(key, &column);
    }
    if (!prefix.empty()) {
      // index_ must reflect the current order before it is bisected.
      EnsureIndex();
      auto compare = [&](const std::uint8_t* record) {
        for (const auto& [key, column] : prefix) {
          const int c = CompareKey(record, *key, column->SortType, false);
          // Descending columns flip the sign so the comparison agrees with the order of index_.
          if (c != 0) return column->DescendingOrder ? -c : c;
        }
        return 0;
      };
      // Lower-bound bisection: low ends at the first record whose prefix is not less than the key
      // values.
      std::size_t low = 0, high = index_.size();
      while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (compare(index_[mid]->Record()) < 0)
          low = mid + 1;
        else
          high = mid;
      }
      // Within the run of records equal on the prefix, keys outside the prefix are still checked
      // by MatchesAll.
      for (std::size_t i = low; i < index_.size() && compare(index_[i]->Record()) == 0; ++i)
        if (MatchesAll(index_[i]->Record(), keys, options)) return index_[i];
      return nullptr;
    }
  }
  // Linear walk in display order, so the first match in the list wins.
  for (TItemHeader* item = first_; item != nullptr; item = item->Next)
    if (MatchesAll(item->Record(), keys, options)) return item;
  return nullptr;
}

TItemHeader* TMemRecords::FindRecord(std::string_view key_fields,
                                     const std::vector<TVariant>& key_values,
                                     TLocateOptions options) const {
  std::vector<KeyField> keys;
  // An empty field list leaves keys empty, and Search then returns nullptr.
  if (!key_fields.empty()) {
    const std::vector<std::string_view> names = SplitFieldList(key_fields);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const TFieldDesc* field = FindField(names[i]);
      // Names for which FindField gives no field are skipped, but their position still consumes
      // the matching value.
      if (field == nullptr) continue;
      // Fewer values than names: the extra fields are matched against null, which only a null
      // field equals.
      const TVariant value = i < key_values.size() ? key_values[i] : TVariant{};
      keys.push_back({field, ConvertToFieldType(value, field->DataType)});
    }
  }
  return Search(keys, options);
}

bool TMemRecords::Locate(std::string_view key_fields, const std::vector<TVariant>& key_values,
                         TLocateOptions options) {
  // An inactive buffer finds nothing; the cursor moves only when a record is found.
  if (!active_) return false;
  TItemHeader* item = FindRecord(key_fields, key_values, options);
  if (item == nullptr) return false;
  GotoBookmark(item);
  return true;
}

std::optional<std::vector<TVariant>> TMemRecords::Lookup(std::string_view key_fields,
                                                         const std::vector<TVariant>& key_values,
                                                         std::string_view result_fields) const {
  std::vector<const TFieldDesc*> results;
  // Result fields are collected in list order, empty names skipped, before the active check.
  for (std::string_view name : SplitFieldList(result_fields))
    if (!name.empty()) results.push_back(&FieldByName(name));
  if (!active_) return std::nullopt;
  // Default options: exact, case-sensitive match.
  const TItemHeader* item = FindRecord(key_fields, key_values, {});
  if (item == nullptr) return std::nullopt;
  std::vector<TVariant> values;
  for (const TFieldDesc* field : results) values.push_back(GetValue(item->Record(), *field));
  return values;
}

bool TMemRecords::FindKey(const std::vector<const TFieldDesc*>& key_fields,
                          const std::vector<TVariant>& values) {
  // This check comes before the active check, so an empty field list fails even on an inactive
  // buffer.
  if (key_fields.empty()) throw EDbError(0, "Key fields required to call FindKey or FindNearest");
  std::vector<KeyField> keys;
  for (std::size_t i = 0; i < key_fields.size(); ++i) {
    // Missing values become null keys, converted to each field's type like Locate's.
    const TVariant value = i < values.size() ? values[i] : TVariant{};
    keys.push_back({key_fields[i], ConvertToFieldType(value, key_fields[i]->DataType)});
  }
  if (!active_) return false;
  TItemHeader* item = Search(keys, {});
  if (item == nullptr) return false;
  GotoBookmark(item);
  return true;
}

}  // namespace zel
