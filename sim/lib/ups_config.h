#pragma once
// What a simulated UPS is set up as: firmware, mode, the parameter values it
// holds (in its own units) and the faults it should show. Shared by the
// in-process form and the program on a pseudo-terminal.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace mg::sim {

// Per-byte time on a 19200-baud line with 10 bits per byte, rounded up.
inline constexpr std::int64_t kByteTimeUs19200 = (10LL * 1000000 + 19200 - 1) / 19200;

// A reply fault: spoils the replies to the commands that start with `match`
// (every command when empty), `times` times (-1: every time).
struct ReplyFault {
  enum class Kind {
    Silent,  // no reply at all
    Delay,   // the reply starts `amount` ms later than usual
    Short,   // the last `amount` bytes of the reply are left out
    Long,    // `amount` extra bytes follow the reply
    Garble,  // every byte of the reply is scrambled (same length)
  };
  Kind kind = Kind::Silent;
  std::string match;
  int amount = 0;
  int times = -1;
};

// A fault at one firmware block (by block index = data offset / 64).
struct BlockFault {
  enum class Kind {
    Resend,       // the block is echoed and answered "resend"
    Silent,       // the block is neither echoed nor answered
    BadChecksum,  // one byte of the block is damaged on the way in, so the
                  // device's own checksum test fails (echo, then "resend")
  };
  Kind kind = Kind::Resend;
  int block = 0;
  int times = 1;  // how many arrivals of that block it spoils (-1: all)
};

struct UpsConfig {
  std::string firmware = "02.07";   // "NN.NN"
  bool bootLoader = false;          // starts in its boot loader ("err000")
  std::string date = "12.03.24";    // the 8 characters of the identity's date
  std::string model = "1000VA";     // the model word of the identity (6 chars)
  std::string upgradeTo;            // version after a complete upgrade; empty: "02.07"

  // Parameter values in the UPS's own units, by keyword (TWL, SDT, POT, LCS,
  // PFL, CTL, CTH, TMP, AGE, DIT, LTL, CCD, RCL, RCH, RBS, STAT, CMIN, CMAX).
  // Keys left out keep the defaults of DefaultValues().
  std::map<std::string, int> values;

  bool cts = true;  // in-process only: a pty has no modem lines
  bool cd = true;

  bool fullSpeed = false;    // replies without the 19200-baud line pace
  int replyLatencyMs = 2;    // from the command's CR to the first reply byte
  int answerGapMs = 30;      // between the parts of a two-part answer
                             // (probe, echo then verdict, "endeok" then text)
  int restartMs = 1000;      // deaf while restarting ("#upgr", "@nwst#")
  int blockGapMs = -1;       // between a firmware block's echo, verdict and
                             // closing text; -1: answerGapMs

  // Faults.
  std::vector<ReplyFault> replyFaults;
  int silentAfter = -1;              // commands 1..N answered, later ones not
  int disappearAt = -1;              // at command N (1-based) the device goes
  int disappearKeepBytes = 0;        //   away after this many reply bytes
  int disappearAtBlock = -1;         // the same at the first arrival of firmware
  int disappearAtBlockKeepBytes = 0; //   block K (by the index it names)
  std::set<std::string> refused;     // setting keywords taken but not kept
  std::vector<BlockFault> blockFaults;
};

// The values a fresh UPS holds, in its own units.
std::map<std::string, int> DefaultValues();

}  // namespace mg::sim
