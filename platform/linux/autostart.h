#pragma once
// The start-at-log-in entry as an XDG autostart desktop file:
// "<dir>/mainsguard.desktop", where dir is $XDG_CONFIG_HOME/autostart, or
// ~/.config/autostart when that variable is unset, empty or not absolute.
//
// The file is written to a temporary file in the same directory, synced and
// renamed over the old one, so a crash leaves either the old or the new
// entry, never a torn one. The Exec line quotes the program path by the
// desktop entry rules, so blanks or shell characters in the path cannot
// change the command that log-in runs.
//
// A program that runs on a machine root named by MAINSGUARD_ROOT must find
// the same root when log-in starts it: the entry then runs it through
// "env MAINSGUARD_ROOT=<root>", the root quoted like the path.

#include <optional>
#include <string>
#include <string_view>

#include "platform/autostart.h"

namespace mg {

inline constexpr std::string_view kAutostartFileName = "mainsguard.desktop";

class XdgAutostart : public Autostart {
 public:
  // directory: where the entry goes; empty: DefaultDirectory().
  // machineRoot: the root the entry hands on in MAINSGUARD_ROOT; empty:
  // none (the program finds its default root by itself).
  explicit XdgAutostart(std::string directory = {}, std::string machineRoot = {});

  // Creates the directory (and missing parents) when needed. Leaves the
  // file untouched when it already holds exactly the new entry.
  bool WriteEntry(std::string_view programPath, std::string_view argument,
                  std::string* error) override;

  // The entry's full path ("" when no directory could be determined).
  std::string EntryPath() const;
  // $XDG_CONFIG_HOME/autostart or $HOME/.config/autostart (the password
  // database's home when HOME is unset); "" when neither is known.
  static std::string DefaultDirectory();

 private:
  std::string dir_;
  std::string machineRoot_;
};

// One argument of an Exec line: as it is when it holds no reserved
// character, else in double quotes with '"', '`', '$' and '\' escaped by a
// backslash; then every '\' doubled for the desktop file's string escapes
// and every '%' doubled (field codes). nullopt for an empty argument or one
// that a desktop file cannot carry (control characters, invalid UTF-8).
std::optional<std::string> QuoteExecArgument(std::string_view arg);

// The whole desktop file for programPath run with argument, with
// MAINSGUARD_ROOT=machineRoot in its environment unless machineRoot is
// empty; nullopt when an argument cannot be quoted (see QuoteExecArgument).
std::optional<std::string> AutostartEntryText(std::string_view programPath,
                                              std::string_view argument,
                                              std::string_view machineRoot = {});

}  // namespace mg
