// The settings the way the program loads them, for the commands that use the site: Admin.ini (by
// default where the program reads it), the credentials file beside it, and the mail account with
// the file's values. A missing Admin.ini is said first, on standard error, naming the path looked
// for; the command then goes on with the defaults, as the program does.
#pragma once

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "config/admin_settings.h"
#include "config/design_credentials.h"
#include "platform/ansi_text.h"
#include "platform/exceptions.h"

namespace zelcheck {

struct SiteSettings {
  std::string IniPath;
  bool IniFound = false;
  zel::AdminSettings Settings;
  zel::DesignCredentials Credentials;
};

// Whether the Admin.ini at `path` is there; when it is not and `say_missing`, says so on standard
// error with the path looked for.
inline bool IniFileFound(const std::string& path, bool say_missing) {
  std::error_code error;
  const bool found = std::filesystem::is_regular_file(path, error);
  if (!found && say_missing)
    std::fprintf(stderr, "zelcheck: Admin.ini não encontrado: %s (usando os valores padrão)\n",
                 path.c_str());
  if (const std::string problem = found ? zel::AdminIniReadProblem(path) : std::string();
      !problem.empty()) {
    std::fprintf(stderr, "zelcheck: Admin.ini %s: %s\n", path.c_str(),
                 zel::AnsiToUtf8(problem).c_str());
    return false;
  }
  return found;
}

// Raises std::runtime_error (UTF-8 text naming the file) when the credentials file is required and
// missing, or unreadable. `say_missing` false keeps quiet about a missing Admin.ini (a command
// whose own options replace what it would give).
inline SiteSettings LoadSiteSettings(std::string ini_path, bool say_missing = true) {
  SiteSettings site;
  site.IniPath = ini_path.empty() ? zel::AdminIniPath() : std::move(ini_path);
  site.IniFound = IniFileFound(site.IniPath, say_missing);
  site.Settings = zel::ReadAdminSettingsFile(site.IniPath);
  try {
    site.Credentials = zel::ReadDesignCredentials(zel::CredentialsPathBeside(site.IniPath));
  } catch (const zel::Exception& e) {
    throw std::runtime_error(zel::AnsiToUtf8(e.what()));  // the terminal reads UTF-8
  }
  zel::ApplyMailCredentials(site.Credentials, site.Settings);
  return site;
}

}  // namespace zelcheck
