// Record comparison and the local sort of the buffer's display list.
#include <cmath>
#include <cstring>
#include <vector>

#include "datacore/fmt_bcd.h"
#include "datacore/locale_collation.h"
#include "datacore/mem_records.h"
#include "datacore/record_bytes.h"
#include "datacore/three_way_compare.h"

namespace zel {
namespace {

using record_bytes::Load;

std::int64_t LoadFieldInteger(const std::uint8_t* p, const TFieldDesc& field) {
  // Width is the field's size; signedness follows its data type.
  return record_bytes::LoadInteger(p, field.Size, record_bytes::IsUnsignedType(field.DataType));
}

// Scales to four decimal places and rounds: 1.23456 becomes 12346, so currency values differing
// below 1/10000 compare equal.
std::int64_t AtFourPlaces(double value) { return std::llround(value * 10000.0); }

// A chain of items detached from the list while it is being sorted.
struct Chain {
  // Count is kept by Push and Append so Sort can skip chains of fewer than two items without
  // walking them.
  TItemHeader* Head = nullptr;
  TItemHeader* Tail = nullptr;
  std::size_t Count = 0;

  void Push(TItemHeader* item) {
    // Next is cleared because the item still carries its link from the list it was cut from; Prev
    // becomes the old tail.
    item->Next = nullptr;
    item->Prev = Tail;
    if (Tail != nullptr)
      Tail->Next = item;
    else
      Head = item;
    Tail = item;
    ++Count;
  }
  void Append(const Chain& other) {
    if (other.Head == nullptr) return;
    if (Tail != nullptr)
      Tail->Next = other.Head;
    else
      Head = other.Head;
    // The other chain's items now belong to this one; its Head and Tail still point into them, so
    // it must not be pushed to again.
    other.Head->Prev = Tail;
    Tail = other.Tail;
    Count += other.Count;
  }
  // The middle item, found by a second pointer that advances every other step.
  TItemHeader* Middle() const {
    // slow moves on every second step: with four items it ends on the third, with three on the
    // second, with none on nullptr.
    TItemHeader* slow = Head;
    bool advance = false;
    for (TItemHeader* fast = Head; fast != nullptr; fast = fast->Next) {
      if (advance) slow = slow->Next;
      advance = !advance;
    }
    return slow;
  }
};

}  // namespace

int TMemRecords::CompareField(const std::uint8_t* a, const std::uint8_t* b, const TFieldDesc& field,
                              TSortType sort_type) const {
  const bool null_a = GetNull(a, field), null_b = GetNull(b, field);
  // Nulls sort first and equal each other.
  if (null_a || null_b) return null_a == null_b ? 0 : null_a ? -1 : 1;
  const std::uint8_t* pa = FieldData(a, field);
  const std::uint8_t* pb = FieldData(b, field);
  if (record_bytes::IsIntegerType(field.DataType))
    return Compare3(LoadFieldInteger(pa, field), LoadFieldInteger(pb, field));
  switch (field.DataType) {
    case dtBoolean:
      // Any nonzero value counts as true, so stored values -1 and 1 compare equal.
      return Compare3(LoadFieldInteger(pa, field) != 0, LoadFieldInteger(pb, field) != 0);
    case dtFloat:
    case dtDate:
    case dtTime:
    case dtDateTime: return Compare3(Load<double>(pa), Load<double>(pb));
    case dtCurrency:
      return Compare3(AtFourPlaces(Load<double>(pa)), AtFourPlaces(Load<double>(pb)));
    // BCD is kept as an integer scaled by 10000, so the integers compare directly.
    case dtBCD: return Compare3(Load<std::int64_t>(pa), Load<std::int64_t>(pb));
    case dtFMTBCD: {
      TBcd x, y;
      std::memcpy(&x, pa, sizeof x);
      std::memcpy(&y, pb, sizeof y);
      return CompareBcd(x, y);
    }
    case dtWideString:
    case dtExtWideString:
    case dtWideMemo: {
      // Wide texts are read as copies through GetValue, which also applies the trimming settings.
      const TVariant va = GetValue(a, field), vb = GetValue(b, field);
      const auto& wa = va.Get<std::u16string>();
      const auto& wb = vb.Get<std::u16string>();
      if (sort_type == stBinary) return Compare3(wa.compare(wb), 0);
      return WideCompareLocale(wa, wb, sort_type == stCaseInsensitive);
    }
    case dtString:
    case dtExtString:
    case dtMemo:
    case dtGuid: {
      std::string scratch_a, scratch_b;
      const std::string_view ta = TextOf(a, field, scratch_a), tb = TextOf(b, field, scratch_b);
      if (sort_type == stBinary) return CompareBytes(ta, tb);
      return AnsiCompareLocale(ta, tb, sort_type == stCaseInsensitive);
    }
    // Remaining types (bytes, blobs) always compare byte-wise, whatever the sort type.
    default: {
      std::string scratch_a, scratch_b;
      return CompareBytes(TextOf(a, field, scratch_a), TextOf(b, field, scratch_b));
    }
  }
}

int TMemRecords::CompareRecords(const std::uint8_t* a, const std::uint8_t* b) const {
  for (const TSortColumn& column : sort_columns_) {
    // The first column that differs decides; later columns only break ties.
    int result = CompareField(a, b, *column.FieldDesc, column.SortType);
    if (result != 0) return column.DescendingOrder ? -result : result;
  }
  return 0;
}

void TMemRecords::Sort() {
  // Nothing to reorder, but the buffer still counts as sorted.
  if (sort_columns_.empty() || record_count_ < 2) {
    sorted_ = true;
    return;
  }
  // Quicksort over the list itself: items are relinked, never copied. Chains still to be sorted
  // wait on a stack (leftmost on top), so deep partitions cost heap, not call stack.
  struct Pending {
    Chain Items;
    bool Done;
  };
  Chain all;
  for (TItemHeader* item = first_; item != nullptr;) {
    // Next is read before Push, which clears it.
    TItemHeader* next = item->Next;
    all.Push(item);
    item = next;
  }
  std::vector<Pending> stack;
  stack.push_back({all, false});
  Chain sorted;
  bool first_partition = true;
  while (!stack.empty()) {
    // Popped by value, since later pushes may reallocate the stack.
    Pending pending = stack.back();
    stack.pop_back();
    // The equal chain is marked done, so runs of duplicate keys are never split again; all such
    // chains are appended in pop order to build the result.
    if (pending.Done || pending.Items.Count < 2) {
      sorted.Append(pending.Items);
      continue;
    }
    // The whole list is split around its first item, every part after that around its middle.
    TItemHeader* pivot = first_partition ? pending.Items.Head : pending.Items.Middle();
    first_partition = false;
    Chain less, equal, greater;
    for (TItemHeader* item = pending.Items.Head; item != nullptr;) {
      TItemHeader* next = item->Next;
      // The pivot is not compared with itself and lands in the equal chain in its own place; each
      // part keeps its items' earlier relative order, so equal records stay in their previous
      // order.
      const int c = item == pivot ? 0 : CompareRecords(item->Record(), pivot->Record());
      (c < 0 ? less : c > 0 ? greater : equal).Push(item);
      item = next;
    }
    // Pushed greater, equal, less, so less pops first and the result grows in ascending order.
    stack.push_back({greater, false});
    stack.push_back({equal, true});
    stack.push_back({less, false});
  }
  // The first item pushed to `sorted` has Prev nullptr and the last has Next nullptr, so the list
  // ends are well formed.
  first_ = sorted.Head;
  last_ = sorted.Tail;
  // Record numbers changed with the order, so the cache is marked stale before it is rebuilt.
  index_valid_ = false;
  EnsureIndex();  // record numbers follow the new order
  sorted_ = true;
}

}  // namespace zel
