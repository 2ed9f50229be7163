#pragma once
// The desktop's start-at-log-in entry for the program. The settings save
// keeps it in step with the stored start command ("UpsStart"): the same
// program and the same argument (" /RUN" or " /DONOTHING").
//
// Threading: UI thread only.

#include <string>
#include <string_view>

namespace mg {

class Autostart {
 public:
  virtual ~Autostart() = default;

  // Writes or replaces the entry so that log-in runs programPath with the
  // single argument (given without its leading blank, e.g. "/RUN").
  // The entry is replaced whole or left as it was, never half-written.
  // true on success (also when the entry already said exactly this);
  // false with *error (may be nullptr) holding a message for the user.
  virtual bool WriteEntry(std::string_view programPath, std::string_view argument,
                          std::string* error) = 0;
};

}  // namespace mg
