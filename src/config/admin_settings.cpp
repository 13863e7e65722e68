/*
 * Turns Admin.ini bytes into an AdminSettings record and keeps the process-wide copy.
 * ParseAdminSettings seeds the mail account with the build's vendor values, then visits each table
 * entry; KeyReader converts the value according to the type of the member pointer. Afterwards it
 * derives the SMTP account and labels a missing password. ReadAdminSettingsFile and
 * LoadAdminSettings feed it the file at AdminIniPath and fall back to defaults on any read
 * failure. AdminIniReadProblem separately says why an existing file would yield those defaults.
 */
#include "config/admin_settings.h"

#include <cerrno>
#include <variant>

#include "config/admin_ini_keys.h"
#include "config/ini_file.h"
#include "config/ini_values.h"
#include "config/settings_file.h"
#include "config/settings_location.h"
#include "config/vendor_mail.h"
#include "platform/machine_id.h"

namespace zel {
namespace {

// Reads one key into its field; the field's type decides the conversion.
struct KeyReader {
  const IniFile& ini;
  const AdminIniKey& key;
  AdminSettings& settings;

  // An absent key gives the table default; a key that is present but empty gives "".
  std::string Value() const { return ini.ReadString(key.Section, key.Key, key.Default); }
  void operator()(std::string AdminSettings::*field) const {
    if (!key.BuiltIn) {
      settings.*field = Value();
      return;
    }
    // An override of a built-in value: absent or empty keeps it.
    std::string value = ini.ReadString(key.Section, key.Key, "");
    if (value.empty()) return;
    settings.*field = std::move(value);
    // Records where the override came from, e.g. "Admin.ini [GERAL] SMTPCONTA"; keys without a
    // source member change only the value.
    if (key.Source != nullptr)
      settings.*key.Source = "Admin.ini [" + std::string(key.Section) + "] " + std::string(key.Key);
  }
  void operator()(int32_t AdminSettings::*field) const {
    settings.*field = IniTextToInteger(Value(), 0);
  }
  void operator()(double AdminSettings::*field) const {
    settings.*field = IniTextToNumber(Value(), 0);
  }
  void operator()(bool AdminSettings::*field) const { settings.*field = IniTextToFlag(Value()); }
};

}  // namespace

AdminSettings ParseAdminSettings(std::string_view ini_bytes) {
  const IniFile ini{std::string(ini_bytes)};
  AdminSettings s;
  // The seeding must come before the loop, because BuiltIn keys only replace these values when the
  // file gives a non-empty one.
  const VendorMailAccount& vendor = BuiltInVendorMail();
  s.SmtpHost = vendor.Host;
  s.SmtpPort = vendor.Port;
  s.SmtpSender = vendor.Sender;
  s.SmtpPassword = vendor.Password;
  // std::visit calls the KeyReader overload matching the member pointer held in the variant.
  for (const AdminIniKey& key : AdminIniKeys()) std::visit(KeyReader{ini, key, s}, key.Field);
  // Without its own key the account is derived from the sender the file may have changed.
  if (s.SmtpAccountSource == kBuiltInSource) s.SmtpAccount = SmtpAccountOfMailbox(s.SmtpSender);
  // A build without credentials has no password to call its own.
  if (s.SmtpPasswordSource == kBuiltInSource && s.SmtpPassword.empty())
    s.SmtpPasswordSource = "none (none built in)";
  return s;
}

AdminSettings ReadAdminSettingsFile(const std::string& path) {
  std::string bytes;
  int error = 0;
  // An empty path means the directory is unknown. A failed read clears the bytes, so nothing
  // partial is parsed, and the error code is dropped here.
  if (path.empty() || !ReadSettingsFile(path, bytes, error)) bytes.clear();
  return ParseAdminSettings(bytes);
}

std::string AdminIniReadProblem(const std::string& path) {
  std::string bytes;
  int error = 0;
  if (!ReadSettingsFile(path, bytes, error))
    return error == ENOENT || error == ENOTDIR ? std::string() : SettingsFileFailure(error);
  // UTF-16 text read as single bytes would yield no usable keys.
  return IsUtf16Text(bytes) ? Utf16FileProblem() : std::string();
}

std::string AdminIniPath() {
  const std::string directory = SettingsDirectory();
  // The directory is joined without adding a separator, so it must already end in one.
  return directory.empty() ? std::string() : directory + "Admin.ini";
}

AdminSettings& Settings() {
  // The function-local static is built on the first call.
  static AdminSettings settings;
  return settings;
}

// Replacing the whole record destroys the old one, whose destructor wipes its SMTP password.
void LoadAdminSettings() { Settings() = ReadAdminSettingsFile(AdminIniPath()); }

void ComputeMachineId(AdminSettings& settings) { settings.MachineId = ComputeMachineId(); }

}  // namespace zel
