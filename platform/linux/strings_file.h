#pragma once
// Language tables read from files: data/lang/*.lang in the program
// directory (see platform/strings_table.h for the format and the mapping of
// the stored language file names to table files). The file is read afresh on
// every Load, so an edited table is used from the next text on.
//
// Threading: UI thread only.

#include <optional>
#include <string>

#include "platform/strings_table.h"

namespace mg {

class FileLanguageStrings : public TableLanguageStrings {
 protected:
  // The whole file; nullopt when it is missing, not a regular file or
  // cannot be read.
  std::optional<std::string> ReadTableFile(const std::string& fileName) override;
};

}  // namespace mg
