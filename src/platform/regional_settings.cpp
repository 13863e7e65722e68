/*
 * One static settings object is built on first use; the scoped guard saves a copy, replaces it and
 * restores it.
 */
#include "platform/regional_settings.h"

#include <string>

namespace zel {

RegionalSettings& Regional() {
  static RegionalSettings settings;
  return settings;
}

ScopedRegionalSettings::ScopedRegionalSettings(const RegionalSettings& settings)
    : saved_(Regional()) {
  Regional() = settings;
}

ScopedRegionalSettings::~ScopedRegionalSettings() { Regional() = saved_; }

}  // namespace zel
