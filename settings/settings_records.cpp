/*
 * Joins the version macros into the text LoadRegistrySettings compares with the store.
 */
#include "settings/settings_records.h"

namespace mg {

std::string ProgramVersionText() {
  return std::to_string(MG_VERSION_MAJOR) + "." + std::to_string(MG_VERSION_MINOR) + "." +
         std::to_string(MG_VERSION_PATCH);
}

}  // namespace mg
