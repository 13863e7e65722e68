/*
 * Implements the setters of a connection's option set: each compares the new value with the stored
 * one and, only when it differs, calls the owning connection's OptionChanging before the write and
 * OptionChanged after it, so the owner can refuse by raising before anything changes. Assignment
 * copies value by value through these same setters, so options that belong to a connection pass
 * every copied value through the owner's checks. The numeric type is stored as two flags and read
 * back as one value.
 */
#include "dataaccess/connection_options.h"

#include "dataaccess/custom_connection.h"

namespace zel {

// Equal values return false without calling the owner, e.g. SetCompress(false) on the default
// compress_ calls nothing; if OptionChanging raises, the field keeps its old value and
// OptionChanged is not called.
template <typename T>
bool TMyConnectionOptions::Change(TMyOption option, T& field, const T& value) {
  if (field == value) return false;
  if (owner_ != nullptr) owner_->OptionChanging(option);
  field = value;
  if (owner_ != nullptr) owner_->OptionChanged(option);
  return true;
}

// The setters run in this order, so when the owner refuses one of them (an open connection), the
// values before it are already copied and the ones after it are not.
TMyConnectionOptions& TMyConnectionOptions::operator=(const TMyConnectionOptions& s) {
  if (this == &s) return *this;
  SetDirect(s.direct_);
  SetCompress(s.compress_);
  SetProtocol(s.protocol_);
  SetUseUnicode(s.use_unicode_);
  SetCharset(s.charset_);
  SetEmbedded(s.embedded_);
  SetOptimizedBigInt(s.optimized_big_int_);
  // Copied through the derived value, so one SetNumericType sets both flags together.
  SetNumericType(s.NumericType());
  SetDisconnectedMode(s.disconnected_mode_);
  SetLocalFailover(s.local_failover_);
  SetDefaultSortType(s.default_sort_type_);
  SetKeepDesignConnected(s.keep_design_connected_);
  return *this;
}

TDbNumericType TMyConnectionOptions::NumericType() const {
  // FMTBCD is tested first, so it wins if both flags were ever set.
  if (enable_fmtbcd_) return ntFmtBCD;
  if (enable_bcd_) return ntBCD;
  return ntFloat;
}

void TMyConnectionOptions::SetDirect(bool v) { Change(TMyOption::Direct, direct_, v); }
void TMyConnectionOptions::SetCompress(bool v) { Change(TMyOption::Compress, compress_, v); }
void TMyConnectionOptions::SetProtocol(TMyProtocol v) { Change(TMyOption::Protocol, protocol_, v); }
void TMyConnectionOptions::SetUseUnicode(bool v) { Change(TMyOption::UseUnicode, use_unicode_, v); }
void TMyConnectionOptions::SetCharset(const std::string& v) {
  Change(TMyOption::Charset, charset_, v);
}
void TMyConnectionOptions::SetEmbedded(bool v) { Change(TMyOption::Embedded, embedded_, v); }
void TMyConnectionOptions::SetOptimizedBigInt(bool v) {
  Change(TMyOption::OptimizedBigInt, optimized_big_int_, v);
}
// Not routed through Change because the value lives in two flags, e.g. ntBCD to ntFmtBCD clears
// enable_bcd_ and sets enable_fmtbcd_, and ntFloat clears both.
void TMyConnectionOptions::SetNumericType(TDbNumericType v) {
  if (v == NumericType()) return;
  if (owner_ != nullptr) owner_->OptionChanging(TMyOption::NumericType);
  enable_bcd_ = v == ntBCD;
  enable_fmtbcd_ = v == ntFmtBCD;
  if (owner_ != nullptr) owner_->OptionChanged(TMyOption::NumericType);
}
void TMyConnectionOptions::SetDisconnectedMode(bool v) {
  Change(TMyOption::DisconnectedMode, disconnected_mode_, v);
}
void TMyConnectionOptions::SetLocalFailover(bool v) {
  Change(TMyOption::LocalFailover, local_failover_, v);
}
void TMyConnectionOptions::SetDefaultSortType(TSortType v) {
  Change(TMyOption::DefaultSortType, default_sort_type_, v);
}
void TMyConnectionOptions::SetKeepDesignConnected(bool v) {
  Change(TMyOption::KeepDesignConnected, keep_design_connected_, v);
}

}  // namespace zel
