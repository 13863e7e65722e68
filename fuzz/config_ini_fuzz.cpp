// Feeds arbitrary bytes to the settings loader: reading must never crash, whatever the file holds,
// and every text value must respect the profile value limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/admin_settings.h"
#include "config/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const zel::AdminSettings settings = zel::ParseAdminSettings(bytes);
  for (const std::string* text : {&settings.LocalServidor, &settings.Email1, &settings.Contato1,
                                  &settings.EnviaEmail, &settings.TabelaEstoque})
    if (text->size() > zel::kMaxIniValueLength) std::abort();
  const zel::IniFile ini{std::string(bytes)};
  if (auto value = ini.Find("GERAL", "SSL"); value && value->size() > zel::kMaxIniValueLength)
    std::abort();
  return 0;
}
