/*
 * Carves record items out of malloc'd blocks: a block header padded to the item alignment,
 * followed by ItemCount items of one stride. NewBlock builds a block and links it at the head of
 * the block list. AllocFetchBlock hands out a whole block already in use, while AllocItem draws
 * from a free list that threads the free items of every block and refills it with a new block when
 * it is empty. FreeItem and ReturnUnusedItems put items back, and a block whose UsedItems reaches
 * zero is unlinked and freed. The guard byte is checked whenever an item moves between in use and
 * free.
 */
#include "datacore/record_blocks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/contract_check.h"
#include "platform/exceptions.h"

namespace zel {
namespace {

constexpr std::size_t kItemAlign = alignof(TItemHeader);

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
// The header is padded to a multiple of the item alignment so that item 0 starts aligned; for
// example, a 20-byte header with 8-byte alignment would take 24 bytes.
constexpr std::size_t kBlockHeaderBytes =
    (sizeof(TBlockHeader) + kItemAlign - 1) / kItemAlign * kItemAlign;

[[noreturn]] void GuardFault(const TItemHeader* item, std::uint8_t expected) {
  char text[128];
  std::snprintf(text, sizeof text,
                "Assertion failure: record item guard byte is 0x%02X, expected 0x%02X", item->Guard,
                expected);
  throw Exception(text);
}

}  // namespace

TBlockManager::~TBlockManager() { FreeAll(); }

void TBlockManager::SetRecordBytes(std::size_t bytes) {
  // Existing blocks were laid out with the old stride, so ItemAt would index them wrongly after a
  // change.
  if (first_block_ != nullptr)
    throw Exception("Assertion failure: record size changed while in use");
  record_bytes_ = bytes;
  // Items stay aligned for their headers; the record keeps its own (even) size inside the stride.
  item_stride_ = RoundUp(sizeof(TItemHeader) + bytes, kItemAlign);
}

TItemHeader* TBlockManager::ItemAt(TBlockHeader* block, int index) const {
  ZEL_CHECK_CONTRACT(index >= 0 && index < block->ItemCount);
  // Item i lies i strides after the padded header, so the block and stride alone locate it without
  // any per-item table.
  auto* base = reinterpret_cast<std::uint8_t*>(block) + kBlockHeaderBytes;
  return reinterpret_cast<TItemHeader*>(base + static_cast<std::size_t>(index) * item_stride_);
}

TBlockHeader* TBlockManager::NewBlock(int count, std::uint8_t guard) {
  // For example, a refill block of 10 items takes the padded header plus 10 strides.
  const std::size_t bytes = kBlockHeaderBytes + static_cast<std::size_t>(count) * item_stride_;
  void* memory = std::malloc(bytes);
  if (memory == nullptr) throw std::bad_alloc();
  auto* block = new (memory) TBlockHeader;
  block->ItemCount = count;
  for (int i = 0; i < count; ++i) {
    auto* item = new (ItemAt(block, i)) TItemHeader;
    item->Block = block;
    item->Guard = guard;
    // A free item's record is cleared when AllocItem hands it out.
    if (guard != kGuardFree) std::memset(item->Record(), 0, record_bytes_);
  }
  // The new block goes to the head of the doubly linked block list.
  block->Next = first_block_;
  if (first_block_ != nullptr) first_block_->Prev = block;
  first_block_ = block;
  ++block_count_;
  return block;
}

// Only the block list is updated here: any of its items still on the free list must be unlinked by
// the caller first.
void TBlockManager::ReleaseBlock(TBlockHeader* block) {
  if (block->Prev != nullptr)
    block->Prev->Next = block->Next;
  else
    first_block_ = block->Next;
  if (block->Next != nullptr) block->Next->Prev = block->Prev;
  --block_count_;
  std::free(block);
}

void TBlockManager::PushFree(TItemHeader* item) {
  item->Prev = nullptr;
  item->Next = free_head_;
  if (free_head_ != nullptr) free_head_->Prev = item;
  free_head_ = item;
  ++free_count_;
}

void TBlockManager::UnlinkFree(TItemHeader* item) {
  if (item->Prev != nullptr)
    item->Prev->Next = item->Next;
  else
    free_head_ = item->Next;
  if (item->Next != nullptr) item->Next->Prev = item->Prev;
  item->Prev = item->Next = nullptr;
  --free_count_;
}

TBlockHeader* TBlockManager::AllocFetchBlock(int count) {
  if (count <= 0) throw Exception("Assertion failure: empty fetch block");
  TBlockHeader* block = NewBlock(count, kGuardInUse);
  block->UsedItems = count;
  return block;
}

void TBlockManager::ReturnUnusedItems(TBlockHeader* block, int first_unused) {
  // A fetch that filled no row releases the whole block; its items were never pushed on the free
  // list, so nothing has to be unlinked.
  if (first_unused <= 0) {
    ReleaseBlock(block);
    return;
  }
  // For example, a block of 10 with 7 rows filled pushes items 7 to 9 and leaves UsedItems at 7.
  for (int i = first_unused; i < block->ItemCount; ++i) {
    TItemHeader* item = ItemAt(block, i);
    if (item->Guard != kGuardInUse) GuardFault(item, kGuardInUse);
    item->Guard = kGuardFree;
    --block->UsedItems;
    PushFree(item);
  }
}

TItemHeader* TBlockManager::AllocItem(const std::uint8_t* contents) {
  if (free_head_ == nullptr) {
    TBlockHeader* block = NewBlock(kFreeListRefill, kGuardFree);
    // Pushing in reverse leaves item 0 at the head, so a fresh block is handed out in address
    // order.
    for (int i = kFreeListRefill - 1; i >= 0; --i) PushFree(ItemAt(block, i));
  }
  TItemHeader* item = free_head_;
  if (item->Guard != kGuardFree) GuardFault(item, kGuardFree);
  UnlinkFree(item);
  item->Guard = kGuardInUse;
  // These header fields still hold whatever the item's previous user left in them.
  item->Rollback = nullptr;
  item->Status = isUnmodified;
  item->UpdateResult = 0;
  item->Order = 0;
  item->FilterResult = 0;
  if (contents != nullptr)
    std::memcpy(item->Record(), contents, record_bytes_);
  else
    std::memset(item->Record(), 0, record_bytes_);
  ++item->Block->UsedItems;
  return item;
}

void TBlockManager::FreeItem(TItemHeader* item) {
  if (item->Guard != kGuardInUse) GuardFault(item, kGuardInUse);
  TBlockHeader* block = item->Block;
  item->Guard = kGuardFree;
  // Every other item of the block is free and on the free list at this point, while this item was
  // never pushed, so only the others are unlinked before the memory goes.
  if (--block->UsedItems == 0) {
    for (int i = 0; i < block->ItemCount; ++i) {
      TItemHeader* other = ItemAt(block, i);
      if (other != item) UnlinkFree(other);
    }
    ReleaseBlock(block);
    return;
  }
  PushFree(item);
}

void TBlockManager::FreeAll() {
  // Guards and UsedItems are not consulted: every item handed out earlier becomes invalid at once.
  while (first_block_ != nullptr) {
    TBlockHeader* next = first_block_->Next;
    std::free(first_block_);
    first_block_ = next;
  }
  block_count_ = 0;
  free_head_ = nullptr;
  free_count_ = 0;
}

}  // namespace zel
