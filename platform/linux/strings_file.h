#pragma once
// Language tables read from files: data/lang/*.lang in the program
// directory (see platform/strings_table.h for the format and the mapping of
// the stored language file names to table files). A table is parsed again
// only when its file changed (size, time or inode), so an edited table is
// used from the next text on while an unchanged one is not reread per text.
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
  // Inode, size and modification time in nanoseconds; nullopt when the
  // file cannot be examined.
  std::optional<std::string> TableVersion(const std::string& fileName) override;
};

}  // namespace mg
