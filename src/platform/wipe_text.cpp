#include "platform/wipe_text.h"

#include <openssl/crypto.h>

namespace zel {

void WipeBytes(void* bytes, std::size_t size) {
  if (bytes != nullptr && size != 0) OPENSSL_cleanse(bytes, size);
}

void WipeText(std::string& text) {
  // The bytes past the size up to the capacity may still hold a longer value of before.
  text.resize(text.capacity());
  WipeBytes(text.data(), text.size());
  text.clear();
}

}  // namespace zel
