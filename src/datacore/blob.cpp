/*
 * Stores a blob value as a chain of 64 KiB string pieces. Write first grows the chain with zero
 * bytes to cover the target range, then copies into the pieces that range touches, and Read walks
 * the same pieces back out. Assign and Cancel rebuild the value through Write, and the copy taken
 * by EnableRollback lives until Commit or Cancel.
 */
#include "datacore/blob.h"

#include <algorithm>

namespace zel {

void TBlob::Release() {
  if (--refs_ == 0) delete this;
}

void TBlob::Write(std::size_t offset, std::string_view bytes) {
  const std::size_t end = offset + bytes.size();
  // Growth fills the last piece before opening a new one, so every piece but the last stays full
  // and offset 65546 is found in piece 1 at position 10.
  while (size_ < end) {
    if (pieces_.empty() || pieces_.back().size() == kPieceSize) pieces_.emplace_back();
    std::string& last = pieces_.back();
    const std::size_t grow = std::min(kPieceSize - last.size(), end - size_);
    last.append(grow, '\0');
    size_ += grow;
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const std::size_t at = offset + written;
    std::string& piece = pieces_[at / kPieceSize];
    const std::size_t in_piece = at % kPieceSize;
    const std::size_t n = std::min(bytes.size() - written, piece.size() - in_piece);
    piece.replace(in_piece, n, bytes.substr(written, n));
    written += n;
  }
  modified_ = true;
}

std::string TBlob::Read(std::size_t offset, std::size_t count) const {
  std::string out;
  // An offset at or past the end gives an empty string, and count is clipped to the bytes that
  // remain.
  if (offset >= size_) return out;
  count = std::min(count, size_ - offset);
  out.reserve(count);
  while (out.size() < count) {
    const std::size_t at = offset + out.size();
    const std::string& piece = pieces_[at / kPieceSize];
    const std::size_t in_piece = at % kPieceSize;
    out.append(piece, in_piece, std::min(count - out.size(), piece.size() - in_piece));
  }
  return out;
}

void TBlob::Assign(std::string_view bytes) {
  pieces_.clear();
  size_ = 0;
  Write(0, bytes);
}

void TBlob::Clear() {
  pieces_.clear();
  size_ = 0;
  modified_ = true;
}

void TBlob::EnableRollback() {
  if (!rollback_) rollback_ = std::make_unique<std::string>(AsString());
}

void TBlob::Commit() { rollback_.reset(); }

void TBlob::Cancel() {
  if (!rollback_) return;
  // Moving the copy out leaves the blob with no rollback afterwards; modified_ is reset because
  // Write, called by Assign, set it.
  std::unique_ptr<std::string> saved = std::move(rollback_);
  Assign(*saved);
  modified_ = false;
}

}  // namespace zel
