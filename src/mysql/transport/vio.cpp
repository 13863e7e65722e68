/*
 * Holds the shared read and write paths of every transport, plus the variant that forwards to an
 * application's handler. A small read drains the read-ahead, refills it with one raw transfer and
 * drains it again. A large read loops raw transfers straight into the caller's buffer. Writes loop
 * through `WriteRetried`, and a gathered write copies the head and the start of the body into one
 * joined buffer. The handler variant overrides `Read` and `Write` to call the handler directly, so
 * it skips the read-ahead and the retries.
 */
#include "mysql/transport/vio.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace zel {

void TMySqlVio::PauseAfterZeroTransfer() const {
  if (zero_transfer_pause_ms_ > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(zero_transfer_pause_ms_));
}

void TMySqlVio::Connect() {
  read_ahead_count_ = 0;
  read_ahead_pos_ = 0;
  read_ahead_.resize(kReadAheadSize);
}

size_t TMySqlVio::ServeReadAhead(uint8_t*& buffer, size_t& count) {
  const size_t n = std::min(read_ahead_count_ - read_ahead_pos_, count);
  if (n == 0) return 0;
  std::memcpy(buffer, read_ahead_.data() + read_ahead_pos_, n);
  buffer += n;
  count -= n;
  read_ahead_pos_ += n;
  // Resetting both indices to 0 once drained makes `BufferedCount()` 0, which `FillReadAhead`
  // checks, and lets the next fill start at the front of the buffer.
  if (read_ahead_pos_ >= read_ahead_count_) read_ahead_pos_ = read_ahead_count_ = 0;
  return n;
}

bool TMySqlVio::FillReadAhead() {
  ZEL_CHECK_CONTRACT(BufferedCount() == 0 && !read_ahead_.empty());
  const size_t got = ReadRaw(read_ahead_.data(), read_ahead_.size());
  if (got == 0) {
    PauseAfterZeroTransfer();
    return false;
  }
  read_ahead_count_ = got;
  read_ahead_pos_ = 0;
  return true;
}

size_t TMySqlVio::Read(uint8_t* buffer, size_t count) {
  size_t result = 0;
  // Bytes already read ahead go out first so the stream keeps its order; a request they cover in
  // full returns here.
  if (read_ahead_pos_ < read_ahead_count_) result += ServeReadAhead(buffer, count);
  if (count == 0) return result;
  // A small remainder costs one raw transfer of up to 16384 bytes into the read-ahead. What that
  // transfer cannot cover is read by the loop below, straight into the caller's buffer.
  if (count < kReadAheadThreshold && !read_ahead_.empty()) {
    // A failed fill ends the read with what was served so far, which is a short count as the
    // contract allows.
    if (!FillReadAhead()) return result;
    result += ServeReadAhead(buffer, count);
  }
  // Each zero transfer ends the read at once, after the pause; reads are not retried as writes
  // are.
  while (count > 0) {
    size_t got = ReadRaw(buffer, count);
    if (got == 0) {
      PauseAfterZeroTransfer();
      break;
    }
    buffer += got;
    count -= got;
    result += got;
  }
  return result;
}

size_t TMySqlVio::Write(const uint8_t* buffer, size_t count) {
  return WriteRetried(count, [&](size_t sent) { return WriteRaw(buffer + sent, count - sent); });
}

size_t TMySqlVio::WriteGathered(const uint8_t* head, size_t head_count, const uint8_t* body,
                                size_t body_count) {
  // With a head of 100 and a body of 20000 bytes, 8092 body bytes are joined and the last 11908 go
  // from where they lie. A head of 8192 bytes or more joins no body.
  const size_t joined_body =
      std::min(body_count, std::max(kJoinedWriteSize, head_count) - head_count);
  joined_.resize(head_count + joined_body);
  if (head_count > 0) std::memcpy(joined_.data(), head, head_count);
  if (joined_body > 0) std::memcpy(joined_.data() + head_count, body, joined_body);
  size_t sent = Write(joined_.data(), joined_.size());
  // The rest of the body is sent only when the joined part went out in full, so no gap opens in
  // the stream.
  if (sent == joined_.size() && joined_body < body_count)
    sent += Write(body + joined_body, body_count - joined_body);
  return sent;
}

TMySqlVioHandler::TMySqlVioHandler(std::string host, std::string key_file, std::string cert_file,
                                   std::string ca_file, TMyIOHandler* handler, int port)
    : host_(std::move(host)),
      key_file_(std::move(key_file)),
      cert_file_(std::move(cert_file)),
      ca_file_(std::move(ca_file)),
      handler_(handler),
      port_(port) {
  // The base `Connect` still sizes the read-ahead, but the overridden `Read` never uses it.
  reads_ahead_ = false;  // every read goes to the handler
  if (handler_ == nullptr) throw std::invalid_argument("TMySqlVioHandler needs an I/O handler");
}

TMySqlVioHandler::~TMySqlVioHandler() {
  try {
    Close();
  } catch (...) {
  }
}

int TMySqlVioHandler::GetTimeout() const {
  // Before a connect, the timeout is kept here and handed to the handler once `Connect` has a
  // handle.
  return handle_ != 0 ? handler_->GetTimeout(handle_) : timeout_;
}

void TMySqlVioHandler::SetTimeout(int seconds) {
  if (handle_ != 0)
    handler_->SetTimeout(handle_, seconds);
  else
    timeout_ = seconds;
}

size_t TMySqlVioHandler::ReadRaw(uint8_t*, size_t) { throw std::logic_error("Not implemented"); }
size_t TMySqlVioHandler::WriteRaw(const uint8_t*, size_t) {
  throw std::logic_error("Not implemented");
}

void TMySqlVioHandler::Connect() {
  TMySqlVio::Connect();
  if (handle_ != 0) throw std::logic_error("TMySqlVioHandler is already connected");
  handle_ = handler_->Connect(host_, port_, ca_file_, cert_file_, key_file_);
  if (timeout_ > 0) handler_->SetTimeout(handle_, timeout_);
}

void TMySqlVioHandler::Close() {
  if (handle_ == 0) return;
  // The handle is cleared before `Disconnect`, so a handler that throws still leaves the transport
  // closed and a second `Close` does nothing.
  intptr_t handle = handle_;
  handle_ = 0;
  handler_->Disconnect(handle);
}

size_t TMySqlVioHandler::Read(uint8_t* buffer, size_t count) {
  // On a closed transport both calls return 0, which the caller sees as a short transfer.
  return handle_ == 0 ? 0 : handler_->Read(handle_, buffer, count);
}

size_t TMySqlVioHandler::Write(const uint8_t* buffer, size_t count) {
  return handle_ == 0 ? 0 : handler_->Write(handle_, buffer, count);
}

void TMySqlVioHandler::StartTLS() { handler_->StartTLS(handle_); }

}  // namespace zel
