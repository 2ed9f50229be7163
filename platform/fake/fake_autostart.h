#pragma once
// Autostart for tests: records every entry asked for; can be told to fail.

#include <string>
#include <vector>

#include "platform/autostart.h"

namespace mg {

class FakeAutostart : public Autostart {
 public:
  struct Entry {
    std::string programPath;
    std::string argument;
  };

  bool WriteEntry(std::string_view programPath, std::string_view argument,
                  std::string* error) override {
    if (!failWith.empty()) {
      if (error) *error = failWith;
      return false;
    }
    entries.push_back({std::string(programPath), std::string(argument)});
    return true;
  }

  std::vector<Entry> entries;  // every successful write, in order
  std::string failWith;        // non-empty: every write fails with this message
};

}  // namespace mg
