// Options that several zelcheck commands share, declared once so that they read and show alike.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace zelcheck {

// --ini PATH: the settings file; left empty, the command reads Admin.ini where the program does.
inline CLI::Option* AddIniOption(CLI::App& command, std::string& path) {
  return command
      .add_option("--ini", path, "Settings file (default: Admin.ini where the program reads it)")
      ->type_name("PATH");
}

}  // namespace zelcheck
