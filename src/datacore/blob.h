// TBlob: the value of a blob, memo or wide-memo field, held outside the record. It is a chain of
// byte pieces written at offsets, reference-counted (each record that holds it owns one reference)
// and with an optional rollback copy for an edit that may be cancelled.
//
// Wide memos hold UTF-16 bytes; the blob itself does not interpret its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

class TBlob {
 public:
  static TBlob* Create() { return new TBlob; }
  void AddRef() { ++refs_; }
  void Release();  // deletes the blob with its last reference
  int RefCount() const { return refs_; }

  std::size_t Size() const { return size_; }
  // Writes bytes at an offset, growing the value (a gap is filled with zeros).
  void Write(std::size_t offset, std::string_view bytes);
  // Reads up to `count` bytes from `offset`.
  std::string Read(std::size_t offset, std::size_t count) const;
  std::string AsString() const { return Read(0, size_); }
  void Assign(std::string_view bytes);
  void Clear();

  bool Modified() const { return modified_; }
  void ClearModified() { modified_ = false; }

  // Keeps a copy of the current value so `Cancel` can bring it back.
  void EnableRollback();
  void Commit();  // drops the rollback copy
  void Cancel();  // restores the rollback copy
  bool HasRollback() const { return rollback_ != nullptr; }

 private:
  TBlob() = default;
  ~TBlob() = default;

  static constexpr std::size_t kPieceSize = 64 * 1024;
  std::vector<std::string> pieces_;  // each at most kPieceSize bytes; all but the last full
  std::size_t size_ = 0;
  int refs_ = 1;
  bool modified_ = false;
  std::unique_ptr<std::string> rollback_;
};

}  // namespace zel
