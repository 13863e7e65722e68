/*
 * Manages a dataset's life over a record buffer that a derived class supplies: opening binds field
 * objects to the buffer's columns, and closing unbinds them. Navigation, editing and field reads
 * and writes all go through the same buffer. Editing works on a separate copy or insert buffer,
 * which `Post` hands to the buffer and `Cancel` throws away. Every state change or move runs the
 * user's before and after events and notifies the data links, unless controls are disabled.
 * `TMemDataSet` adds local sorting, search and field definitions built from the buffer's column
 * descriptors, reading every remaining row first.
 */
#include "dataaccess/dataset.h"

#include <algorithm>

#include "datacore/db_error.h"
#include "platform/ascii_case.h"

namespace zel {

TDataSet::TDataSet(std::string name) : TComponent(std::move(name)) {}

TDataSet::~TDataSet() = default;  // derived classes close before their buffer goes

// The error carries code 0 and the dataset's name as its component. The const_cast lets const
// checks such as `CheckActive` still record the failing dataset.
void TDataSet::RaiseError(const std::string& message) const {
  EDbError error(0, message, Name);
  error.FailedComponent = const_cast<TDataSet*>(this);
  throw error;
}

void TDataSet::CheckActive() const {
  if (state_ == dsInactive) RaiseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::SetState(TDataSetState state) {
  // Setting the same state twice sends no deUpdateState, so repeated `SetState(dsBrowse)` calls
  // are silent.
  if (state_ == state) return;
  state_ = state;
  DataEvent(deUpdateState);
}

void TDataSet::NotifyDataLinks(TDataEvent event) {
  // While controls are disabled, every event collapses into one pending flag, and `EnableControls`
  // later sends a single deDataSetChange in their place.
  if (disable_count_ > 0) {
    pending_change_ = true;
    return;
  }
  for (const TDataLink& link : links_) link(*this, event);
}

void TDataSet::EnableControls() {
  if (disable_count_ == 0) return;
  --disable_count_;
  // With nesting, two `DisableControls` and one `EnableControls` leave the count at 1 and keep
  // `notifies_` true. At zero it stays true only when links exist.
  notifies_ = disable_count_ > 0 || !links_.empty();
  if (disable_count_ == 0 && pending_change_) {
    pending_change_ = false;
    DataEvent(deDataSetChange);
  }
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void TDataSet::SetActive(bool active) {
  // Opening an open dataset or closing a closed one does nothing, and no events fire.
  if (active == Active()) return;
  if (active) {
    Fire(BeforeOpen);
    try {
      InternalOpen();
      BindFields();
      AfterFieldsBound();
    } catch (...) {
      UnbindFields();
      try {
        InternalClose();
      } catch (...) {
      }
      records_ = nullptr;
      throw;
    }
    // Assigned directly rather than through `SetState`, so opening sends only the one
    // deDataSetChange below and no deUpdateState.
    state_ = dsBrowse;
    DataEvent(deDataSetChange);
    Fire(AfterOpen);
    Fire(AfterScroll);
  } else {
    Fire(BeforeClose);
    // Closing drops any edit or insert without posting it and without firing the cancel events.
    edit_ = nullptr;
    edit_buffer_.reset();
    insert_buffer_.reset();
    modified_ = false;
    UnbindFields();
    InternalClose();
    records_ = nullptr;
    state_ = dsInactive;
    DataEvent(deDataSetChange);
    Fire(AfterClose);
  }
}

void TDataSet::AddPersistentField(std::unique_ptr<TField> field) {
  // Fields can be added only while closed, when `fields_` holds just the persistent ones, so the
  // list is rebuilt from `persistent_` alone.
  if (Active()) RaiseError("Cannot perform this operation on an open dataset");
  field->dataset_ = this;
  persistent_.push_back(std::move(field));
  fields_.clear();
  for (auto& f : persistent_) fields_.push_back(f.get());
}

void TDataSet::BindFields() {
  fields_.clear();
  default_fields_.clear();
  // Default fields are made only when there are no persistent fields, and hidden definitions get
  // none.
  if (persistent_.empty()) {
    for (const TFieldDef& def : field_defs_.Items) {
      if (def.Hidden) continue;
      default_fields_.push_back(CreateDefaultField(def));
      fields_.push_back(default_fields_.back().get());
    }
  } else {
    for (auto& f : persistent_) fields_.push_back(f.get());
  }
  for (TField* field : fields_) {
    field->dataset_ = this;
    // Only data fields are matched against the definitions; other kinds just get the dataset
    // pointer.
    if (field->FieldKind != fkData) continue;
    const TFieldDef* def = field_defs_.Find(field->FieldName);
    if (def == nullptr) {
      const std::string message = "Field '" + field->FieldName + "' not found";
      field->Raise(message);
    }
    if (!FieldTypesCompatible(field->DataType(), def->DataType))
      field->Raise("Type mismatch for field '" + field->FieldName + "', expecting: " +
                   FieldTypeName(field->DataType()) + " actual: " + FieldTypeName(def->DataType));
    // String-typed fields take their size from the definition, overriding what the field was
    // created with.
    if (field->DataType() == TFieldType::ftString || field->DataType() == TFieldType::ftFixedChar ||
        field->DataType() == TFieldType::ftWideString)
      field->size_ = def->Size;
    field->field_no_ = def->FieldNo;
    // The field binds to the buffer's column of the same name, or to nullptr when no buffer is
    // set.
    field->Bind(records_ != nullptr ? records_->FindField(def->Name) : nullptr);
    // A definition can make a field read-only but never clears a ReadOnly the field already has.
    if (def->ReadOnly) field->ReadOnly = true;
  }
}

void TDataSet::UnbindFields() {
  for (auto& f : persistent_) {
    f->Bind(nullptr);
    f->field_no_ = 0;
  }
  default_fields_.clear();
  fields_.clear();
  // Persistent fields stay in the list while closed, so `FindField` and `FieldByName` still find
  // them.
  for (auto& f : persistent_) fields_.push_back(f.get());
}

TField* TDataSet::FindField(std::string_view field_name) const {
  // The search ignores ASCII case and goes in field order, so with duplicate names the first wins.
  for (TField* field : fields_)
    if (SameTextIgnoreCase(field->FieldName, field_name)) return field;
  return nullptr;
}

TField& TDataSet::FieldByName(std::string_view field_name) const {
  TField* field = FindField(field_name);
  if (field == nullptr) RaiseError("Field '" + std::string(field_name) + "' not found");
  return *field;
}

// ---------------------------------------------------------------------------------------------
// Navigation

void TDataSet::First() {
  CheckActive();
  // Each move first posts a modified edit or cancels an unmodified one, so the row being left is
  // never still in edit.
  CheckBrowseMode();
  Fire(BeforeScroll);
  records_->First();
  DataEvent(deDataSetScroll);
  Fire(AfterScroll);
}

void TDataSet::InternalLast() { records_->Last(); }

void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  Fire(BeforeScroll);
  InternalLast();
  DataEvent(deDataSetScroll);
  Fire(AfterScroll);
}

void TDataSet::Next() {
  CheckActive();
  CheckBrowseMode();
  Fire(BeforeScroll);
  // With rows still on the server, read the next block before stepping past the last row read.
  if (records_->Current() == records_->LastItem() && !records_->EndOfData()) FetchMore();
  records_->Next();
  DataEvent(deDataSetScroll);
  Fire(AfterScroll);
}

void TDataSet::Prior() {
  CheckActive();
  CheckBrowseMode();
  Fire(BeforeScroll);
  records_->Prior();
  DataEvent(deDataSetScroll);
  Fire(AfterScroll);
}

// A closed dataset reports both Eof and Bof as true, so a `while (!Eof())` loop over it does not
// run.
bool TDataSet::Eof() const { return records_ == nullptr || records_->Eof(); }
bool TDataSet::Bof() const { return records_ == nullptr || records_->Bof(); }

int TDataSet::RecordCount() const { return records_ != nullptr ? records_->RecordCount() : 0; }

int TDataSet::RecNo() const {
  if (records_ == nullptr) return 0;
  // An insert has no position yet, so RecNo reads 0 until it is posted.
  return state_ == dsInsert ? 0 : records_->RecNo();
}

void TDataSet::SetRecNo(int rec_no) {
  CheckActive();
  CheckBrowseMode();
  Fire(BeforeScroll);
  records_->SetRecNo(rec_no);
  DataEvent(deDataSetScroll);
  Fire(AfterScroll);
}

// ---------------------------------------------------------------------------------------------
// Record access

const std::uint8_t* TDataSet::OldRecord() const {
  // Edits go to a copy, so the buffer's current row still holds the values from before the edit.
  if (state_ != dsEdit || records_ == nullptr) return nullptr;
  return records_->CurrentRecord();
}

TVariant TDataSet::GetFieldValue(const TField& field) const {
  const std::uint8_t* record = ActiveRecord();
  // An unbound field, or no row at all, reads as an empty variant rather than raising.
  if (record == nullptr || field.desc_ == nullptr) return {};
  return records_->GetValue(record, *field.desc_);
}

void TDataSet::RaiseCannotWrite(const TField& field) const {
  if (state_ != dsEdit && state_ != dsInsert) RaiseError("Dataset not in edit or insert mode");
  field.Raise("Field '" + field.FieldName + "' cannot be modified");
}

void TDataSet::SetFieldValue(TField& field, const TVariant& value) {
  // `FieldWriteRecord` raises before the write when the dataset is not editing or the field is
  // read-only, so `modified_` is set only after a real write.
  records_->SetValue(FieldWriteRecord(field), *field.desc_, value);
  FieldChanged();
}

// ---------------------------------------------------------------------------------------------
// Editing

void TDataSet::BeginInsert(bool append) {
  CheckActive();
  // A pending edit is posted or cancelled before the new buffer is taken.
  CheckBrowseMode();
  if (!CanModify()) RaiseError("Cannot modify a read-only dataset");
  Fire(BeforeInsert);
  Fire(BeforeScroll);
  // The buffer was made blank when its insert was posted: only that it still fits is checked.
  if (!insert_buffer_ || !records_->OwnsRecordBuffer(*insert_buffer_))
    insert_buffer_.emplace(records_->NewRecordBuffer());
  // `edit_` points into `insert_buffer_`, which `DropEditBuffer` and `Post` test by address.
  edit_ = &*insert_buffer_;
  append_ = append;
  modified_ = false;
  SetState(dsInsert);
  Fire(OnNewRecord);
  DataEvent(deDataSetChange);
  Fire(AfterInsert);
  Fire(AfterScroll);
}

void TDataSet::Insert() { BeginInsert(false); }
void TDataSet::Append() { BeginInsert(true); }

void TDataSet::Edit() {
  CheckActive();
  // Calling Edit while already editing or inserting changes nothing and fires no events.
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (!CanModify()) RaiseError("Cannot modify a read-only dataset");
  // On an empty dataset, Edit starts an insert instead of raising.
  if (records_->Current() == nullptr) {
    Insert();
    return;
  }
  Fire(BeforeEdit);
  InternalBeforeEdit();
  // The row is copied, so field writes leave the stored row untouched until `Post`.
  edit_ = &edit_buffer_.emplace(records_->CopyRecord(records_->Current()));
  modified_ = false;
  SetState(dsEdit);
  DataEvent(deRecordChange);
  Fire(AfterEdit);
}

void TDataSet::Post() {
  CheckActive();
  if (state_ != dsEdit && state_ != dsInsert) RaiseError("Dataset not in edit or insert mode");
  Fire(BeforePost);
  const bool inserted = state_ == dsInsert;
  // If `InsertRecord` or `UpdateRecord` raises, `edit_`, the state and the buffer stay as they
  // were, so the caller can correct the values and post again.
  if (inserted)
    records_->InsertRecord(*edit_, append_);
  else
    records_->UpdateRecord(*edit_);
  // The stored row took its own blob references; the insert's buffer gives its own up now, not
  // later, and is blank for the next insert.
  if (inserted && !records_->ResetRecordBuffer(*edit_)) insert_buffer_.reset();
  // An edit's copy is freed after each post, while the insert buffer is kept for reuse.
  if (!inserted) edit_buffer_.reset();
  edit_ = nullptr;
  modified_ = false;
  SetState(dsBrowse);
  InternalAfterPost();
  DataEvent(deDataSetChange);
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  // Cancel in browse state does nothing, not even its events.
  if (state_ != dsEdit && state_ != dsInsert) return;
  Fire(BeforeCancel);
  DropEditBuffer();
  DataEvent(deDataSetChange);
  Fire(AfterCancel);
}

void TDataSet::DropEditBuffer() {
  // An insert's buffer holds what was written into it: the next insert makes a blank one.
  if (insert_buffer_ && edit_ == &*insert_buffer_) insert_buffer_.reset();
  edit_buffer_.reset();
  edit_ = nullptr;
  modified_ = false;
  SetState(dsBrowse);
}

void TDataSet::Delete() {
  CheckActive();
  // Deleting during an insert just cancels it; nothing is removed from the buffer.
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  // The empty check comes before the read-only check, so an empty read-only dataset reports that
  // it is empty.
  if (records_->Current() == nullptr)
    RaiseError("Cannot perform this operation on an empty dataset");
  if (!CanModify()) RaiseError("Cannot modify a read-only dataset");
  CheckBrowseMode();
  Fire(BeforeDelete);
  Fire(BeforeScroll);
  records_->DeleteRecord();
  DataEvent(deDataSetChange);
  Fire(AfterDelete);
  Fire(AfterScroll);
}

void TDataSet::CheckBrowseMode() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  // `modified_` is set only by field writes, so an Edit with no writes ends by Cancel, firing the
  // cancel events rather than the post events.
  if (modified_)
    Post();
  else
    Cancel();
}

// ---------------------------------------------------------------------------------------------
// TMemDataSet

void TMemDataSet::SetIndexFieldNames(std::string_view names) {
  // The names are kept while closed and applied at open by `ApplyIndexFieldNames`.
  index_field_names_ = std::string(names);
  if (Active()) {
    CheckBrowseMode();
    FetchRest();  // a local sort needs every row
    Records()->SetIndexFieldNames(names);
    DataEvent(deDataSetChange);
  }
}

void TMemDataSet::BuildFieldDefs(bool required_fields) {
  std::vector<TFieldDef> defs;
  for (const auto& desc : Records()->Fields()) {
    // Only top-level data columns become definitions; child columns of a structured column are
    // skipped.
    if (desc->FieldDescKind != fdkData || desc->ParentField != nullptr) continue;
    TFieldDef def;
    def.Name = desc->Name;
    def.InternalDataType = desc->DataType;
    // Data types outside the dtUnknown..dtWideMemo range map to ftUnknown and raise just below.
    def.DataType = desc->DataType >= dtUnknown && desc->DataType <= dtWideMemo
                       ? FieldTypeOfDataType(desc->DataType)
                       : TFieldType::ftUnknown;
    if (def.DataType == TFieldType::ftUnknown) RaiseError("Data type is not supported");
    using enum TFieldType;
    switch (def.DataType) {
      case ftString:
      case ftWideString:
      case ftGuid:
      // A string column of length 0 gets size 1, so a bound string field never has size 0.
      case ftFixedChar: def.Size = std::max(desc->Length, 1); break;
      case ftBytes:
      case ftVarBytes: def.Size = desc->Length; break;
      case ftSmallint:
      case ftInteger:
      case ftFloat:
      case ftLargeint: def.Precision = desc->Length; break;
      // For BCD types, Precision holds the column length and Size holds the scale.
      case ftBCD:
      case ftFMTBcd:
        def.Precision = desc->Length;
        def.Size = desc->Scale;
        break;
      default: break;
    }
    def.Required = required_fields && desc->Required;
    def.ReadOnly = desc->ReadOnly;
    def.Hidden = desc->Hidden;
    def.FixedChar = desc->Fixed;
    // Numbers count only the columns kept, so with one skipped child column the definitions are
    // still numbered 1, 2, 3 with no gap.
    def.FieldNo = static_cast<int>(defs.size()) + 1;
    defs.push_back(std::move(def));
  }
  TFieldDefs& current = FieldDefs();
  // The existing definitions are kept when they are marked Updated and have the same names in the
  // same order, even if a type or size differs.
  bool same_names = current.Updated && current.Items.size() == defs.size();
  for (size_t i = 0; same_names && i < defs.size(); ++i)
    same_names = current.Items[i].Name == defs[i].Name;
  if (same_names) return;
  current.Items = std::move(defs);
  current.Updated = true;
}

void TMemDataSet::ApplyIndexFieldNames() {
  if (index_field_names_.empty()) return;
  FetchRest();
  Records()->SetIndexFieldNames(index_field_names_);
}

void TMemDataSet::FetchRest() {
  // Loops until `FetchMore` reports no rows; the base `FetchMore` returns false, so the loop body
  // never runs for it.
  while (FetchMore()) {
  }
}

bool TMemDataSet::Locate(std::string_view key_fields, const std::vector<TVariant>& values,
                         TLocateOptions options) {
  CheckActive();
  CheckBrowseMode();
  FetchRest();  // the row may not have been read yet
  // BeforeScroll fires even when nothing is found. The scroll notice and AfterScroll fire only on
  // a match.
  Fire(BeforeScroll);
  const bool found = Records()->Locate(key_fields, values, options);
  if (found) {
    DataEvent(deDataSetScroll);
    Fire(AfterScroll);
  }
  return found;
}

std::optional<std::vector<TVariant>> TMemDataSet::Lookup(std::string_view key_fields,
                                                         const std::vector<TVariant>& values,
                                                         std::string_view result_fields) {
  // Unlike `Locate`, a lookup neither ends a pending edit nor moves the cursor, and it fires no
  // scroll events.
  CheckActive();
  FetchRest();
  return Records()->Lookup(key_fields, values, result_fields);
}

}  // namespace zel
