#pragma once
// Internals of Rfc2217Link shared between the UI thread and the
// connection's I/O thread: the receive buffer, the send queue, the telnet
// state and the modem lines as the server last reported them.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/linux/serial_io.h"
#include "platform/rfc2217_codec.h"

namespace mg {

struct Rfc2217Shared : SerialIoShared {
  std::condition_variable changed;  // negotiation progress, loss

  // All below guarded by mutex.
  struct Chunk {
    std::string bytes;  // on the wire (escaped)
    bool data;          // user data may be discarded and held back; control may not
  };
  std::deque<Chunk> out;
  std::size_t frontSent = 0;  // bytes of out.front() already sent
  std::string in;             // received data for ReadAll
  bool overflowReported = false;

  rfc2217::TelnetDecoder decoder;
  bool agreed = false;      // the server took the COM-PORT-OPTION
  bool refused = false;     // it said no
  bool lost = false;        // connection gone
  bool opening = true;      // Open has not returned yet: no comm events
  bool suspended = false;   // the server asked us to hold data back
  int negotiationReplies = 0;
  unsigned acked = 0;       // bit per command code answered
  unsigned wanted = 0;      // bit per command code sent and expecting an answer
  bool haveState = false;
  unsigned char modem = 0;
  int wantDtr = -1;         // -1: never set; 0/1
  bool queued[3] = {};      // a comm event of this kind waits on the UI thread
  rfc2217::TelnetOptions options{};
};

// The kLevel* bits of a modem state the server reported.
inline int ModemLevels(unsigned char modem) {
  return ((modem & rfc2217::kModemCts) ? kLevelCts : 0) | ((modem & rfc2217::kModemCd) ? kLevelCd : 0);
}

// Queues ev for the handler on the UI thread, unless one of its kind is
// still waiting there: the handler reads the lines as they are when it runs,
// so a server that toggles a line without pause costs one queued event, not
// one per toggle. Dropped there when the port was closed or reopened in
// between. Call without the mutex.
void PostNetEvent(const std::shared_ptr<Rfc2217Shared>& shared, Pump& pump, std::uint64_t generation,
                  CommEvent ev);

// Queues a control message (never discarded, never held back). Mutex held.
void QueueControlLocked(Rfc2217Shared& s, std::string bytes);

// Sends what the socket takes now. Mutex held. false on a hard error.
bool FlushOutLocked(Rfc2217Shared& s, int fd);

// Bytes queued and not yet sent. Mutex held.
std::size_t QueuedLocked(const Rfc2217Shared& s);

// The first messages of a connection: binary both ways, suppress go-ahead
// and the COM-PORT-OPTION. Resets the option state. Mutex held.
std::string Rfc2217GreetingLocked(Rfc2217Shared& s);

// Marks the connection lost (once): clears the queue, wakes Open, and
// returns true when the caller must post CommEvent::LineError. Mutex held.
bool MarkLostLocked(Rfc2217Shared& s);

// The I/O thread: reads and decodes what the server sends, answers telnet
// negotiation, keeps the lines and posts comm events; pushes the send queue
// as the socket drains. Returns when stop is set (and wakeFd signalled) or
// the connection is lost.
void RunRfc2217IoThread(std::shared_ptr<Rfc2217Shared> shared, Pump& pump, int fd, int wakeFd,
                        std::uint64_t generation);

}  // namespace mg
