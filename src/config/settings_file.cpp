/*
 * Reads settings files whole, detects UTF-16 text that the profile rules cannot read, and turns
 * read errors into Portuguese Windows-1252 explanations for the technician. On failure
 * ReadSettingsFile leaves an errno value that SettingsFileFailure turns into words. IsUtf16Text
 * and Utf16FileProblem are the check and the message for an unreadable encoding.
 */
#include "config/settings_file.h"

#include <cerrno>
#include <string>

#include "platform/ansi_text.h"
#include "platform/whole_file.h"

namespace zel {

bool ReadSettingsFile(const std::string& path, std::string& bytes, int& error) {
  // ReadWholeFile returns 0 on success and an errno value otherwise, so the same number serves as
  // both the result and the error.
  error = ReadWholeFile(path, kMaxSettingsFileSize, bytes);
  return error == 0;
}

bool IsUtf16Text(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return true;
  // Without a mark: ASCII characters with a NUL byte beside each, in the first bytes.
  const std::string_view head = bytes.substr(0, 64);
  // Fewer than 4 bytes hold under two UTF-16 characters, too few to judge.
  if (head.size() < 4) return false;
  std::size_t even_nul = 0, odd_nul = 0;
  for (std::size_t i = 0; i < head.size(); ++i)
    if (head[i] == '\0') ++(i % 2 == 0 ? even_nul : odd_nul);
  const std::size_t pairs = head.size() / 2;
  // One parity must hold NUL bytes in at least three quarters of the pairs. For example, 64 bytes
  // make 32 pairs and need 24 NULs at even or at odd offsets; little-endian "A\0B\0" puts them at
  // odd offsets.
  return even_nul * 4 >= pairs * 3 || odd_nul * 4 >= pairs * 3;
}

std::string Utf16FileProblem() {
  return Ansi(
      "o arquivo está gravado em UTF-16 (\"Unicode\" no Bloco de Notas), que o programa não lê: "
      "ele usaria os valores padrão. Grave-o de novo como UTF-8 ou ANSI (Windows-1252); no "
      "Linux: iconv -f UTF-16 -t UTF-8 ARQUIVO > NOVO");
}

std::string SettingsFileFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return Ansi("o arquivo não existe");
    case EACCES:
    case EPERM: return Ansi("sem permissão de leitura");
    case EISDIR:
    case EINVAL: return Ansi("não é um arquivo comum");
    case EFBIG:
      // The limit shifted right by 20 is in MiB: 64 << 20 gives "64".
      return Ansi("o arquivo passa de ") + std::to_string(kMaxSettingsFileSize >> 20) +
             Ansi(
                 " MiB, o limite de um arquivo de configuração: confira o caminho (não é um "
                 "Admin.ini) ou refaça o arquivo a partir do modelo");
    default: return Ansi("erro ") + std::to_string(error) + Ansi(" do sistema ao ler");
  }
}

}  // namespace zel
