/*
 * Implements the in-memory record buffer. Prepare lays out the fields once. Records sit in blocks,
 * linked into a doubly linked display list with a cursor, and each copy of a record holds its own
 * references to its blob objects. Edit buffers register with the TMemRecords that made them, so
 * Close can empty them before freeing memory their bytes point into. Rows from fetch blocks are
 * appended in order, while inserts and updates move a record into place when the list is sorted.
 * Record numbers come from an index that is rebuilt lazily after any change to the list.
 */
#include "datacore/mem_records.h"

#include <algorithm>
#include <cstring>

#include "datacore/db_error.h"
#include "platform/ascii_case.h"
#include "platform/exceptions.h"

namespace zel {

// ---------------------------------------------------------------------------------------------
// TRecordBuffer

TRecordBuffer::TRecordBuffer(TRecordBuffer&& other) noexcept
    : bytes_(std::move(other.bytes_)), owner_(other.owner_) {
  // The moved-to object takes the source's slot in the owner's live list, so a later close empties
  // this object rather than the moved-from one.
  if (owner_ != nullptr) owner_->Replace(other, *this);
  other.owner_ = nullptr;
  other.bytes_.clear();
}

TRecordBuffer& TRecordBuffer::operator=(TRecordBuffer&& other) noexcept {
  if (this != &other) {
    // This buffer's old blob references go, and it leaves its previous owner's list, before it
    // takes over the other's bytes.
    ReleaseBlobs();
    bytes_ = std::move(other.bytes_);
    owner_ = other.owner_;
    if (owner_ != nullptr) owner_->Replace(other, *this);
    other.owner_ = nullptr;
    other.bytes_.clear();
  }
  return *this;
}

TRecordBuffer::~TRecordBuffer() { ReleaseBlobs(); }

void TRecordBuffer::ReleaseBlobs() {
  if (owner_ == nullptr) return;
  // Blob references in the bytes are released before the buffer leaves the owner's live list.
  if (!bytes_.empty()) owner_->ReleaseBlobs(bytes_.data());
  owner_->Forget(*this);
  owner_ = nullptr;
}

void TMemRecords::Adopt(TRecordBuffer& buffer) const {
  buffer.owner_ = this;
  live_buffers_.push_back(&buffer);
}

// Removes every entry that points at this buffer.
void TMemRecords::Forget(const TRecordBuffer& buffer) const { std::erase(live_buffers_, &buffer); }

void TMemRecords::Replace(const TRecordBuffer& old_buffer, TRecordBuffer& new_buffer) const {
  std::replace(live_buffers_.begin(), live_buffers_.end(), const_cast<TRecordBuffer*>(&old_buffer),
               &new_buffer);
}

void TMemRecords::EmptyLiveBuffers() {
  // Each one gives up its blob references and its bytes, which may point into the heap about to
  // be freed.
  const std::vector<TRecordBuffer*> buffers = std::move(live_buffers_);
  // A moved-from vector's state is unspecified, hence the explicit clear.
  live_buffers_.clear();
  for (TRecordBuffer* buffer : buffers) {
    if (!buffer->bytes_.empty()) ReleaseBlobs(buffer->bytes_.data());
    buffer->bytes_.clear();
    // With owner_ reset, the buffer's own destructor later does nothing to this object, which may
    // already be gone by then.
    buffer->owner_ = nullptr;
  }
}

void TMemRecords::CheckOwnBuffer(const TRecordBuffer& values) const {
  if (values.owner_ != this)
    throw Exception(
        "Assertion failure: the record buffer was made by another or a closed record set");
  // The size must equal the prepared record, because InsertRecord copies a whole record from
  // Data() and UpdateRecord copies Size() bytes over a stored record.
  if (values.Size() != blocks_.RecordBytes()) throw Exception("Assertion failure: record size");
}

// ---------------------------------------------------------------------------------------------
// Descriptors and lifecycle

TMemRecords::TMemRecords() = default;

// Frees the records and empties any live edit buffers, which may outlive this object.
TMemRecords::~TMemRecords() { TMemRecords::Close(); }

TFieldDesc& TMemRecords::AddField(std::unique_ptr<TFieldDesc> field) {
  if (prepared_) throw Exception("Assertion failure: fields added to a prepared record buffer");
  // Fields are numbered from 1 in the order they are added; ActualFieldNo takes the same number
  // when it was left at 0.
  field->FieldNo = static_cast<int>(fields_.size()) + 1;
  if (field->ActualFieldNo == 0) field->ActualFieldNo = field->FieldNo;
  fields_.push_back(std::move(field));
  return *fields_.back();
}

void TMemRecords::ClearFields() {
  // Close empties the edit buffers while the blob field list they are released with still exists.
  TMemRecords::Close();  // the buffer only: a record set describing its result keeps the cursor
  sort_columns_.clear();
  blob_fields_.clear();
  fields_.clear();
  prepared_ = false;
}

const TFieldDesc* TMemRecords::FindField(std::string_view name) const {
  for (const auto& field : fields_) {
    if (SameTextIgnoreCase(field->Name, name)) return field.get();
  }
  return nullptr;
}

const TFieldDesc& TMemRecords::FieldByName(std::string_view name) const {
  const TFieldDesc* field = FindField(name);
  if (field == nullptr) throw EDbError(0, "Field " + std::string(name) + " not found");
  return *field;
}

void TMemRecords::Prepare() {
  if (prepared_) return;
  layout_ = LayoutRecord(fields_, sizeof(TItemHeader));
  blob_fields_.clear();
  for (auto& field : fields_) {
    if (field->FieldDescKind == fdkCalculated) {  // the calculated area follows the record
      // The calculated area follows the record, so its data and null offsets shift by RecordSize.
      // For example, a calculated field at 4 in a 40-byte record lands at 44. Prepare returns
      // early once prepared_ is set, so the shift is applied once per layout.
      field->Offset += layout_.RecordSize;
      field->NullOffset += layout_.RecordSize;
    }
    if (IsBlobType(field->DataType)) blob_fields_.push_back(field.get());
  }
  const auto record_bytes = static_cast<std::size_t>(layout_.RecordSize + layout_.CalcRecordSize);
  blocks_.SetRecordBytes(record_bytes);
  blank_record_.assign(record_bytes, 0);
  // The blank record is all zero bytes except every null byte, which is 1; its blob pointers are
  // therefore null.
  for (const auto& field : fields_) SetNull(blank_record_.data(), *field, true);
  prepared_ = true;
}

void TMemRecords::Unprepare() { ClearFields(); }

void TMemRecords::Open() {
  Prepare();
  // Read on every open, so that a list that does not parse refuses every open, not only the first.
  sort_columns_.clear();
  if (!index_field_names_.empty())
    sort_columns_ = ParseIndexFieldNames(
        index_field_names_, [this](std::string_view n) { return FindField(n); }, DefaultSortType);
  active_ = true;
  sorted_ = true;  // an empty list is in any order
}

void TMemRecords::Close() {
  EmptyLiveBuffers();
  // Each stored record's blob references are dropped before the blocks holding them are freed; the
  // walk is skipped when there are no blob fields.
  if (!blob_fields_.empty())
    for (TItemHeader* item = first_; item != nullptr; item = item->Next)
      ReleaseBlobs(item->Record());
  blocks_.FreeAll();
  heap_.Clear();
  first_ = last_ = current_ = nullptr;
  record_count_ = 0;
  bof_ = eof_ = true;
  past_end_ = false;
  end_of_data_ = false;
  index_.clear();
  index_valid_ = false;
  active_ = false;
}

void TMemRecords::CheckActive() const {
  if (!active_) throw Exception("Assertion failure: record buffer is not open");
}

// ---------------------------------------------------------------------------------------------
// Blob references

void TMemRecords::AddRefBlobs(const std::uint8_t* record) const {
  // Each copy of a record, stored or detached, holds one reference per blob pointer it contains;
  // null pointers are skipped.
  for (const TFieldDesc* field : blob_fields_)
    if (TBlob* blob = GetBlob(record, *field)) blob->AddRef();
}

void TMemRecords::ReleaseBlobs(const std::uint8_t* record) const {
  for (const TFieldDesc* field : blob_fields_)
    if (TBlob* blob = GetBlob(record, *field)) blob->Release();
}

TBlob* TMemRecords::GetBlob(const std::uint8_t* record, const TFieldDesc& field) const {
  TBlob* blob = nullptr;
  // The field's bytes hold a raw TBlob pointer; memcpy reads it without assuming the record is
  // aligned.
  std::memcpy(&blob, FieldData(record, field), sizeof blob);
  return blob;
}

TBlob* TMemRecords::CreateBlob(std::uint8_t* record, const TFieldDesc& field) {
  // The field's previous blob loses this record's reference before the new pointer overwrites it.
  if (TBlob* old = GetBlob(record, field)) old->Release();
  TBlob* blob = TBlob::Create();
  std::memcpy(FieldData(record, field), &blob, sizeof blob);
  return blob;
}

void TMemRecords::FreeRecordItem(TItemHeader* item) {
  ReleaseBlobs(item->Record());
  blocks_.FreeItem(item);
}

// ---------------------------------------------------------------------------------------------
// Filling

TBlockHeader* TMemRecords::AllocFetchBlock(int rows) {
  CheckActive();
  return blocks_.AllocFetchBlock(rows);
}

TItemHeader* TMemRecords::FetchItem(TBlockHeader* block, int index) const {
  return blocks_.ItemAt(block, index);
}

void TMemRecords::AppendFetchBlock(TBlockHeader* block, int filled) {
  for (int i = 0; i < filled; ++i) {
    TItemHeader* item = blocks_.ItemAt(block, i);
    // Numbering continues from the last row, so a valid index stays valid. For example, after 10
    // rows the fetched ones get 11, 12 and so on, and are pushed onto index_.
    item->Order = last_ != nullptr ? last_->Order + 1 : 1;
    LinkBefore(item, nullptr);
    if (index_valid_) index_.push_back(item);
  }
  record_count_ += filled;
  blocks_.ReturnUnusedItems(block, filled);
  // Fetched rows arrive in their own order, so with sort columns the list is marked unsorted and
  // later inserts skip MoveIntoPlace.
  if (filled > 0 && !sort_columns_.empty()) sorted_ = false;
}

void TMemRecords::DiscardFetchBlock(TBlockHeader* block, int filled) {
  if (!blob_fields_.empty())
    for (int i = 0; i < filled; ++i) ReleaseBlobs(blocks_.ItemAt(block, i)->Record());
  // Passing 0 hands every item back, which releases the block.
  blocks_.ReturnUnusedItems(block, 0);
}

// ---------------------------------------------------------------------------------------------
// The display list

void TMemRecords::LinkBefore(TItemHeader* item, TItemHeader* before) {
  item->Next = before;
  // With before null, the item goes after last_; first_ or last_ is updated whenever the item
  // lands at an end.
  item->Prev = before != nullptr ? before->Prev : last_;
  if (item->Prev != nullptr)
    item->Prev->Next = item;
  else
    first_ = item;
  if (before != nullptr)
    before->Prev = item;
  else
    last_ = item;
}

void TMemRecords::Unlink(TItemHeader* item) {
  if (item->Prev != nullptr)
    item->Prev->Next = item->Next;
  else
    first_ = item->Next;
  if (item->Next != nullptr)
    item->Next->Prev = item->Prev;
  else
    last_ = item->Prev;
  item->Prev = item->Next = nullptr;
}

void TMemRecords::SwapWithNext(TItemHeader* a) {
  TItemHeader* b = a->Next;
  TItemHeader* before = a->Prev;
  TItemHeader* after = b->Next;
  if (before != nullptr)
    before->Next = b;
  else
    first_ = b;
  b->Prev = before;
  b->Next = a;
  a->Prev = b;
  a->Next = after;
  if (after != nullptr)
    after->Prev = a;
  else
    last_ = a;
  // Each position keeps its number, but index_ still holds the old pointers, so it is marked
  // stale.
  std::swap(a->Order, b->Order);
  index_valid_ = false;
}

void TMemRecords::MoveIntoPlace(TItemHeader* item) {
  // The record moves by adjacent swaps, first leftward while its predecessor compares greater,
  // then rightward. Equal keys stop it, so ties keep their order. For example, 1,3,5 with the 5
  // changed to 2 swaps left once, giving 1,2,3.
  while (item->Prev != nullptr && CompareRecords(item->Prev->Record(), item->Record()) > 0)
    SwapWithNext(item->Prev);
  while (item->Next != nullptr && CompareRecords(item->Record(), item->Next->Record()) > 0)
    SwapWithNext(item);
}

void TMemRecords::EnsureIndex() const {
  if (index_valid_) return;
  index_.clear();
  index_.reserve(static_cast<std::size_t>(record_count_));
  std::int32_t order = 0;
  // Numbers the rows 1..n along the display list, so index_[n-1] is the row with Order n.
  for (TItemHeader* item = first_; item != nullptr; item = item->Next) {
    item->Order = ++order;
    index_.push_back(item);
  }
  index_valid_ = true;
}

// ---------------------------------------------------------------------------------------------
// Navigation

void TMemRecords::First() {
  current_ = first_;
  bof_ = true;
  eof_ = first_ == nullptr;
  past_end_ = false;
}

void TMemRecords::Last() {
  current_ = last_;
  eof_ = true;
  bof_ = last_ == nullptr;
  past_end_ = false;
}

bool TMemRecords::Next() {
  // Without a current row, Next acts as First and succeeds only on a non-empty list.
  if (current_ == nullptr) {
    TMemRecords::First();
    return current_ != nullptr;
  }
  if (current_->Next == nullptr) {
    // The last row stays current; past_end_ makes a following insert append rather than go before
    // that row.
    eof_ = past_end_ = true;
    return false;
  }
  current_ = current_->Next;
  bof_ = eof_ = past_end_ = false;
  return true;
}

bool TMemRecords::Prior() {
  // Cleared even when Prior fails, so a following insert goes before the current row again.
  past_end_ = false;
  if (current_ == nullptr || current_->Prev == nullptr) {
    bof_ = true;
    return false;
  }
  current_ = current_->Prev;
  bof_ = eof_ = false;
  return true;
}

int TMemRecords::RecNo() const {
  if (current_ == nullptr) return 0;
  EnsureIndex();
  return current_->Order;
}

bool TMemRecords::SetRecNo(int rec_no) {
  // A number out of range returns false and leaves the cursor where it is.
  if (rec_no < 1 || rec_no > record_count_) return false;
  EnsureIndex();
  GotoBookmark(index_[static_cast<std::size_t>(rec_no - 1)]);
  return true;
}

void TMemRecords::GotoBookmark(TItemHeader* item) {
  // An item whose guard does not read kGuardInUse is refused.
  if (item == nullptr || item->Guard != kGuardInUse)
    throw Exception("Assertion failure: bookmark does not name a record");
  current_ = item;
  bof_ = eof_ = past_end_ = false;
}

// ---------------------------------------------------------------------------------------------
// Editing

TRecordBuffer TMemRecords::NewRecordBuffer() const {
  TRecordBuffer buffer;
  if (prepared_) {
    buffer.bytes_ = blank_record_;  // a dataset inserting row after row comes here for each
  } else {
    // Without a prepared layout, the record is built from layout_ as it stands, and the null bytes
    // are set field by field.
    buffer.bytes_.assign(static_cast<std::size_t>(layout_.RecordSize + layout_.CalcRecordSize), 0);
    for (const auto& field : fields_) SetNull(buffer.bytes_.data(), *field, true);
  }
  Adopt(buffer);
  return buffer;
}

bool TMemRecords::ResetRecordBuffer(TRecordBuffer& buffer) const {
  if (!OwnsRecordBuffer(buffer)) return false;
  // The old blob references are released before the blank bytes, with their null blob pointers,
  // overwrite them.
  ReleaseBlobs(buffer.bytes_.data());
  std::memcpy(buffer.bytes_.data(), blank_record_.data(), blank_record_.size());
  return true;
}

TRecordBuffer TMemRecords::CopyRecord(const TItemHeader* item) const {
  TRecordBuffer buffer;
  const std::uint8_t* record = item->Record();
  // The copy includes the calculated area and takes its own blob references, so it and the stored
  // record release independently.
  buffer.bytes_.assign(record, record + layout_.RecordSize + layout_.CalcRecordSize);
  Adopt(buffer);
  AddRefBlobs(buffer.bytes_.data());
  return buffer;
}

void TMemRecords::InsertRecord(const TRecordBuffer& values, bool append) {
  CheckActive();
  CheckOwnBuffer(values);
  // The callback runs before anything is allocated or linked, so if it throws the buffer is
  // unchanged.
  if (BeforeAppend) BeforeAppend(values.Data(), nullptr);
  TItemHeader* item = blocks_.AllocItem(values.Data());  // the same size: checked above
  AddRefBlobs(item->Record());
  // For example, with the cursor on row 3 of 5 and no append, the new row becomes row 3 and the
  // old row 3 becomes row 4.
  const bool at_end = append || current_ == nullptr || past_end_;
  LinkBefore(item, at_end ? nullptr : current_);
  ++record_count_;
  index_valid_ = false;
  current_ = item;
  bof_ = eof_ = past_end_ = false;
  // An unsorted list is left as it is; only a sorted one is kept in order.
  if (!sort_columns_.empty() && sorted_) MoveIntoPlace(item);
}

void TMemRecords::UpdateRecord(const TRecordBuffer& values) {
  CheckActive();
  if (current_ == nullptr) throw Exception("Assertion failure: no current record to update");
  CheckOwnBuffer(values);
  if (BeforeUpdate) BeforeUpdate(values.Data(), current_->Record());
  AddRefBlobs(values.Data());  // the record's new references, taken before the old ones go
  ReleaseBlobs(current_->Record());
  // Copies Size() bytes, which CheckOwnBuffer made equal to the stored record's size.
  std::memcpy(current_->Record(), values.Data(), values.Size());
  if (!sort_columns_.empty() && sorted_) MoveIntoPlace(current_);
}

void TMemRecords::DeleteRecord() {
  CheckActive();
  if (current_ == nullptr) throw Exception("Assertion failure: no current record to delete");
  if (BeforeDelete) BeforeDelete(current_->Record(), nullptr);
  TItemHeader* item = current_;
  // The next row becomes current, or the previous one when the last row is deleted. When the only
  // row goes, current_ is null and both Bof and Eof are set.
  current_ = item->Next != nullptr ? item->Next : item->Prev;
  Unlink(item);
  FreeRecordItem(item);
  --record_count_;
  index_valid_ = false;
  bof_ = eof_ = current_ == nullptr;
  past_end_ = false;
}

void TMemRecords::DropRowsBefore(TItemHeader* item) {
  // Stops at `item`, or at the end of the list, so a null `item` frees every row. The cursor moves
  // forward past the freed rows.
  while (first_ != nullptr && first_ != item) {
    TItemHeader* passed = first_;
    if (current_ == passed) current_ = passed->Next;
    Unlink(passed);
    FreeRecordItem(passed);
    --record_count_;
  }
  // Order values are now stale; the next RecNo or SetRecNo renumbers from the first row left.
  index_valid_ = false;
}

// ---------------------------------------------------------------------------------------------
// Sort columns

void TMemRecords::SetIndexFieldNames(std::string_view text) {
  TSortColumns columns;
  // Before Prepare the names cannot be resolved, so only the text is kept and Open parses it. A
  // parse error throws before any member changes.
  if (prepared_)
    columns = ParseIndexFieldNames(
        text, [this](std::string_view n) { return FindField(n); }, DefaultSortType);
  index_field_names_ = std::string(text);
  sort_columns_ = std::move(columns);
  // An empty list counts as sorted. A non-empty one is marked unsorted and is sorted at once when
  // the buffer is active.
  sorted_ = sort_columns_.empty();
  if (active_ && !sort_columns_.empty()) Sort();
}

}  // namespace zel
