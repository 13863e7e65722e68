// TMemRecords: the in-memory record buffer behind every open dataset.
//
// It owns the field descriptors and the record layout built from them (field_desc.h), the records
// (in blocks, record_blocks.h), the values kept outside the records (string heap and blob objects),
// and a doubly linked list of the records in display order with a current position. It sorts that
// list locally by `IndexFieldNames`, searches it (`Locate`, `Lookup`, `FindKey`), and calls the
// before-append, before-update and before-delete callbacks before it changes a record; a callback
// that raises leaves the buffer as it was.
//
// Records handed out (TItemHeader*, record pointers, heap strings) stay valid until the record is
// deleted or the buffer is closed. Edits are made in a TRecordBuffer, a detached copy of a record,
// and applied with InsertRecord / UpdateRecord. Text is Windows-1252; wide columns hold UTF-16.
// Not thread-safe: one thread uses a buffer at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datacore/blob.h"
#include "datacore/field_desc.h"
#include "datacore/field_value.h"
#include "datacore/record_blocks.h"
#include "datacore/sort_columns.h"
#include "datacore/string_heap.h"

namespace zel {

class TMemRecords;
struct TLiteralOptions;
class TSqlTextWriter;

// A detached record (the edit buffer of a dataset). It owns one reference to each blob object it
// holds; heap values it points to belong to the record buffer that made it. That record buffer
// knows its live edit buffers: when it closes or goes away it empties them (their blob references
// released), so an edit buffer never points into freed memory; an emptied one is refused by
// InsertRecord and UpdateRecord.
class TRecordBuffer {
 public:
  TRecordBuffer() = default;
  TRecordBuffer(TRecordBuffer&& other) noexcept;
  TRecordBuffer& operator=(TRecordBuffer&& other) noexcept;
  TRecordBuffer(const TRecordBuffer&) = delete;
  TRecordBuffer& operator=(const TRecordBuffer&) = delete;
  ~TRecordBuffer();

  std::uint8_t* Data() { return bytes_.data(); }
  const std::uint8_t* Data() const { return bytes_.data(); }
  std::size_t Size() const { return bytes_.size(); }
  // The record buffer it belongs to; nullptr once that one closed.
  const TMemRecords* Owner() const { return owner_; }

 private:
  friend class TMemRecords;
  void ReleaseBlobs();  // and leaves the owner
  std::vector<std::uint8_t> bytes_;
  const TMemRecords* owner_ = nullptr;
};

struct TLocateOptions {
  bool CaseInsensitive = false;  // loCaseInsensitive
  bool PartialKey = false;       // loPartialKey
};

// Called before a record is appended, updated or deleted (the updater sends its statement here).
// `record` is the new record (append, update) or the one going away (delete); `old_record` is the
// stored record for an update and nullptr otherwise. Raising cancels the change.
using TRecordCallback =
    std::function<void(const std::uint8_t* record, const std::uint8_t* old_record)>;

class TMemRecords {
 public:
  TMemRecords();
  virtual ~TMemRecords();
  TMemRecords(const TMemRecords&) = delete;
  TMemRecords& operator=(const TMemRecords&) = delete;

  // --- Settings
  bool EnableEmptyStrings = false;  // an empty text stays non-null (datasets switch it on)
  bool TrimFixedChar = true;        // fixed-length texts read without trailing blanks
  bool TrimVarChar = false;         // variable-length texts too
  TSortType DefaultSortType = stCaseSensitive;

  TRecordCallback BeforeAppend, BeforeUpdate, BeforeDelete;
  std::function<void(std::uint8_t* record)> OnCalcFields;

  // --- Descriptors and layout
  TFieldDesc& AddField(std::unique_ptr<TFieldDesc> field);  // numbers it (FieldNo = count)
  void ClearFields();
  const TFieldDescs& Fields() const { return fields_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const TFieldDesc* FindField(std::string_view name) const;    // case-insensitive; nullptr if none
  const TFieldDesc& FieldByName(std::string_view name) const;  // raises "Field %s not found"

  void Prepare();    // lays out the records
  void Unprepare();  // closes and drops the descriptors
  bool Prepared() const { return prepared_; }
  const TRecordLayout& Layout() const { return layout_; }
  int RecordSize() const { return layout_.RecordSize; }

  // Open, Close, the cursor moves and SetIndexFieldNames are virtual: a record set that fills the
  // buffer from a server overrides them to fetch the rows they need first.
  virtual void Open();   // prepares when needed; the buffer is empty and active
  virtual void Close();  // frees records, blobs and heap values; keeps the descriptors
  bool Active() const { return active_; }

  // --- Filling (the record set)
  TBlockHeader* AllocFetchBlock(int rows);
  TItemHeader* FetchItem(TBlockHeader* block, int index) const;
  // Links the first `filled` items of a fetch block at the end in order; the rest go back to the
  // free list (the block is released when `filled` is 0).
  void AppendFetchBlock(TBlockHeader* block, int filled);
  // Releases a fetch block that failed half way (its blob objects too).
  void DiscardFetchBlock(TBlockHeader* block, int filled);
  void SetEndOfData(bool value) { end_of_data_ = value; }
  bool EndOfData() const { return end_of_data_; }
  TStringHeap& StringHeap() { return heap_; }
  // A new empty blob object in the field of a record (replacing any one there).
  TBlob* CreateBlob(std::uint8_t* record, const TFieldDesc& field);

  // --- Field values inside a record
  static std::uint8_t* FieldData(std::uint8_t* record, const TFieldDesc& field) {
    return record + field.Offset;
  }
  static const std::uint8_t* FieldData(const std::uint8_t* record, const TFieldDesc& field) {
    return record + field.Offset;
  }
  static bool GetNull(const std::uint8_t* record, const TFieldDesc& field) {
    return record[field.NullOffset] != 0;
  }
  static void SetNull(std::uint8_t* record, const TFieldDesc& field, bool null) {
    record[field.NullOffset] = null ? 1 : 0;
  }
  // Copies raw bytes into the field (at most its size, inside the record: a checked contract) and
  // clears its null byte.
  void SetFieldData(std::uint8_t* record, const TFieldDesc& field, const void* data,
                    std::size_t bytes);
  TVariant GetValue(const std::uint8_t* record, const TFieldDesc& field) const;
  // Float, currency, date, time and date-time fields hold an 8-byte double (for the temporal ones
  // the day count). For them GetDouble is GetValue(...).AsFloat() (null reads 0) and SetDouble is
  // SetValue with a number or a day count, without a TVariant.
  static bool HoldsDouble(const TFieldDesc& field) {
    return field.DataType == dtFloat || field.DataType == dtCurrency || field.DataType == dtDate ||
           field.DataType == dtTime || field.DataType == dtDateTime;
  }
  static double GetDouble(const std::uint8_t* record, const TFieldDesc& field) {
    double value = 0;
    if (!GetNull(record, field)) std::memcpy(&value, FieldData(record, field), sizeof value);
    return value;
  }
  static void SetDouble(std::uint8_t* record, const TFieldDesc& field, double value) {
    std::memcpy(FieldData(record, field), &value, sizeof value);
    SetNull(record, field, false);
  }
  // SetValue with an integer, without a TVariant for the integer kinds (a server-given identity
  // is written this way into every inserted row).
  void SetInteger(std::uint8_t* record, const TFieldDesc& field, std::int64_t value);
  // Single-byte string fields (dtString, dtExtString): GetText is GetValue(...).AsString() (the
  // trim settings applied; null reads empty) as a view into the record or the string heap, valid
  // until the field changes; SetText is SetValue with a text, without a TVariant.
  static bool HoldsText(const TFieldDesc& field) {
    return field.DataType == dtString || field.DataType == dtExtString;
  }
  std::string_view GetText(const std::uint8_t* record, const TFieldDesc& field) const;
  void SetText(std::uint8_t* record, const TFieldDesc& field, std::string_view text);
  // True when AppendLiteral writes the field's type: the integer kinds, floats, currency, dates,
  // times and single-byte strings.
  static bool RendersLiteral(const TFieldDesc& field);
  // Writes the field's value as an SQL literal: the very text of reading it with GetValue,
  // binding it as a parameter of its field type and rendering that (sql_literals.h), without the
  // copies. Only for the types of RendersLiteral (else it raises); raises EVariantError for a date
  // out of range or a float that is no finite number. Inline, for a statement written row after
  // row: a caller includes datacore/mem_records_literals.h.
  inline void AppendLiteral(TSqlTextWriter& out, const std::uint8_t* record,
                            const TFieldDesc& field, const TLiteralOptions& options) const;
  // Converts and stores a value (raises "Cannot convert type"); a null value sets the null byte.
  void SetValue(std::uint8_t* record, const TFieldDesc& field, const TVariant& value);
  TBlob* GetBlob(const std::uint8_t* record, const TFieldDesc& field) const;

  // --- Navigation
  int RecordCount() const { return record_count_; }
  TItemHeader* FirstItem() const { return first_; }
  TItemHeader* LastItem() const { return last_; }
  TItemHeader* Current() const { return current_; }
  const std::uint8_t* CurrentRecord() const { return current_ ? current_->Record() : nullptr; }
  virtual void First();
  virtual void Last();
  virtual bool Next();   // false (and Eof) on the last row, which stays current
  virtual bool Prior();  // false (and Bof) on the first row
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  int RecNo() const;  // 1-based; 0 without a current row
  virtual bool SetRecNo(int rec_no);
  TItemHeader* GetBookmark() const { return current_; }
  void GotoBookmark(TItemHeader* item);

  // --- Editing
  TRecordBuffer NewRecordBuffer() const;  // every field null
  // Makes `buffer` what NewRecordBuffer gives, in the memory it has: its blob references are
  // released first. False, with `buffer` untouched, when it is not one of this buffer's own.
  bool ResetRecordBuffer(TRecordBuffer& buffer) const;
  // True when `buffer` is one of this buffer's own, of the layout prepared now (the buffers
  // ResetRecordBuffer takes); closing or unpreparing empties them all.
  bool OwnsRecordBuffer(const TRecordBuffer& buffer) const {
    return buffer.owner_ == this && prepared_ && buffer.bytes_.size() == blank_record_.size();
  }
  TRecordBuffer CopyRecord(const TItemHeader* item) const;
  // Links a new record before the current one (at the end when appending or without a current
  // row), moves it into place in a sorted buffer and makes it current.
  void InsertRecord(const TRecordBuffer& values, bool append);
  void UpdateRecord(const TRecordBuffer& values);  // the current record
  void DeleteRecord();                             // the current record
  // Frees every record before `item` without calling back (a forward-only reader lets go of the
  // rows it has passed); record numbers start again from the first row left.
  void DropRowsBefore(TItemHeader* item);

  // --- Sorting and searching
  virtual void SetIndexFieldNames(std::string_view text);  // sorts at once when active
  const std::string& IndexFieldNames() const { return index_field_names_; }
  const TSortColumns& SortColumns() const { return sort_columns_; }
  void Sort();
  int CompareRecords(const std::uint8_t* a, const std::uint8_t* b) const;

  // The first row whose key fields match, or nullptr; `key_fields` is ";"-separated (names that
  // match no column are skipped together with their value).
  TItemHeader* FindRecord(std::string_view key_fields, const std::vector<TVariant>& key_values,
                          TLocateOptions options) const;
  bool Locate(std::string_view key_fields, const std::vector<TVariant>& key_values,
              TLocateOptions options);
  // The result fields of the matching row without moving the cursor; nullopt when none matches.
  std::optional<std::vector<TVariant>> Lookup(std::string_view key_fields,
                                              const std::vector<TVariant>& key_values,
                                              std::string_view result_fields) const;
  // Exact Locate on the dataset's key fields; missing values count as NULL. Raises "Key fields
  // required to call FindKey or FindNearest" without key fields.
  bool FindKey(const std::vector<const TFieldDesc*>& key_fields,
               const std::vector<TVariant>& values);

  // Blocks in use and items waiting in the free list (for tests and figures).
  const TBlockManager& Blocks() const { return blocks_; }

 private:
  struct KeyField {
    const TFieldDesc* Field;
    TVariant Value;
  };

  void CheckActive() const;
  void CheckOwnBuffer(const TRecordBuffer& values) const;
  // The edit buffers handed out and still alive (see TRecordBuffer).
  void Adopt(TRecordBuffer& buffer) const;
  void Forget(const TRecordBuffer& buffer) const;
  void Replace(const TRecordBuffer& old_buffer, TRecordBuffer& new_buffer) const;
  void EmptyLiveBuffers();
  void LinkBefore(TItemHeader* item, TItemHeader* before);  // before == nullptr: at the end
  void Unlink(TItemHeader* item);
  void SwapWithNext(TItemHeader* item);
  void MoveIntoPlace(TItemHeader* item);
  void InvalidateIndex() const { index_valid_ = false; }
  void EnsureIndex() const;
  void AddRefBlobs(const std::uint8_t* record) const;
  void ReleaseBlobs(const std::uint8_t* record) const;
  void FreeRecordItem(TItemHeader* item);

  int CompareField(const std::uint8_t* a, const std::uint8_t* b, const TFieldDesc& field,
                   TSortType sort_type) const;
  int CompareKey(const std::uint8_t* record, const KeyField& key, TSortType sort_type,
                 bool partial) const;
  bool MatchesAll(const std::uint8_t* record, const std::vector<KeyField>& keys,
                  TLocateOptions options) const;
  TItemHeader* Search(const std::vector<KeyField>& keys, TLocateOptions options) const;
  std::string_view TextOf(const std::uint8_t* record, const TFieldDesc& field,
                          std::string& scratch) const;
  // The forms of AppendLiteral kept out of line: a float that is no whole number, the dates and
  // times, the single-byte strings, and the refusal of any other type.
  static void AppendFloatLiteral(TSqlTextWriter& out, double value);
  void AppendOtherLiteral(TSqlTextWriter& out, const std::uint8_t* record, const TFieldDesc& field,
                          const TLiteralOptions& options) const;
  // Writes a text into an inline (dtString, dtGuid, dtBytes) or heap (dtExtString) field.
  void StoreText(std::uint8_t* p, const TFieldDesc& field, std::string_view text);

  TFieldDescs fields_;
  std::vector<const TFieldDesc*> blob_fields_;
  TRecordLayout layout_;
  bool prepared_ = false;
  // A record of the prepared layout with every field null: a new record starts as a copy of it.
  std::vector<std::uint8_t> blank_record_;
  bool active_ = false;

  TBlockManager blocks_;
  TStringHeap heap_;
  TItemHeader* first_ = nullptr;
  TItemHeader* last_ = nullptr;
  TItemHeader* current_ = nullptr;
  int record_count_ = 0;
  bool bof_ = true;
  bool eof_ = true;
  bool past_end_ = false;  // a Next went beyond the last row
  bool end_of_data_ = false;

  std::string index_field_names_;
  TSortColumns sort_columns_;
  bool sorted_ = false;  // the list is in the sort columns' order

  mutable std::vector<TItemHeader*> index_;  // record-number cache: index_[n - 1] has order n
  mutable bool index_valid_ = false;

  friend class TRecordBuffer;
  mutable std::vector<TRecordBuffer*> live_buffers_;
};

}  // namespace zel
