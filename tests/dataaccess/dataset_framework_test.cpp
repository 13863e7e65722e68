// The dataset framework over a record buffer without a server: states, fields, navigation,
// editing with events, and the controls counter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataaccess/dataset.h"
#include "datacore/db_error.h"

namespace zel {
namespace {

std::unique_ptr<TFieldDesc> Desc(std::string name, int type, int length = 0) {
  auto d = std::make_unique<TFieldDesc>();
  d->Name = name;
  d->ActualName = name;
  d->DataType = type;
  d->Length = length;
  return d;
}

// A dataset over an in-memory table: Codigo integer, Nome varchar(10), Data date, Valor float,
// Obs memo. `Rejects` makes the buffer's before-append/update callback raise (a failing server).
class MemTable : public TMemDataSet {
 public:
  MemTable() : TMemDataSet("tbTeste") {}
  ~MemTable() override { Close(); }

  bool Rejects = false;
  std::vector<std::string> Sent;
  int Rows = 3;

 protected:
  void InternalOpen() override {
    records_ = std::make_unique<TMemRecords>();
    records_->EnableEmptyStrings = true;
    records_->AddField(Desc("Codigo", dtInteger));
    records_->AddField(Desc("Nome", dtString, 10));
    records_->AddField(Desc("Data", dtDate));
    records_->AddField(Desc("Valor", dtFloat));
    records_->AddField(Desc("Obs", dtMemo));
    records_->Open();
    for (int i = 1; i <= Rows; ++i) {
      TRecordBuffer b = records_->NewRecordBuffer();
      records_->SetValue(b.Data(), records_->FieldByName("Codigo"), std::int64_t{i});
      records_->SetValue(b.Data(), records_->FieldByName("Nome"),
                         std::string("n") + std::to_string(i));
      records_->InsertRecord(b, true);
    }
    records_->First();
    records_->BeforeAppend = [this](const std::uint8_t*, const std::uint8_t*) { Check("insert"); };
    records_->BeforeUpdate = [this](const std::uint8_t*, const std::uint8_t*) { Check("update"); };
    records_->BeforeDelete = [this](const std::uint8_t*, const std::uint8_t*) { Check("delete"); };
    SetRecords(records_.get());
    ApplyIndexFieldNames();
    records_->First();
    BuildFieldDefs(false);
  }
  void InternalClose() override { records_.reset(); }

 private:
  void Check(const char* what) {
    if (Rejects) throw EDbError(1062, "Duplicate entry");
    Sent.push_back(what);
  }
  std::unique_ptr<TMemRecords> records_;
};

TEST(DataSetFramework, StatesNavigationAndNullReads) {
  MemTable t;
  EXPECT_EQ(t.State(), dsInactive);
  EXPECT_EQ(t.RecordCount(), 0);
  t.Open();
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(t.FieldCount(), 5);
  EXPECT_EQ(t.FieldByName("nome").Size(), 10);
  EXPECT_EQ(t.RecNo(), 1);
  EXPECT_FALSE(t.Eof());
  t.Next();
  t.Next();
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 3);
  EXPECT_FALSE(t.Eof());
  t.Next();  // on the last row: Eof, and the row stays current
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 3);
  t.Prior();
  EXPECT_EQ(t.RecNo(), 2);
  t.Last();
  EXPECT_EQ(t.RecNo(), 3);
  t.First();
  EXPECT_TRUE(t.Bof());

  // Nulls read as 0, the empty text, date zero.
  EXPECT_TRUE(t.FieldByName("Data").IsNull());
  EXPECT_EQ(t.FieldByName("Data").AsDateTime(), 0.0);
  EXPECT_EQ(t.FieldByName("Valor").AsFloat(), 0.0);
  EXPECT_EQ(t.FieldByName("Valor").AsInteger(), 0);
  EXPECT_EQ(t.FieldByName("Obs").AsString(), "");

  try {
    t.FieldByName("Nome").SetAsString("x");
    FAIL() << "a write in browse state must raise";
  } catch (const EDbError& e) {
    EXPECT_STREQ(e.what(), "tbTeste: Dataset not in edit or insert mode");
  }
  EXPECT_THROW(t.FieldByName("nada"), EDbError);
  t.Close();
  EXPECT_EQ(t.RecordCount(), 0);
}

// Numbers, day counts and texts are written and read straight from the record for the columns
// that hold them; each typed call must keep what the value path does: the conversions between a
// number and a day count, the cut to the column's size, an empty text that stays non-null, and
// the state and read-only checks.
TEST(DataSetFramework, TypedFieldCallsKeepTheValueRules) {
  MemTable t;
  t.Open();
  TField& valor = t.FieldByName("Valor");
  TField& data = t.FieldByName("Data");
  TField& nome = t.FieldByName("Nome");
  EXPECT_THROW(valor.SetAsFloat(1), EDbError);  // browse state
  EXPECT_THROW(data.SetAsDateTime(1), EDbError);
  t.Edit();
  valor.SetAsDateTime(45435.5);  // a day count into a float column: the number
  data.SetAsFloat(45436.25);     // a number into a date column: the day count
  nome.SetAsString("passa de dez bytes");
  EXPECT_TRUE(t.Modified());
  EXPECT_EQ(valor.AsFloat(), 45435.5);
  EXPECT_EQ(valor.Value(), TVariant(45435.5));
  EXPECT_EQ(data.AsDateTime(), 45436.25);
  EXPECT_EQ(data.Value(), TVariant(TDateValue{45436.25}));
  EXPECT_EQ(nome.AsString(), "passa de d");
  EXPECT_EQ(nome.Value(), TVariant("passa de d"));
  nome.SetAsString("");
  EXPECT_FALSE(nome.IsNull());
  EXPECT_EQ(nome.AsString(), "");
  t.Post();
  EXPECT_EQ(t.FieldByName("Valor").AsFloat(), 45435.5);  // the posted row
  EXPECT_EQ(t.FieldByName("Nome").AsString(), "");

  valor.ReadOnly = true;
  t.Edit();
  EXPECT_THROW(valor.SetAsFloat(2), EDbError);
  EXPECT_EQ(valor.AsFloat(), 45435.5);
  t.Cancel();
}

TEST(DataSetFramework, EmptyDatasetIsEofAtOpen) {
  MemTable t;
  t.Rows = 0;
  t.Open();
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_TRUE(t.Eof());
  EXPECT_TRUE(t.Bof());
  EXPECT_TRUE(t.FieldByName("Codigo").IsNull());
}

TEST(DataSetFramework, AppendEditPostCancelDeleteWithEvents) {
  MemTable t;
  std::vector<std::string> events;
  auto log = [&](const char* name) {
    return [&events, name](TDataSet&) { events.push_back(name); };
  };
  t.BeforeInsert = log("BeforeInsert");
  t.AfterInsert = log("AfterInsert");
  t.BeforePost = log("BeforePost");
  t.AfterPost = log("AfterPost");
  t.BeforeEdit = log("BeforeEdit");
  t.AfterEdit = log("AfterEdit");
  t.BeforeCancel = log("BeforeCancel");
  t.AfterCancel = log("AfterCancel");
  t.BeforeDelete = log("BeforeDelete");
  t.AfterDelete = log("AfterDelete");
  t.Open();

  t.Append();
  EXPECT_EQ(t.State(), dsInsert);
  EXPECT_TRUE(t.FieldByName("Codigo").IsNull());
  t.FieldByName("Codigo").SetAsInteger(10);
  t.FieldByName("Nome").SetAsString("um nome longo demais");  // cut to the size 10
  t.FieldByName("Data").SetAsDateTime(46000);
  t.FieldByName("Valor").SetAsFloat(2.5);
  t.FieldByName("Obs").SetAsString("memo");
  t.Post();
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(t.RecordCount(), 4);
  EXPECT_EQ(t.FieldByName("Nome").AsString(), "um nome lo");
  EXPECT_EQ(t.FieldByName("Data").AsDateTime(), 46000.0);
  EXPECT_EQ(t.FieldByName("Obs").AsString(), "memo");
  t.Last();
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 10);

  t.Edit();
  t.FieldByName("Valor").SetAsFloat(7);
  EXPECT_EQ(t.FieldByName("Valor").OldValue(), TVariant{2.5});
  t.Cancel();
  EXPECT_EQ(t.FieldByName("Valor").AsFloat(), 2.5);

  t.Delete();
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(t.Sent, (std::vector<std::string>{"insert", "delete"}));
  EXPECT_EQ(events,
            (std::vector<std::string>{"BeforeInsert", "AfterInsert", "BeforePost", "AfterPost",
                                      "BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel",
                                      "BeforeDelete", "AfterDelete"}));
}

TEST(DataSetFramework, FailedPostKeepsStateAndEditBuffer) {
  MemTable t;
  t.Open();
  t.Edit();
  t.FieldByName("Nome").SetAsString("novo");
  t.Rejects = true;
  EXPECT_THROW(t.Post(), EDbError);
  EXPECT_EQ(t.State(), dsEdit);
  EXPECT_EQ(t.FieldByName("Nome").AsString(), "novo");
  t.Rejects = false;
  t.Post();
  EXPECT_EQ(t.FieldByName("Nome").AsString(), "novo");

  t.Insert();
  t.FieldByName("Codigo").SetAsInteger(99);
  t.Rejects = true;
  EXPECT_THROW(t.Post(), EDbError);
  EXPECT_EQ(t.State(), dsInsert);
  EXPECT_EQ(t.RecordCount(), 3);
  t.Cancel();
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(t.RecordCount(), 3);
}

TEST(DataSetFramework, RowsInsertedOneAfterAnotherStartBlankAndKeepTheirOwnValues) {
  // Each insert after a posted one reuses that one's buffer: it must start with every field null
  // again, and the rows already stored keep their values and memos.
  MemTable t;
  t.Rows = 0;
  t.Open();
  for (int round = 0; round < 2; ++round) {  // the second after closing and opening again
    for (int code = 1; code <= 3; ++code) {
      t.Append();
      for (const char* name : {"Codigo", "Nome", "Data", "Valor", "Obs"})
        EXPECT_TRUE(t.FieldByName(name).IsNull()) << name << " of row " << code;
      t.FieldByName("Codigo").SetAsInteger(code);
      if (code != 2) t.FieldByName("Obs").SetAsString("memo " + std::to_string(code));
      if (code == 1) t.FieldByName("Nome").SetAsString("um");
      t.Post();
    }
    // A rejected insert keeps its values; the one after it starts blank.
    t.Insert();
    t.FieldByName("Codigo").SetAsInteger(99);
    t.Rejects = true;
    EXPECT_THROW(t.Post(), EDbError);
    EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 99);
    t.Rejects = false;
    t.Cancel();
    t.Insert();
    EXPECT_TRUE(t.FieldByName("Codigo").IsNull());
    t.Cancel();

    ASSERT_EQ(t.RecordCount(), 3);
    t.First();
    for (int code = 1; code <= 3; ++code, t.Next()) {
      EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), code);
      EXPECT_EQ(t.FieldByName("Obs").AsString(), code == 2 ? "" : "memo " + std::to_string(code));
      EXPECT_EQ(t.FieldByName("Nome").IsNull(), code != 1);
    }
    t.Close();
    t.Open();
  }
}

TEST(DataSetFramework, PersistentFieldsBindByNameWithTypeCheck) {
  {
    MemTable t;
    auto& nome = t.AddField<TStringField>("NOME", 4);
    auto& codigo = t.AddField<TIntegerField>("codigo");
    t.Open();
    EXPECT_EQ(t.FieldCount(), 2);
    EXPECT_EQ(nome.Size(), 10);  // the column's size wins
    EXPECT_EQ(codigo.AsInteger(), 1);
    EXPECT_EQ(nome.AsString(), "n1");
  }
  {
    MemTable t;
    t.AddField<TIntegerField>("Nome").Name = "tbTesteNome";
    try {
      t.Open();
      FAIL() << "binding an integer field to a text column must raise";
    } catch (const EDbError& e) {
      EXPECT_STREQ(
          e.what(),
          "tbTesteNome: Type mismatch for field 'Nome', expecting: Integer actual: String");
    }
    EXPECT_FALSE(t.Active());
  }
}

TEST(DataSetFramework, DisableControlsNestsAndSuppressesNotifications) {
  int notices = 0;  // outlives the table, whose closing still notifies its link
  MemTable t;
  t.AddDataLink([&](TDataSet&, TDataEvent) { ++notices; });
  t.Open();
  notices = 0;
  t.DisableControls();
  t.DisableControls();
  t.Next();
  t.Next();
  EXPECT_EQ(notices, 0);
  t.EnableControls();
  EXPECT_TRUE(t.ControlsDisabled());
  EXPECT_EQ(notices, 0);
  t.EnableControls();
  EXPECT_FALSE(t.ControlsDisabled());
  EXPECT_EQ(notices, 1);  // one change notice for everything missed
  t.Prior();
  EXPECT_EQ(notices, 2);
}

TEST(DataSetFramework, LocateAndLocalSort) {
  MemTable t;
  t.SetIndexFieldNames("Codigo DESC");
  t.Open();
  t.First();
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 3);
  EXPECT_TRUE(t.Locate("Nome", {std::string("n2")}));
  EXPECT_EQ(t.FieldByName("Codigo").AsInteger(), 2);
  EXPECT_FALSE(t.Locate("Nome", {std::string("zz")}));
}

}  // namespace
}  // namespace zel
