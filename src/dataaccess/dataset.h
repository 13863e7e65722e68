// TDataSet: the dataset framework the query and table datasets derive from, bound to a record
// buffer (datacore/mem_records.h) that the derived class supplies while open.
//
// It owns the states (inactive, browse, edit, insert), the field definitions and field objects
// (persistent ones added before opening and bound by name at open; default ones made from the
// definitions and destroyed at close), navigation over the buffer, the editing calls with their
// before and after events, and the data-aware notifications that `DisableControls` suppresses (a
// nesting counter; `EnableControls` at zero sends one change notice).
//
// Editing: `Insert`/`Append` start a new, all-null edit buffer; `Edit` copies the current row;
// `Post` hands the edit buffer to the record buffer, whose callbacks (set by the derived class)
// send the change to the server; any exception leaves the dataset in its edit or insert state with
// the buffer intact. `Cancel` drops the edit buffer. Errors are EDbError prefixed with the dataset
// name: "Dataset not in edit or insert mode", "Cannot perform this operation on a closed dataset",
// "Cannot modify a read-only dataset", "Field 'x' not found", "Type mismatch for field ...".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/dataset_fields.h"
#include "datacore/component.h"
#include "datacore/mem_records.h"

namespace zel {

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// What bound controls are told.
enum TDataEvent { deDataSetChange, deRecordChange, deDataSetScroll, deFieldChange, deUpdateState };

class TDataSet : public TComponent {
 public:
  using TNotifyEvent = std::function<void(TDataSet&)>;
  using TDataLink = std::function<void(TDataSet&, TDataEvent)>;

  explicit TDataSet(std::string name = {});
  ~TDataSet() override;

  // --- Opening
  TDataSetState State() const { return state_; }
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  // --- Fields
  TFieldDefs& FieldDefs() { return field_defs_; }
  const TFieldDefs& FieldDefs() const { return field_defs_; }
  // Adds a persistent field (only while closed); the dataset owns it.
  template <typename TKind, typename... Args>
  TKind& AddField(Args&&... args) {
    auto field = std::make_unique<TKind>(std::forward<Args>(args)...);
    TKind& ref = *field;
    AddPersistentField(std::move(field));
    return ref;
  }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField& Field(int index) const { return *fields_.at(static_cast<size_t>(index)); }
  TField* FindField(std::string_view field_name) const;
  TField& FieldByName(std::string_view field_name) const;
  bool HasPersistentFields() const { return !persistent_.empty(); }

  // --- Navigation
  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const;
  bool Bof() const;
  bool IsEmpty() const { return RecordCount() == 0; }
  virtual int RecordCount() const;
  int RecNo() const;
  void SetRecNo(int rec_no);

  // --- Editing
  void Insert();
  void Append();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  // Posts a modified edit, cancels an unmodified one; nothing in browse state.
  void CheckBrowseMode();
  bool Modified() const { return modified_; }
  virtual bool CanModify() const { return true; }

  // --- Data-aware controls
  void DisableControls() {
    ++disable_count_;
    notifies_ = true;
  }
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ > 0; }
  void AddDataLink(TDataLink link) {
    links_.push_back(std::move(link));
    notifies_ = true;
  }

  // --- Events
  TNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
      BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
      AfterDelete, BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh, OnNewRecord;

  // --- Record access for fields and the updater
  // The record fields read (edit buffer, current row, or nullptr when there is none).
  const std::uint8_t* ActiveRecord() const {
    if (edit_ != nullptr) return edit_->Data();
    return records_ != nullptr ? records_->CurrentRecord() : nullptr;
  }
  // The record of the row before the current edit (nullptr when inserting or browsing nothing).
  const std::uint8_t* OldRecord() const;
  TMemRecords* Records() const { return records_; }
  TVariant GetFieldValue(const TField& field) const;
  void SetFieldValue(TField& field, const TVariant& value);
  // The same for a field that holds a double (TMemRecords::HoldsDouble), without a TVariant: a
  // number or a day count; no row reads 0. Inline: the stock closing moves several per row.
  double GetFieldDouble(const TField& field) const {
    const std::uint8_t* record = ActiveRecord();
    return record != nullptr ? TMemRecords::GetDouble(record, *field.desc_) : 0.0;
  }
  void SetFieldDouble(TField& field, double value) {
    TMemRecords::SetDouble(FieldWriteRecord(field), *field.desc_, value);
    FieldChanged();
  }
  // The same for a single-byte string field (TMemRecords::HoldsText): no row reads empty.
  std::string_view GetFieldText(const TField& field) const {
    const std::uint8_t* record = ActiveRecord();
    return record != nullptr ? records_->GetText(record, *field.desc_) : std::string_view();
  }
  void SetFieldText(TField& field, std::string_view text) {
    records_->SetText(FieldWriteRecord(field), *field.desc_, text);
    FieldChanged();
  }

  [[noreturn]] void RaiseError(const std::string& message) const;

 protected:
  // Opens the buffer (sets it with `SetRecords`) and fills the field definitions.
  virtual void InternalOpen() = 0;
  // Closes the cursor and the buffer.
  virtual void InternalClose() = 0;
  // Called after the fields are bound at open (auto-increment marks, table info).
  virtual void AfterFieldsBound() {}
  // Moves the buffer to its last row, reading every remaining row first.
  virtual void InternalLast();
  // Reads more rows when the cursor is at the end of what was read; true when it read any.
  virtual bool FetchMore() { return false; }
  // The edit buffer of an insert was posted successfully.
  virtual void InternalAfterPost() {}
  // Runs before Edit copies the current row (a dataset may re-read the row first).
  virtual void InternalBeforeEdit() {}

  void SetRecords(TMemRecords* records) { records_ = records; }
  std::uint8_t* EditRecord() { return edit_ != nullptr ? edit_->Data() : nullptr; }
  void SetState(TDataSetState state);
  void CheckActive() const;
  // Tells the data links; a dataset without any (one a routine writes to) returns at once.
  [[gnu::always_inline]] void DataEvent(TDataEvent event) {
    if (!notifies_) return;
    NotifyDataLinks(event);
  }
  void NotifyDataLinks(TDataEvent event);
  void Fire(const TNotifyEvent& event) {
    if (event) event(*this);
  }
  // Binds persistent fields and creates default fields from the field definitions.
  void BindFields();
  void UnbindFields();
  // Ends an edit without running anything (after the dataset's own refresh).
  void DropEditBuffer();
  const std::vector<TField*>& FieldList() const { return fields_; }
  // Points a field at a buffer descriptor (after the buffer described its columns again).
  static void SetFieldDesc(TField& field, const TFieldDesc* desc) { field.Bind(desc); }

 private:
  void AddPersistentField(std::unique_ptr<TField> field);
  // The edit buffer a field value goes to, after the state and read-only checks.
  std::uint8_t* FieldWriteRecord(const TField& field) {
    if ((state_ != dsEdit && state_ != dsInsert) || field.ReadOnly) RaiseCannotWrite(field);
    return edit_->Data();
  }
  // A field of the edit buffer was written.
  void FieldChanged() {
    modified_ = true;
    DataEvent(deFieldChange);
  }
  // Why `field` cannot be written now (kept out of the writes' way).
  [[noreturn, gnu::cold, gnu::noinline]] void RaiseCannotWrite(const TField& field) const;
  void BeginInsert(bool append);

  TDataSetState state_ = dsInactive;
  TMemRecords* records_ = nullptr;
  TFieldDefs field_defs_;
  std::vector<std::unique_ptr<TField>> persistent_;
  std::vector<std::unique_ptr<TField>> default_fields_;
  std::vector<TField*> fields_;
  // The buffer being edited or inserted (nullptr when browsing): one of the two below.
  TRecordBuffer* edit_ = nullptr;
  // An insert's buffer, kept blank again after its row is posted: the next insert writes into it
  // as it is (a routine inserting row after row would otherwise make one, or move it, per row).
  std::optional<TRecordBuffer> insert_buffer_;
  std::optional<TRecordBuffer> edit_buffer_;  // an edit's copy of its row
  bool append_ = false;
  bool modified_ = false;
  int disable_count_ = 0;
  // A data link exists or the controls are disabled: only then has DataEvent anything to do (it
  // runs several times for each row a routine writes).
  bool notifies_ = false;
  bool pending_change_ = false;
  std::vector<TDataLink> links_;
};

// TMemDataSet: the framework bound to a record buffer's own services: local sorting, search.
class TMemDataSet : public TDataSet {
 public:
  using TDataSet::TDataSet;

  void SetIndexFieldNames(std::string_view names);
  const std::string& IndexFieldNames() const { return index_field_names_; }
  bool Locate(std::string_view key_fields, const std::vector<TVariant>& values,
              TLocateOptions options = {});
  std::optional<std::vector<TVariant>> Lookup(std::string_view key_fields,
                                              const std::vector<TVariant>& values,
                                              std::string_view result_fields);

 protected:
  void ApplyIndexFieldNames();  // on open
  // Reads every row still on the server (before a local sort or search).
  void FetchRest();
  // Makes the field definitions from the buffer's descriptors (kept when the column names are the
  // same as before). Raises "Data type is not supported" for a column without a field type.
  void BuildFieldDefs(bool required_fields);

 private:
  std::string index_field_names_;
};

// The fast paths of TField (declared in dataset_fields.h), here where TDataSet is whole.
inline double TField::AsFloat() const {
  return HoldsDouble() ? dataset_->GetFieldDouble(*this) : ValueAsFloat();
}
inline double TField::AsDateTime() const {
  return HoldsDouble() ? dataset_->GetFieldDouble(*this) : ValueAsDateTime();
}
inline void TField::SetAsFloat(double value) {
  if (HoldsDouble())
    dataset_->SetFieldDouble(*this, value);
  else
    SetFloatValue(value);
}
inline void TField::SetAsDateTime(double days) {
  if (HoldsDouble())
    dataset_->SetFieldDouble(*this, days);
  else
    SetDateTimeValue(days);
}

}  // namespace zel
