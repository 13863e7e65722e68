#include "config/settings_file.h"

#include "platform/whole_file.h"

namespace zel {

bool ReadSettingsFile(const std::string& path, std::string& bytes, int& error) {
  error = ReadWholeFile(path, kMaxSettingsFileSize, bytes);
  return error == 0;
}

}  // namespace zel
