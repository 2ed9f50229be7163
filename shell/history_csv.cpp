/*
 * Turns history events into CSV text and puts a finished text on disk. HistoryCsv passes each
 * field through CsvField. WriteWholeFile knows nothing of CSV: it writes the bytes it is given to
 * path plus ".part" and renames that over path.
 */
#include "shell/history_csv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/history_timeline.h"

namespace mg {

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    // Together with the next line this doubles the quote: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string HistoryCsv(const std::vector<HistoryEvent>& events) {
  std::string csv = "time,event,detail\r\n";
  for (const HistoryEvent& e : events) {
    csv += CsvField(Rfc3339Local(e.timeMs)) + ',' + CsvField(e.event) + ',' + CsvField(e.detail) + "\r\n";
  }
  return csv;
}

bool WriteWholeFile(const std::string& path, const std::string& text, std::string* error) {
  const std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  int err = f == nullptr ? errno : 0;
  if (f != nullptr) {
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) err = errno != 0 ? errno : EIO;
    // Closing flushes: a full disk shows here at the latest.
    if (std::fclose(f) != 0 && err == 0) err = errno != 0 ? errno : EIO;
    if (err == 0 && std::rename(part.c_str(), path.c_str()) != 0) err = errno;
    // err was saved before this call, which may change errno; the reason reported stays that of
    // the first failure.
    if (err != 0) std::remove(part.c_str());
  }
  if (err == 0) return true;
  if (error != nullptr) *error = std::strerror(err);
  return false;
}

}  // namespace mg
