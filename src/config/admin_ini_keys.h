// The keys of Admin.ini, declared once: section, key, kind of value, default and the field of
// AdminSettings each one fills. The settings reader (config/admin_settings.h), `zelcheck
// settings`' print-out, the settings check (config/admin_ini_check.h) and their tests all walk
// this one table, so a key added here is read, shown and checked alike.
//
// Reading follows the field's type (text taken as written, integer, decimal number, flag true
// only for "1"); the kind says what a technician is expected to write, which is what the check
// holds a value to. A key marked `BuiltIn` overrides a value the build supplies: absent or empty,
// the build's value stays.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "config/admin_settings.h"

namespace zel {

enum class IniKeyKind {
  Text,         // any text
  Number,       // a decimal number written with the regional decimal separator
  Port,         // a TCP port, 1 to 65535
  FlagSN,       // "S" turns the feature on; any other text, "s" included, turns it off
  FlagOneZero,  // "1" turns the feature on; any other text turns it off
  ChoiceAT,     // "A" (active products) or "T" (all products); anything else selects nothing
  Secret,       // a password: never shown, masked in every print-out
  Address,      // an e-mail address: empty, or with an "@"
};

// When a text key must not be empty for the program to do its job.
enum class IniKeyNeed {
  Optional,    // empty is fine (or means a default the program can work with)
  Always,      // empty (or absent) leaves the program unable to work
  WhenMailOn,  // needed when ENVIAEMAIL is S: without it the notification is silently skipped
};

// The AdminSettings member a key fills; its type decides how the value is read.
using AdminSettingsField = std::variant<std::string AdminSettings::*, int32_t AdminSettings::*,
                                        double AdminSettings::*, bool AdminSettings::*>;

struct AdminIniKey {
  std::string_view Section;
  std::string_view Key;
  IniKeyKind Kind;
  // The value an absent key gives, as the file would spell it (ignored for a BuiltIn key).
  std::string_view Default;
  // The member's name, as `zelcheck settings` prints it.
  std::string_view FieldName;
  AdminSettingsField Field;
  // Whether an empty value stops the program's job, and what the program then does (Portuguese,
  // UTF-8), for the settings check.
  IniKeyNeed Need = IniKeyNeed::Optional;
  std::string_view EmptyMeans = {};
  // Overrides a value of the build (the vendor's mail account); absent or empty keeps it.
  bool BuiltIn = false;
  // For a BuiltIn key: the member that records where the value came from, or null.
  std::string AdminSettings::*Source = nullptr;
  // For a secret: where it belongs instead of Admin.ini (empty: the program's own design keeps it
  // in Admin.ini).
  std::string_view SecretHome = {};
};

// Every key, in the order the program reads them: LOCAL, LOJA, GERENCIA, GERAL, QUORVAN.
std::span<const AdminIniKey> AdminIniKeys();

// The sections, in file order.
std::span<const std::string_view> AdminIniSections();

// The key of that section and name (both compared ignoring ASCII case), or null.
const AdminIniKey* FindAdminIniKey(std::string_view section, std::string_view key);

}  // namespace zel
