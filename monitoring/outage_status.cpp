/*
 * Turns the outage record into a tray picture and finished sentences. The functions test the
 * record's facts in a fixed order, so an earlier test hides the later ones, then pick a text
 * number and fill in its values through Text. Nothing is kept between calls: a caller has to ask
 * again once the record or the alarm's countdown has changed.
 */
#include "monitoring/outage_status.h"

#include <cstdio>
#include <ctime>

#include "support/language.h"
#include "support/text_number.h"

namespace mg {

namespace {

constexpr int kTipOnBattery = 3660;
constexpr int kTipCriticalCounting = 3661;
constexpr int kTipCritical = 3662;
constexpr int kTipShutdown = 3663;
constexpr int kMainsPresent = 3666;
constexpr int kMainsFailedSince = 3667;
constexpr int kMainsNoLines = 3668;
constexpr int kUpsNormal = 3669;
constexpr int kUpsShutdownAt = 3670;
constexpr int kUpsCritical = 3671;
constexpr int kUpsShuttingDown = 3672;
constexpr int kUpsNoLines = 3678;
constexpr int kLastShutdownNone = 3673;
constexpr int kLastShutdownAt = 3674;
constexpr int kShutdownNormal = 3675;
constexpr int kShutdownForced = 3676;
constexpr int kLastShutdownRaw = 3677;

std::string Text(const TextState& texts, int id, const std::vector<std::string>& args = {}) {
  return FillPlaceholders(LanguageString(texts, id), args);
}

}  // namespace

std::int64_t AlarmSecondsLeft(std::int32_t countdownMs) {
  // Counts the ticks still to come, one second apart. 1500 ms goes to 500, then to -500, and the
  // third tick acts: 1500 / 1000 + 2 = 3. A countdown of 0 still needs two ticks, a negative one
  // acts on the next.
  return countdownMs < 0 ? 1 : std::int64_t{countdownMs} / 1000 + 2;
}

std::string ClockText(std::int64_t wallMs, bool seconds) {
  const std::time_t t = static_cast<std::time_t>(wallMs / 1000);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, seconds ? "%H:%M:%S" : "%H:%M", &local);
  return buf;
}

OutageTray OutageTrayState(const TextState& texts, const OutageFacts& facts) {
  const OutageRecord& r = facts.record;
  if (r.shutdownRequested) return {kTrayIconShutdown, Text(texts, kTipShutdown)};
  if (r.critical) {
    if (facts.alarmCounting) {
      return {kTrayIconCritical, Text(texts, kTipCriticalCounting,
                                      {DurationText(AlarmSecondsLeft(facts.alarmCountdownMs))})};
    }
    return {kTrayIconCritical, Text(texts, kTipCritical)};
  }
  // A failure time of 0 means the mains are present, so the time itself serves as the flag.
  if (r.mainsFailedWallMs != 0) return {kTrayIconOnBattery, Text(texts, kTipOnBattery)};
  return {};
}

std::string MainsStatusLine(const TextState& texts, const OutageRecord& record) {
  if (record.noModemLines) return Text(texts, kMainsNoLines);
  // Until CTS has been judged, a failure time of 0 proves nothing, so this test has to come before
  // the one that reports the mains present.
  if (!record.ctsJudged) return {};
  if (record.mainsFailedWallMs == 0) return Text(texts, kMainsPresent);
  return Text(texts, kMainsFailedSince, {ClockText(record.mainsFailedWallMs, false)});
}

std::string UpsStatusLine(const TextState& texts, const OutageFacts& facts) {
  const OutageRecord& r = facts.record;
  if (r.noModemLines) return Text(texts, kUpsNoLines);
  if (!r.cdJudged) return {};
  if (r.shutdownRequested) return Text(texts, kUpsShuttingDown);
  if (!r.critical) return Text(texts, kUpsNormal);
  // A clock time is promised only while the alarm counts and a moment is stored; otherwise the
  // line falls back to plain "critical".
  if (facts.alarmCounting && r.shutdownAtWallMs != 0) {
    return Text(texts, kUpsShutdownAt, {ClockText(r.shutdownAtWallMs, true)});
  }
  return Text(texts, kUpsCritical);
}

std::string LastShutdownLine(const TextState& texts, const std::string& stored) {
  if (stored.empty()) return Text(texts, kLastShutdownNone);
  // "dd.mm.yyyy HH:MM:SS Mode: n", as the shutdown sequence writes it.
  char date[11] = {};
  char clock[9] = {};
  int mode = 0;
  int used = 0;
  const int fields =
      std::sscanf(stored.c_str(), "%10[0-9.] %8[0-9:] Mode: %d%n", date, clock, &mode, &used);
  // %n is not counted in the result and stores how many characters were read. A 10-character date,
  // an 8-character time and "Mode: 1" give 27, which must equal the whole length, so trailing text
  // sends the value to the raw display.
  const bool parsed =
      fields == 3 && static_cast<std::size_t>(used) == stored.size() && (mode == 1 || mode == 2);
  if (!parsed) return Text(texts, kLastShutdownRaw, {stored});
  return Text(texts, kLastShutdownAt,
              {date, clock, Text(texts, mode == 1 ? kShutdownNormal : kShutdownForced)});
}

}  // namespace mg
