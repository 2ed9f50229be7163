#pragma once
// The history as a CSV file (RFC 4180): a header line "time,event,detail",
// then one line per event, oldest first. time is RFC 3339 local time with
// milliseconds and the UTC offset; event is the event's name as stored
// ("mains-failed"), the same in every language; detail as stored. A field
// that holds a comma, a double quote, a carriage return or a line feed is
// put in double quotes, with each double quote inside doubled. Lines end in
// CR LF; the text is UTF-8 as the store holds it, without a byte order mark.

#include <string>
#include <string_view>
#include <vector>

#include "platform/history.h"

namespace mg {

std::string CsvField(std::string_view text);
std::string HistoryCsv(const std::vector<HistoryEvent>& events);

// Writes text to path as a whole: into a new file beside it first, which
// then takes the name, so a failed write leaves a file already at path as
// it was. false with the system's reason in *error (may be nullptr).
bool WriteWholeFile(const std::string& path, const std::string& text, std::string* error);

}  // namespace mg
