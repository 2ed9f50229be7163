/*
 * Keeps the simulated UPS's firmware version and parameter values in a text file. At start-up the
 * file is parsed and merged into the options, with values given there taking precedence;
 * afterwards a listener on the simulator writes a fresh snapshot after each change. Start only
 * edits the options, so it has to run before the simulator is set up from them. Trouble with the
 * file is reported through the message callback and does not stop the simulator.
 */
#include "sim/lib/ups_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "sim/lib/sim_options.h"
#include "sim/lib/ups_replies.h"
#include "sim/lib/ups_simulator.h"

namespace mg::sim {

namespace {

constexpr int kMinValue = -9999;
constexpr int kMaxValue = 99999;

// Takes an optional minus and one to five digits, which keeps the sum far from overflow. "-" alone
// and an empty text fail the length test; "-12000" has five digits but fails the range test. *out
// is written only on success.
bool ToValue(std::string_view t, int* out) {
  size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
  if (i == t.size() || t.size() - i > 5) return false;
  int v = 0;
  for (size_t j = i; j < t.size(); ++j) {
    if (t[j] < '0' || t[j] > '9') return false;
    v = v * 10 + (t[j] - '0');
  }
  v = i ? -v : v;
  if (v < kMinValue || v > kMaxValue) return false;
  *out = v;
  return true;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

UpsMemory MemoryOf(const UpsConfig& config) {
  UpsMemory m{config.firmware, DefaultValues()};
  for (const auto& [k, v] : config.values) m.values[k] = v;
  return m;
}

// The order matters to ParseUpsMemory: format has to be the first key and end the last. The values
// between them follow the map's keyword order.
std::string FormatUpsMemory(const UpsMemory& memory) {
  std::string text =
      "# The memory of mainsguard-ups-sim: kept across restarts, replaced whole\n"
      "# after each change. Delete it (or start with --factory-reset) for a\n"
      "# factory-new UPS.\n"
      "format=1\n"
      "firmware=" + memory.firmware + "\n";
  for (const auto& [k, v] : memory.values) text += k + "=" + std::to_string(v) + "\n";
  return text + "end=ok\n";
}

// Collects everything in a local copy that starts from the factory values and moves it to *out
// only at the end, so a bad file leaves *out untouched.
bool ParseUpsMemory(std::string_view text, UpsMemory* out, std::string* why) {
  const std::map<std::string, int> factory = DefaultValues();
  UpsMemory m{"", factory};
  std::set<std::string> seen;
  bool ended = false;
  int number = 0;
  auto fail = [&](const std::string& what) {
    *why = number > 0 ? "line " + std::to_string(number) + ": " + what : what;
    return false;
  };
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++number;
    // Skipped before the end test below, so comments and empty lines may still follow "end=ok".
    if (line.empty() || line[0] == '#') continue;
    if (ended) return fail("text after the end line");
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("not KEY=VALUE: " + std::string(line));
    const std::string key(line.substr(0, eq));
    const std::string_view value = line.substr(eq + 1);
    if (!seen.insert(key).second) return fail(key + " given twice");
    // The key has just been inserted, so a size of 1 means this is the first key in the file.
    if (seen.size() == 1 && key != "format") return fail("the first line is not format=1");
    if (key == "format") {
      if (value != "1") return fail("format " + std::string(value) + " is not known (1 is)");
    } else if (key == "firmware") {
      if (VersionNumber(value) < 0) return fail("firmware " + std::string(value) + " is not NN.NN");
      m.firmware = std::string(value);
    } else if (key == "end") {
      if (value != "ok") return fail("end=" + std::string(value) + " instead of end=ok");
      ended = true;
    } else if (factory.count(key) != 0) {
      if (!ToValue(value, &m.values[key]))
        return fail(key + "=" + std::string(value) + " is not a whole number from -9999 to 99999");
    } else {
      return fail("unknown key " + key);
    }
  }
  // With number at 0, fail leaves out the line prefix, since the faults below concern the whole
  // file.
  number = 0;
  if (seen.empty()) return fail("the file is empty");
  if (!ended) return fail("it ends before its end line (cut short)");
  if (m.firmware.empty()) return fail("no firmware line");
  *out = std::move(m);
  return true;
}

// The command-line root beats the environment, and an empty result tells UpsMemoryFile to keep
// nothing. Trailing slashes are dropped, so "/srv/ups/" and "/srv/ups" give the same path.
std::string UpsMemoryPath(const std::string& optionRoot, const char* envRoot) {
  std::string root = !optionRoot.empty() ? optionRoot : envRoot != nullptr ? envRoot : "";
  if (root.empty()) return "";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root + "/" + kUpsMemoryFileName;
}

bool SaveUpsMemory(const std::string& path, const UpsMemory& memory, std::string* error) {
  std::error_code ec;
  // An error here is not looked at, because a directory that is still missing makes the open below
  // fail and report it.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // The temporary file sits beside the target because rename cannot cross file systems; the
  // process id keeps two running simulators from writing to the same one.
  const std::string tmp = path + ".new." + std::to_string(getpid());
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = Errno("cannot write " + tmp);
    return false;
  }
  const std::string text = FormatUpsMemory(memory);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    // An interrupted write is repeated, and a partial one continues from done.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The data is flushed before the rename, so that a crash cannot leave the final name pointing at
  // contents that never reached the disk.
  const bool written = done == text.size() && fsync(fd) == 0;
  // The message is built before close, which could overwrite errno.
  if (!written) *error = Errno("cannot write " + tmp);
  close(fd);
  if (written && rename(tmp.c_str(), path.c_str()) != 0) {
    *error = Errno("cannot rename " + tmp + " to " + path);
  } else if (written) {
    return true;
  }
  unlink(tmp.c_str());
  return false;
}

UpsMemoryFile::UpsMemoryFile(std::string path, Say say) : path_(std::move(path)), say_(std::move(say)) {}

void UpsMemoryFile::Start(SimOptions* options) {
  if (path_.empty()) return;
  UpsConfig& ups = options->ups;
  // The stored file is not even read here. MemoryOf puts the option values over the factory ones,
  // so values given with --set end up in the new file.
  if (options->factoryReset) {
    Save(MemoryOf(ups));
    return;
  }
  std::error_code ec;
  // Only a file known to be missing is passed over silently; when the check itself fails, the read
  // below gets to report it.
  if (!std::filesystem::exists(path_, ec) && !ec) return;
  std::ifstream in(path_, std::ios::binary);
  // Opening a directory for reading can succeed, hence the separate test for a regular file.
  if (!in || !std::filesystem::is_regular_file(path_, ec)) {
    say_("cannot read " + path_ + "; starting from the factory values");
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  UpsMemory stored;
  std::string why;
  if (!ParseUpsMemory(text.str(), &stored, &why)) {
    // Keep what was there: the copy stays until the user removes it, the
    // file itself until the next change replaces it.
    const std::string copy = path_ + ".bad";
    std::filesystem::copy_file(path_, copy, std::filesystem::copy_options::overwrite_existing, ec);
    say_(path_ + " is damaged (" + why + "); starting from the factory values" +
         (ec ? " (no copy: " + ec.message() + ")" : "; a copy is in " + copy));
    return;
  }
  if (!options->firmwareGiven) ups.firmware = stored.firmware;
  // emplace leaves an existing key alone, which is what gives the options precedence over the
  // file.
  for (const auto& [k, v] : stored.values) ups.values.emplace(k, v);  // --set wins
}

void UpsMemoryFile::Attach(UpsSimulator& ups) {
  if (path_.empty()) return;
  // The listener holds both this object and the simulator by reference, so both must live as long
  // as it can be called. It reads the values when called, so a change has to be stored before it
  // is announced.
  ups.SetMemoryListener([this, &ups] { Save({ups.Firmware(), ups.Values()}); });
}

void UpsMemoryFile::Save(const UpsMemory& memory) {
  std::string error;
  if (!SaveUpsMemory(path_, memory, &error)) say_(error + "; the change is not kept across a restart");
}

}  // namespace mg::sim
