#include "config/settings_file.h"

#include <cerrno>
#include <string>

#include "platform/ansi_text.h"
#include "platform/whole_file.h"

namespace zel {

bool ReadSettingsFile(const std::string& path, std::string& bytes, int& error) {
  error = ReadWholeFile(path, kMaxSettingsFileSize, bytes);
  return error == 0;
}

std::string SettingsFileFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return Ansi("o arquivo não existe");
    case EACCES:
    case EPERM: return Ansi("sem permissão de leitura");
    case EISDIR:
    case EINVAL: return Ansi("não é um arquivo comum");
    default: return Ansi("erro ") + std::to_string(error) + Ansi(" do sistema ao ler");
  }
}

}  // namespace zel
