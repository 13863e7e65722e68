// Wiping a secret (a password, a buffer that held one) from memory once it is no longer needed, in
// a way the compiler does not drop as a dead store. The text is left empty. Never fails.
#pragma once

#include <cstddef>
#include <string>

namespace zel {

void WipeBytes(void* bytes, std::size_t size);
// Overwrites the whole capacity of `text` (what an earlier, longer value left there too), then
// empties it.
void WipeText(std::string& text);

}  // namespace zel
