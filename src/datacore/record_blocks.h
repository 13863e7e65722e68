// TBlockManager: the memory of the record buffer. Records live in blocks; a block is one allocation
// of a block header followed by its items, each an item header and a record (plus the calculated
// area, when there is one).
//
// Two ways to get items:
//  - a fetch takes a whole block of n items at once, all in use, and fills them in order; items it
//    did not fill go back with `ReturnUnusedItems` (a block that received no row is released);
//  - a single record takes the head of the free list formed by the free items of all blocks; when
//    that list is empty a fresh block of `kFreeListRefill` free items is added first.
// Taking an item checks that its guard byte is kGuardFree and sets it to kGuardInUse; freeing
// checks kGuardInUse, sets kGuardFree and returns the item to the free list, except that freeing
// the last used item of a block takes all of that block's items off the free list and releases the
// block. A wrong guard byte (double free, stray pointer) raises an internal error instead of
// corrupting the lists.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel {

struct TBlockHeader;

enum TItemStatus : std::uint8_t { isUnmodified = 0, isUpdated = 1, isAppended = 2, isDeleted = 3 };

// The header in front of every record. While an item is free, Prev/Next link it into the free list;
// while in use, they link it into the buffer's display list.
struct TItemHeader {
  TBlockHeader* Block = nullptr;
  TItemHeader* Prev = nullptr;
  TItemHeader* Next = nullptr;
  TItemHeader* Rollback = nullptr;  // copy kept by cached updates
  std::uint8_t Status = isUnmodified;
  std::uint8_t UpdateResult = 0;
  std::int32_t Order = 0;  // record number
  std::uint8_t Guard = 0;
  std::uint8_t FilterResult = 0;

  // The record follows the header directly.
  std::uint8_t* Record() { return reinterpret_cast<std::uint8_t*>(this + 1); }
  const std::uint8_t* Record() const { return reinterpret_cast<const std::uint8_t*>(this + 1); }
};

struct TBlockHeader {
  int ItemCount = 0;
  int UsedItems = 0;
  TBlockHeader* Prev = nullptr;
  TBlockHeader* Next = nullptr;
};

inline constexpr std::uint8_t kGuardInUse = 0xEE;
inline constexpr std::uint8_t kGuardFree = 0xDD;
inline constexpr int kFreeListRefill = 10;

class TBlockManager {
 public:
  TBlockManager() = default;
  ~TBlockManager();
  TBlockManager(const TBlockManager&) = delete;
  TBlockManager& operator=(const TBlockManager&) = delete;

  // Bytes after each item header (record and calculated area). Only while no block exists.
  void SetRecordBytes(std::size_t bytes);
  std::size_t RecordBytes() const { return record_bytes_; }

  // A block of `count` items, all in use (guard kGuardInUse), records zeroed.
  TBlockHeader* AllocFetchBlock(int count);
  // Gives the items of a fetch block from `first_unused` on to the free list; releases the block
  // when none of its items is in use.
  void ReturnUnusedItems(TBlockHeader* block, int first_unused);

  // One item from the free list (refilled 10 at a time), its record a copy of `contents`
  // (RecordBytes() bytes) or, without them, zeroed.
  TItemHeader* AllocItem(const std::uint8_t* contents = nullptr);
  // Returns an item; releases its block when it was the block's last used item.
  void FreeItem(TItemHeader* item);

  // Releases every block.
  void FreeAll();

  // The item at `index` (0 <= index < the block's ItemCount: a checked contract).
  TItemHeader* ItemAt(TBlockHeader* block, int index) const;

  int BlockCount() const { return block_count_; }
  int FreeItemCount() const { return free_count_; }

 private:
  TBlockHeader* NewBlock(int count, std::uint8_t guard);
  void ReleaseBlock(TBlockHeader* block);
  void PushFree(TItemHeader* item);
  void UnlinkFree(TItemHeader* item);

  std::size_t record_bytes_ = 0;
  std::size_t item_stride_ = sizeof(TItemHeader);
  TBlockHeader* first_block_ = nullptr;
  TItemHeader* free_head_ = nullptr;
  int block_count_ = 0;
  int free_count_ = 0;
};

}  // namespace zel
