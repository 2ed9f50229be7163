/*
 * Turns the arguments of mainsguardctl into a set of options or one error text, and builds the
 * help texts. One table of verbs serves both sides: the parser looks verbs up in it, and the
 * general help takes its verb lines from it. Parsing goes from left to right: global options up to
 * the first word without a dash, then the verb, then the verb's own arguments under that verb's
 * rules. The first mistake ends parsing with the error set and the options only partly filled, so
 * a caller must look at the error before using them. No file or port is opened here.
 */
#include "ctl/ctl_options.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "ctl/nut_listen.h"
#include "ctl/parameters.h"

namespace mg::ctl {

namespace {

struct VerbInfo {
  const char* name;
  bool available;
  // The first line has a second use: GeneralHelp cuts its verb list from it, so it must read
  // "mainsguardctl [OPTIONS] verb ..." and end with a newline.
  const char* help;
};

// A verb marked unavailable is named so that its help says why it cannot run.
const std::array<VerbInfo, 9> kVerbs{{
    {"status", true,
     "mainsguardctl [OPTIONS] status [--json]\n"
     "  Connects to the UPS and prints key=value lines:\n"
     "    connected=yes|no  firmware=<version>  cts=high|low|unknown  cd=high|low|unknown\n"
     "  (unknown on a port without modem lines, such as a pseudo-terminal).\n"
     "  --json  one JSON object instead.\n"
     "  Exit 1 when the UPS does not answer.\n"},
    {"read", true,
     "mainsguardctl [OPTIONS] read [--json]\n"
     "  Reads the UPS configuration (and mirrors its battery values into the\n"
     "  settings store, as the window does) and prints one NAME=VALUE line per\n"
     "  parameter: TWL, SDT, POT (off or M:SS), LCS (mA), PFL (volts), BATTERY,\n"
     "  MONITOR (on or off),\n"
     "  then the read-only values as far as the firmware knows them: FIRMWARE,\n"
     "  CTL, CTH (charging temperature limits, degrees C), TMP (battery\n"
     "  temperature, degrees C), AGE (battery change age, months), DIT, LTL\n"
     "  (digital input, lifetime LED: 1 on, 0 off), CCD (charge countdown,\n"
     "  hours, or off), RCL, RCH (remaining current limits in steps of 10 mA,\n"
     "  or off), RBS (battery status reset request: 0 none); see the man page.\n"
     "  --json  one JSON object instead.\n"
     "  Exit 1 when the UPS does not answer or the read fails.\n"},
    {"write", true,
     "mainsguardctl [OPTIONS] write NAME=VALUE...\n"
     "  Changes UPS parameters: TWL, POT = off | M:SS | seconds (up to 15:59);\n"
     "  SDT = off | M:SS | seconds (up to 165:59); LCS = milliamperes in steps\n"
     "  of 10, within the battery type's range; PFL = 180 | 215;\n"
     "  BATTERY = a battery type's name ('mainsguardctl batteries' lists them);\n"
     "  MONITOR = on | off (whether this PC's monitor watches the UPS).\n"
     "  A value outside these rules is refused before anything is stored or\n"
     "  sent. The values are stored, written to the UPS and read back; a write\n"
     "  of MONITOR alone is a setting of this PC and does not talk to the UPS.\n"
     "  Exit 1 naming each value that did not take.\n"},
    {"batteries", true,
     "mainsguardctl [OPTIONS] batteries\n"
     "  Lists the battery types that BATTERY= takes, one a line, with the\n"
     "  charging currents (LCS, mA) each allows.\n"
     "  Exit 1 when no battery type is known.\n"},
    {"monitor", true,
     "mainsguardctl [OPTIONS] monitor [--nut-listen [HOST:PORT]]...\n"
     "                                [--metrics-listen [HOST:PORT]]...\n"
     "  Runs the monitoring in the foreground, as the tray monitor does, with\n"
     "  events as log lines on standard error. One monitor per machine root\n"
     "  and user (shared with the desktop program). Ends in order on SIGTERM\n"
     "  or SIGINT and closes the port.\n"
     "  --nut-listen [HOST:PORT]  serve the UPS status to NUT clients (upsc,\n"
     "           upsmon) on this address ([IPV6]:PORT; port 3493 when left\n"
     "           out); repeatable; without an address 127.0.0.1 and ::1 only.\n"
     "           Without the option the stored settings decide (default off).\n"
     "  --metrics-listen [HOST:PORT]  serve GET /metrics in the Prometheus\n"
     "           text format on this address (port 9617 when left out);\n"
     "           repeatable; without an address 127.0.0.1:9617. Without the\n"
     "           option the stored settings decide (default off).\n"},
    {"history", true,
     "mainsguardctl [OPTIONS] history [--since YYYY-MM-DD] [--json]\n"
     "  Prints the event history that the desktop program and the monitor\n"
     "  keep in the settings store, oldest first, one line per event: the\n"
     "  local time, the event, what it concerns. Does not touch the UPS.\n"
     "  --since YYYY-MM-DD  only the events from that day on (local time).\n"
     "  --json  one JSON array of {\"time\", \"event\", \"detail\"} objects\n"
     "          instead, the time in RFC 3339 with the UTC offset.\n"
     "  Exit 1 when the store cannot be read.\n"},
    {"upgrade", true,
     "mainsguardctl [OPTIONS] upgrade FILE\n"
     "  Replaces the UPS firmware with the image FILE, as the window's firmware\n"
     "  tab does. A file that is not an upgrade image is refused before anything\n"
     "  is sent. On a terminal a bar shows the percentage, the rate and the time\n"
     "  left; otherwise a line comes at every 10 %. Ctrl+C (SIGINT) or SIGTERM\n"
     "  cancels after the current block, as the Cancel button does (a second\n"
     "  signal stops at once); the UPS is told to restart either way.\n"
     "  Exit 0 only when the UPS reported the transfer complete.\n"},
    {"export", true,
     "mainsguardctl [OPTIONS] export FILE\n"
     "  Writes the settings to the configuration file FILE (replaced whole).\n"
     "  Exit 1 when it cannot be written.\n"},
    {"import", true,
     "mainsguardctl [OPTIONS] import FILE\n"
     "  Reads the configuration file FILE, stores it and writes the UPS\n"
     "  parameters when a UPS answers, as Import and Apply in the window do.\n"
     "  A file that is not a configuration file, or whose values the input\n"
     "  rules refuse, changes nothing: exit 1.\n"},
}};

// The match is exact and case-sensitive. The pointer refers to the constant table and stays valid
// for the whole run; an unknown verb gives null.
const VerbInfo* FindVerb(const std::string& verb) {
  for (const VerbInfo& v : kVerbs) {
    if (verb == v.name) return &v;
  }
  return nullptr;
}

// "--name VALUE" or "--name=VALUE" at args[i]; advances i past the value.
bool OptionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                 std::string* value, std::string* error) {
  const std::string& a = args[i];
  // The length test comes first so that the character after the name exists before it is compared
  // with '='. With "--port=COM3" i stays where it is; with "--port" "COM3" it moves to the value,
  // and the caller's own loop step then passes it. A separate value is taken as it stands, even
  // when it begins with a dash.
  if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=') {
    *value = a.substr(name.size() + 1);
  } else if (i + 1 < args.size()) {
    *value = args[++i];
  } else {
    *error = name + " needs a value";
    return false;
  }
  // Catches both "--root=" and an empty separate argument, so callers never receive an empty value
  // together with success.
  if (value->empty()) {
    *error = name + " needs a value";
    return false;
  }
  return true;
}

// A day "YYYY-MM-DD" as the Unix time in ms of its local midnight; false
// for anything else, a day that does not exist included.
bool ParseDay(const std::string& text, std::int64_t* ms) {
  int y = 0, m = 0, d = 0;
  // Receives whatever follows the day number. In "2026-02-3x" the day is read as 3 and the x lands
  // here, which makes the count 4 instead of 3 and refuses the text.
  char tail = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
      std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3)
    return false;
  // sscanf skips blanks and accepts signs before a number, so "2026- 2-03" gets past the test
  // above; only digits are allowed in these eight places.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  std::tm t{};
  // std::tm counts years from 1900 and months from 0: 2026-02-03 becomes 126, 1 and 3.
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  // A negative value lets mktime work out whether daylight saving time applies on that day. A
  // fixed 0 would put midnight an hour off on summer days in zones that change their clocks.
  t.tm_isdst = -1;
  const std::time_t at = std::mktime(&t);
  // mktime moves 2026-02-30 to March: such a day is not one.
  if (at == -1 || t.tm_year != y - 1900 || t.tm_mon != m - 1 || t.tm_mday != d) return false;
  *ms = static_cast<std::int64_t>(at) * 1000;
  return true;
}

// True for "--port" and "--port=COM3", false for "--ports". OptionValue does not check the name in
// the separate form, so it may only be called after this has matched.
bool Named(const std::string& a, const std::string& name) {
  return a == name || (a.size() > name.size() && a.compare(0, name.size() + 1, name + "=") == 0);
}

}  // namespace

bool IsKnownVerb(const std::string& verb) { return FindVerb(verb) != nullptr; }

// False for an unknown verb as well as for an unavailable one; ParseCtlArgs asks IsKnownVerb first
// to give each its own message.
bool IsAvailableVerb(const std::string& verb) {
  const VerbInfo* v = FindVerb(verb);
  return v != nullptr && v->available;
}

// An unknown verb gives an empty text, not an error.
std::string VerbHelp(const std::string& verb) {
  const VerbInfo* v = FindVerb(verb);
  if (v == nullptr) return {};
  std::string text = v->help;
  if (!v->available) text += "  (not available in this build)\n";
  return text;
}

// The verb list follows the table and its order, so a new entry there shows up without a change
// here.
std::string GeneralHelp() {
  std::string text =
      "Usage: mainsguardctl [--root DIR] [--port COMn] [--yes] VERB [ARGS...]\n"
      "\n"
      "The UPS configuration and monitoring without a desktop.\n"
      "\n"
      "Options (before the verb):\n"
      "  --root DIR   the machine root (settings store, port links); default\n"
      "               $MAINSGUARD_ROOT, /var/lib/mainsguard for root, else\n"
      "               $XDG_STATE_HOME/mainsguard\n"
      "  --port COMn  the port to use (COM1..COM9); default: the stored port\n"
      "  --yes        answer Yes to every question; without it a question\n"
      "               ends the command with exit status 1\n"
      "  --help       this text; 'mainsguardctl VERB --help' explains a verb\n"
      "\n"
      "Verbs:\n";
  for (const VerbInfo& v : kVerbs) {
    std::string first = v.help;
    first = first.substr(0, first.find('\n'));
    // Skips past the "] " that closes "[OPTIONS]": "mainsguardctl [OPTIONS] status [--json]"
    // leaves "status [--json]". Only the first bracket counts, so brackets in the verb's own
    // arguments stay.
    text += "  " + first.substr(first.find(']') + 2);
    if (!v.available) text += "   (not available in this build)";
    text += "\n";
  }
  text +=
      "\n"
      "Exit status: 0 success, 1 failure, 2 usage error.\n";
  return text;
}

ParseResult ParseCtlArgs(const std::vector<std::string>& args) {
  ParseResult r;
  CtlOptions& o = r.options;
  std::size_t i = 0;
  // Options before the verb.
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      // Parsing goes on after the flag, so "--help write" still picks up the verb and leads to the
      // help for write.
      o.help = true;
    } else if (a == "--yes" || a == "-y") {
      o.yes = true;
    } else if (Named(a, "--root")) {
      if (!OptionValue(args, i, "--root", &o.root, &r.error)) return r;
    } else if (Named(a, "--port")) {
      if (!OptionValue(args, i, "--port", &o.port, &r.error)) return r;
      const std::string& p = o.port;
      // The length is tested first, which makes p[3] valid and also refuses COM10; lower-case
      // "com1" is refused too.
      if (p.size() != 4 || p.compare(0, 3, "COM") != 0 || p[3] < '1' || p[3] > '9') {
        r.error = "--port takes COM1 to COM9, not '" + p + "'";
        return r;
      }
    } else if (!a.empty() && a[0] == '-') {
      r.error = "unknown option '" + a + "'";
      return r;
    } else {
      // The index stays on this argument, which is read as the verb below. An empty argument also
      // ends up here and is then refused as an unknown verb.
      break;
    }
  }
  if (i == args.size()) {
    // A lone --help is complete without a verb: the verb stays empty, and RunCtl prints the
    // general help for that.
    if (!o.help) r.error = "no verb given";
    return r;
  }
  o.verb = args[i++];
  // Tested before help is considered, so "foo --help" is a usage error instead of an empty help
  // text.
  if (!IsKnownVerb(o.verb)) {
    r.error = "unknown verb '" + o.verb + "'";
    return r;
  }
  // The verb's own arguments; --help anywhere among them asks for its help.
  std::vector<std::string> rest;
  for (; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      o.help = true;
    } else {
      rest.push_back(args[i]);
    }
  }
  // Returns ahead of the checks below, so "write --help" needs no NAME=VALUE, and the help of an
  // unavailable verb can still be read.
  if (o.help) return r;
  if (!IsAvailableVerb(o.verb)) {
    r.error = o.verb + " is not available in this build";
    return r;
  }
  if (o.verb == "batteries") {
    if (!rest.empty()) {
      r.error = o.verb + ": unexpected argument '" + rest[0] + "'";
      return r;
    }
  } else if (o.verb == "status" || o.verb == "read") {
    for (const std::string& a : rest) {
      if (a == "--json") {
        o.json = true;
      } else {
        r.error = o.verb + ": unexpected argument '" + a + "'";
        return r;
      }
    }
  } else if (o.verb == "history") {
    // Counted by index because OptionValue moves k onto the day in "--since 2026-02-03"; the loop
    // step then goes past it.
    for (std::size_t k = 0; k < rest.size(); ++k) {
      std::string day;
      if (rest[k] == "--json") {
        o.json = true;
      } else if (Named(rest[k], "--since")) {
        if (!OptionValue(rest, k, "--since", &day, &r.error)) {
          // OptionValue knows nothing of verbs, so the prefix is added here: "history: --since
          // needs a value".
          r.error = "history: " + r.error;
          return r;
        }
        // A repeated --since is not refused; the last day given replaces the earlier one.
        if (!ParseDay(day, &o.sinceMs)) {
          r.error = "history: --since wants a day as YYYY-MM-DD, not '" + day + "'";
          return r;
        }
      } else {
        r.error = "history: unexpected argument '" + rest[k] + "'";
        return r;
      }
    }
  } else if (o.verb == "monitor") {
    if (!ParseMonitorArgs(rest, o, r.error)) return r;
  } else if (o.verb == "write") {
    if (rest.empty()) {
      r.error = "write: no NAME=VALUE given";
      return r;
    }
    // Each argument is checked before RunCtl makes the rig, so one bad assignment refuses the
    // whole command line while nothing has been sent.
    for (const std::string& a : rest) {
      Assignment parsed;
      std::string why;
      if (!ParseAssignment(a, &parsed, &why)) {
        r.error = "write: " + why;
        return r;
      }
      for (const std::string& earlier : o.args) {
        // The comparison includes the '=', so a name that is only the beginning of another does
        // not count as a repeat. "TWL=60 TWL=off" is refused at the second argument.
        if (earlier.compare(0, parsed.name.size() + 1, parsed.name + "=") == 0) {
          r.error = "write: " + parsed.name + " given twice";
          return r;
        }
      }
      // Stored in the parser's form of name and value, not as typed, so the repeat check above
      // compares names in one spelling.
      o.args.push_back(parsed.name + "=" + parsed.value);
    }
  } else {  // upgrade, export, import: one file
    // A verb added to the table without a branch of its own ends up here and must take one file. A
    // leading dash is refused as a mistyped option, so a file named "-x" has to be given as
    // "./-x".
    if (rest.size() != 1 || (!rest[0].empty() && rest[0][0] == '-')) {
      r.error = o.verb + ": exactly one FILE expected";
      return r;
    }
    o.args = rest;
  }
  return r;
}

}  // namespace mg::ctl
