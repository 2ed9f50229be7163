/*
 * Turns the simulator's command line into a SimOptions and supplies the help text. ParseSimOptions
 * walks the arguments once, from left to right, and writes each accepted value straight into the
 * result, so a repeated single-value option replaces the earlier one while faults and line changes
 * pile up. The small parsers before it only say whether a text is good; the message for the user
 * is made where they are called. Rules that tie several options together wait until the loop has
 * ended, so the options may come in any order.
 */
#include "sim/lib/sim_options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "sim/lib/ups_replies.h"

namespace mg::sim {

namespace {

// Takes an optional minus and digits, nothing else, and leaves *out alone on failure. The limit of
// 9 characters keeps std::stoi from overflowing: the largest text, 999999999, still fits a 32-bit
// int.
bool ToInt(const std::string& t, int lo, int hi, int* out) {
  if (t.empty() || t.size() > 9) return false;
  size_t i = t[0] == '-' ? 1 : 0;
  // A lone "-" has no digits, and std::stoi would throw on it.
  if (i == t.size()) return false;
  for (size_t j = i; j < t.size(); ++j)
    if (!std::isdigit(static_cast<unsigned char>(t[j]))) return false;
  const int v = std::stoi(t);
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

// "N" or "N:M" (M defaults to dflt).
bool Pair(const std::string& t, int* n, int* m, int dflt) {
  const size_t colon = t.find(':');
  *m = dflt;
  if (colon == std::string::npos) return ToInt(t, 0, 1000000, n);
  // N cannot be negative, but M may be -1; a caller that has no use for -1 must refuse it itself.
  // "5:3" gives 5 and 3, while "5:" fails because ToInt refuses an empty text. *n may already be
  // written when M turns out bad.
  return ToInt(t.substr(0, colon), 0, 1000000, n) && ToInt(t.substr(colon + 1), -1, 1000000, m);
}

// The match is exact and case-sensitive. The same list is spelled out in the --set error message
// and in the help text, so a new keyword has to be added in all three places.
bool KnownKeyword(const std::string& k) {
  static const char* const kKeys[] = {"TWL", "SDT", "POT", "LCS", "PFL", "CTL", "CTH", "TMP", "AGE",
                                      "DIT", "LTL", "CCD", "RCL", "RCH", "RBS", "STAT", "CMIN", "CMAX"};
  for (const char* key : kKeys)
    if (k == key) return true;
  return false;
}

// Seconds with up to three decimals ("5", "0.25") as milliseconds.
bool Seconds(const std::string& t, std::int64_t* ms) {
  const size_t dot = t.find('.');
  // Without a dot, find gives npos and substr(0, npos) is the whole text. A second dot ends up in
  // frac and fails the digit check.
  const std::string whole = t.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : t.substr(dot + 1);
  // ".5" is refused for its empty whole part, but "5." passes and means 5000 ms. Padding frac on
  // the right to three digits makes it milliseconds: "0.25" becomes "250", so the result is 0 *
  // 1000 + 250 = 250.
  if (whole.empty() || whole.size() > 6 || frac.size() > 3) return false;
  for (char c : whole + frac)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  while (frac.size() < 3) frac.push_back('0');
  *ms = std::stoll(whole) * 1000 + std::stoll(frac);
  return true;
}

// No name but "localhost" is accepted and nothing is looked up: any other host name counts as not
// loopback, even if it would resolve to 127.0.0.1.
bool IsLoopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// "HOST:PORT", "[V6]:PORT" or "PORT" (on 127.0.0.1).
bool ListenAddress(const std::string& v, std::string* host, int* port) {
  std::string h = "127.0.0.1", p = v;
  if (!v.empty() && v[0] == '[') {
    const size_t close = v.find("]:");
    if (close == std::string::npos) return false;
    // The brackets are dropped because inet_pton does not take them. In "[::1]:7001" close is 4,
    // so the host is the 3 characters from 1, "::1", and the port starts at 6, "7001".
    h = v.substr(1, close - 1);
    p = v.substr(close + 2);
  } else if (const size_t colon = v.rfind(':'); colon != std::string::npos) {
    // Splitting at the last colon leaves earlier ones in the host. ":7001" gives an empty host,
    // which is refused below rather than replaced by the default.
    h = v.substr(0, colon);
    p = v.substr(colon + 1);
  }
  // Port -1 cannot be entered here, so it keeps its meaning of no --listen in SimOptions.
  if (h.empty() || !ToInt(p, 0, 65535, port)) return false;
  *host = h;
  return true;
}

}  // namespace

bool ParseSimOptions(const std::vector<std::string>& args, SimOptions* o, std::string* error) {
  auto fail = [&](const std::string& arg, const std::string& why) {
    *error = arg + ": " + why;
    return false;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument, whatever it looks like, and moves i past it so that the loop does
    // not read it as an option. The reference a still names the option itself.
    auto value = [&](std::string* v) {
      if (i + 1 >= args.size()) return false;
      *v = args[++i];
      return true;
    };
    std::string v;
    int n = 0, m = 0;
    // Options without a value must be tested before the value(&v) branch, because that branch
    // consumes the following argument for everything after it.
    if (a == "--help" || a == "-h") {
      o->help = true;
    } else if (a == "--boot-loader") {
      o->ups.bootLoader = true;
    } else if (a == "--allow-remote") {
      o->allowRemote = true;
    } else if (a == "--factory-reset") {
      o->factoryReset = true;
    } else if (a == "--full-speed") {
      o->ups.fullSpeed = true;
    } else if (a == "--silent") {
      o->ups.replyFaults.push_back({ReplyFault::Kind::Silent, "", 0, -1});
    } else if (a == "--garble") {
      o->ups.replyFaults.push_back({ReplyFault::Kind::Garble, "", 0, -1});
    } else if (!value(&v)) {
      // Reached only when no argument is left, so a known option without its value and an unknown
      // last option cannot be told apart here. An unknown option with something after it falls
      // through to the last else.
      return fail(a, "unknown option, or its value is missing (see --help)");
    } else if (a == "--firmware" || a == "--upgrade-to") {
      if (VersionNumber(v) < 0) return fail(a, "a version is NN.NN, for example 02.07");
      (a == "--firmware" ? o->ups.firmware : o->ups.upgradeTo) = v;
      // Once set, the flag stays set: an --upgrade-to after --firmware must not clear it.
      o->firmwareGiven = o->firmwareGiven || a == "--firmware";
    } else if (a == "--write-image") {
      if (v.empty()) return fail(a, "a file name");
      o->writeImage = v;
    } else if (a == "--date") {
      // Only the length is checked; the characters are taken as they are.
      if (v.size() != 8) return fail(a, "the date is 8 characters, for example 12.03.24");
      o->ups.date = v;
    } else if (a == "--root") {
      o->root = v;
    } else if (a == "--port") {
      // Only the names the program resolves, so the link cannot leave ports/.
      if (v.size() != 4 || v.compare(0, 3, "COM") != 0 || v[3] < '1' || v[3] > '9')
        return fail(a, "COM1 to COM9");
      // Here v is "COM" and one digit from 1 to 9; "COM10" and "com1" have been refused.
      o->port = v;
    } else if (a == "--listen") {
      if (!ListenAddress(v, &o->listenHost, &o->listenPort))
        return fail(a, "HOST:PORT or PORT, for example 127.0.0.1:7001 (PORT 0: any free port)");
    } else if (a == "--mains-fail-at" || a == "--mains-return-at" || a == "--critical-at" ||
               a == "--critical-end-at") {
      LineChange ch;
      if (!Seconds(v, &ch.atMs)) return fail(a, "seconds after the first client connected, e.g. 5 or 0.5");
      // Two booleans encode the four options: which line changes, and to what level.
      // "--critical-at 0.5" gives atMs 500, ctsLine false and high false, so CD goes low after
      // half a second.
      ch.ctsLine = a == "--mains-fail-at" || a == "--mains-return-at";
      ch.high = a == "--mains-return-at" || a == "--critical-end-at";
      o->lineScript.push_back(ch);
    } else if (a == "--log") {
      o->logFile = v;
    } else if (a == "--set") {
      // "LCS=282" splits into the keyword "LCS" and the number 282. The range in the check is the
      // same for every keyword and is no limit of the single setting.
      const size_t eq = v.find('=');
      if (eq == std::string::npos || !KnownKeyword(v.substr(0, eq)) ||
          !ToInt(v.substr(eq + 1), -9999, 99999, &n))
        return fail(a, "KEY=NUMBER with KEY one of TWL SDT POT LCS PFL CTL CTH TMP AGE DIT LTL "
                       "CCD RCL RCH RBS STAT CMIN CMAX");
      o->ups.values[v.substr(0, eq)] = n;
    } else if (a == "--delay" || a == "--short" || a == "--long" || a == "--garble-only" ||
               a == "--silent-only") {
      // VALUE[@PREFIX]: the fault hits only commands starting with PREFIX.
      const size_t at = v.find('@');
      ReplyFault f;
      f.match = at == std::string::npos ? "" : v.substr(at + 1);
      // "500@TWL" gives the amount "500" and the match "TWL". Without an @, at is npos and the
      // whole text is the amount.
      const std::string amount = v.substr(0, at);
      if (a == "--garble-only" || a == "--silent-only") {
        f.kind = a == "--garble-only" ? ReplyFault::Kind::Garble : ReplyFault::Kind::Silent;
        // These two options carry no amount, so the whole value is the prefix, and an @ in it is
        // an ordinary character.
        f.match = v;
      } else {
        f.kind = a == "--delay" ? ReplyFault::Kind::Delay
                 : a == "--short" ? ReplyFault::Kind::Short : ReplyFault::Kind::Long;
        if (!ToInt(amount, 0, 600000, &f.amount)) return fail(a, "NUMBER[@COMMAND-PREFIX]");
      }
      o->ups.replyFaults.push_back(f);
    } else if (a == "--silent-after") {
      // The upper limit has 9 digits, the most ToInt reads; a larger limit would need a change
      // there too.
      if (!ToInt(v, 0, 100000000, &o->ups.silentAfter)) return fail(a, "a command count");
    } else if (a == "--disappear-at") {
      // Narrows what Pair lets through, N of 0 and M of -1. "3:10" means 10 bytes at command 3,
      // and a plain "3" means none.
      if (!Pair(v, &n, &m, 0) || n < 1 || m < 0) return fail(a, "N[:BYTES], N from 1");
      o->ups.disappearAt = n;
      o->ups.disappearKeepBytes = m;
    } else if (a == "--disappear-at-block") {
      // Blocks count from 0, unlike the commands of --disappear-at, so 0 is valid here.
      if (!Pair(v, &n, &m, 0) || n >= 2048 || m < 0) return fail(a, "BLOCK[:BYTES], BLOCK 0 to 2047");
      o->ups.disappearAtBlock = n;
      o->ups.disappearAtBlockKeepBytes = m;
    } else if (a == "--refuse") {
      bool known = false;
      for (const SettingRule& r : SettingRules()) known = known || v == r.keyword;
      if (!known) return fail(a, "a setting keyword (TWL, SDT, POT, LCS, PFL, ...)");
      o->ups.refused.insert(v);
    } else if (a == "--resend-at" || a == "--silent-at" || a == "--bad-checksum-at") {
      // TIMES defaults to 1, and -1 passes on purpose: "12" gives block 12 once, "12:-1" keeps the
      // -1 for a fault without end.
      if (!Pair(v, &n, &m, 1) || n >= 2048) return fail(a, "BLOCK[:TIMES], BLOCK 0 to 2047");
      const auto kind = a == "--resend-at"   ? BlockFault::Kind::Resend
                        : a == "--silent-at" ? BlockFault::Kind::Silent
                                             : BlockFault::Kind::BadChecksum;
      o->ups.blockFaults.push_back({kind, n, m});
    } else if (a == "--reply-latency" || a == "--gap" || a == "--restart" || a == "--block-gap") {
      // The conditional below yields the chosen member itself, so one assignment serves all four.
      // Its last arm is restartMs: an option added to this condition without its own arm would set
      // that.
      if (!ToInt(v, 0, 60000, &n)) return fail(a, "milliseconds");
      (a == "--reply-latency" ? o->ups.replyLatencyMs
       : a == "--gap"         ? o->ups.answerGapMs
       : a == "--block-gap"   ? o->ups.blockGapMs
                              : o->ups.restartMs) = n;
    } else {
      return fail(a, "unknown option (see --help)");
    }
  }
  // Checked after the loop because --allow-remote may come after --listen.
  if (o->listenPort >= 0 && !o->allowRemote && !IsLoopback(o->listenHost))
    return fail("--listen", o->listenHost + " is not a loopback address; add --allow-remote to serve other hosts");
  if (!o->lineScript.empty() && o->listenPort < 0)
    return fail("--mains-fail-at", "line changes need --listen: a pseudo-terminal has no modem lines");
  // The stable sort keeps changes with equal times in the order given on the command line.
  std::stable_sort(o->lineScript.begin(), o->lineScript.end(),
                   [](const LineChange& x, const LineChange& y) { return x.atMs < y.atMs; });
  return true;
}

// The text is one raw string, printed as it stands, and a closing parenthesis directly followed by
// a double quote would end it early. Defaults and ranges are repeated here by hand, so a change in
// the parser or in the option defaults needs one here too.
std::string SimHelpText() {
  return R"(Usage: mainsguard-ups-sim [OPTIONS]

A simulated UPS on a pseudo-terminal, or with --listen as a network serial
server (telnet with the serial port option, RFC 2217). The terminal or the
server's address is linked as <root>/ports/<port>, so the program finds it as
that COM port; the device path or the rfc2217:// address is printed on
standard output. Runs until SIGTERM or SIGINT (Ctrl+C) and then removes its
link. A pseudo-terminal carries no modem lines; the network server drives
CTS (low: mains failure) and CD (low: critical state).

Network serial server:
  --listen HOST:PORT     serve one client at a time on HOST:PORT (PORT alone:
                         127.0.0.1; PORT 0: any free port)
  --allow-remote         allow a HOST that is not a loopback address
  --mains-fail-at S      CTS low S seconds after the first client connected
  --mains-return-at S    CTS high again
  --critical-at S        CD low
  --critical-end-at S    CD high again
  Seconds may have decimals (0.5). The lines keep their state across
  clients. Commands typed on standard input, one a line:
    mains off | mains on | critical on | critical off | cts 0|1 | cd 0|1
    silent on | silent off (the UPS stops answering / answers again)
    status | help

The UPS:
  --firmware NN.NN       firmware version (01.50, 02.00 or 02.07; default 02.07)
  --boot-loader          start in the boot loader (the probe gets "err000")
  --date DD.MM.YY        the 8 characters of the identity's date (12.03.24)
  --upgrade-to NN.NN     version after a complete firmware upgrade (02.07)
  --set KEY=N            a value in the UPS's own unit, e.g. --set LCS=282
                         (0.80 A), --set TWL=1000 (off), --set STAT=1,
                         --set RBS=2; KEY: TWL SDT POT LCS PFL CTL CTH TMP AGE
                         DIT LTL CCD RCL RCH RBS STAT CMIN CMAX
  --factory-reset        forget what the UPS kept: start from the factory
                         values (under --firmware and --set) and store them

Memory: given a machine root (--root, else $MAINSGUARD_ROOT), the UPS keeps
its values and its firmware version (after an upgrade) in
<root>/ups-sim.state, as a real UPS keeps them across a power cycle; each
change a setting command or an upgrade makes is written at once. --firmware
and --set win over what was kept. A missing file is a factory-new UPS; a
damaged one is reported, copied to ups-sim.state.bad and left in place until
the next change; the UPS then starts from its factory values. Without a
root nothing is kept.

Firmware image:
  --write-image FILE     write an upgrade image file that the program takes
                         and this UPS accepts, then end (status 0; 1 when
                         FILE cannot be written)

Where and how:
  --root DIR             machine root (default: $MAINSGUARD_ROOT, else
                         /var/lib/mainsguard for root, else
                         $XDG_STATE_HOME/mainsguard)
  --port COMn            port name, COM1 to COM9 (default COM1); an old link
                         is replaced, anything else in its place is refused
  --log FILE             append the command log to FILE (default: stderr)
  --full-speed           reply at once instead of at 19200-baud pace
  --reply-latency MS     from a command's CR to its reply (default 2)
  --gap MS               between the parts of two-part answers (default 30)
  --block-gap MS         the same for firmware blocks: echo, verdict, closing
                         text (default: as --gap)
  --restart MS           deaf while restarting after "#upgr"/"@nwst#" (1000)

Faults:
  --silent               answer nothing at all
  --silent-only PREFIX   answer nothing to commands starting with PREFIX
  --delay MS[@PREFIX]    answer MS later (all commands, or those with PREFIX)
  --short N[@PREFIX]     leave the last N bytes of each reply out
  --long N[@PREFIX]      add N bytes to each reply
  --garble               scramble every reply byte (lengths stay)
  --garble-only PREFIX   scramble the replies to commands with PREFIX
  --silent-after N       answer commands 1 to N, then nothing
  --disappear-at N[:B]   at command N send only B reply bytes, then go away
  --disappear-at-block K[:B]  the same at firmware block K
  --refuse KEY           answer the setting KEY as usual but keep the old value
  --resend-at K[:T]      answer firmware block K with "resend" (T times, 1)
  --silent-at K[:T]      neither echo nor answer block K (T times; -1: always)
  --bad-checksum-at K[:T]  damage block K on the way in: its checksum fails

Bad input: unknown commands (and commands the firmware does not have yet)
are answered like the probe, CR LF then "?err02" CR LF (boot loader:
"err000" CR LF); a bare CR gets nothing; a command is cut at 64 bytes; a
setting with a value the UPS cannot take is answered "rejected" and not kept.
Everything ignored is written to the log.

Exit status: 0 after SIGTERM/SIGINT, 2 for a bad option or a port link that
cannot be made, 1 when the pseudo-terminal or the listening socket cannot be
opened.
)";
}

}  // namespace mg::sim
