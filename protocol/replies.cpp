#include "protocol/replies.h"

#include <cctype>

#include "platform/pump.h"
#include "platform/serial.h"
#include "protocol/commands.h"
#include "protocol/link_context.h"
#include "support/text_number.h"

namespace mg {

namespace {

constexpr std::string_view kBootLoaderAnswer = "err000";
constexpr std::string_view kNormalAnswer = "err02";
// How long the probe waits for the error text after a first read without it.
constexpr std::int64_t kSecondChanceMs = 1000;
// How long it waits for the line end once the text is there: the CR LF
// take about a millisecond at 19200 baud; a few passes leave room.
constexpr std::int64_t kLineEndWaitMs = 20;

// The probe's verdict on one read. "err000" first: a boot loader's answer
// may also hold the shorter text.
std::int32_t Classify(LinkState& link, std::string_view text) {
  if (text.find(kBootLoaderAnswer) != std::string_view::npos) {
    link.bootMode = true;
    return kProbeBootLoader;
  }
  if (text.find(kNormalAnswer) != std::string_view::npos) return kProbeNormal;
  return kProbeNoAnswer;
}

// Whether a line feed follows the error text of `verdict` in text.
bool LineEndAfter(std::string_view text, std::int32_t verdict) {
  const std::string_view answer = verdict == kProbeBootLoader ? kBootLoaderAnswer : kNormalAnswer;
  const std::size_t at = text.find(answer);
  return at != std::string_view::npos && text.find('\n', at + answer.size()) != std::string_view::npos;
}

// First occurrence of needle in haystack, ASCII letter case ignored.
std::size_t FindIgnoringCase(std::string_view haystack, std::string_view needle) {
  if (needle.empty() || needle.size() > haystack.size()) return std::string_view::npos;
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && lower(haystack[i + k]) == lower(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::string ReadReplyText(LinkContext& ctx) {
  if (ctx.serial == nullptr) return {};
  return ctx.serial->ReadAll();
}

std::int32_t ReplyField(std::string_view reply, std::string_view keyword, int width) {
  const std::size_t found = FindIgnoringCase(reply, keyword);
  const std::size_t p = found == std::string_view::npos ? 0 : found + 1;  // 1-based
  const std::size_t start = p + keyword.size() + 3;                       // 1-based
  if (width <= 0 || start > reply.size()) return 0;
  std::string field;
  for (char c : reply.substr(start - 1, static_cast<std::size_t>(width))) {
    if (c != ' ' && c != '\t' && c != '\n') field += c;
  }
  return TextToInt(field);
}

std::int32_t ProbeUps(LinkContext& ctx) {
  ctx.link.bootMode = false;
  if (!SendUpsCommand(ctx, kCmdProbe, true)) return kProbeNoAnswer;
  Pump* pump = ctx.pump;  // there is one: the command was answered
  // The UPS puts a line break before its error text, and a read may cut the
  // answer anywhere: the first one may take the break alone or part of the
  // text too. So everything taken counts together, and the answer is
  // complete as soon as its text and the line end after it are there. Only
  // eight more bytes without a text mean that none is coming.
  std::string text = ReadReplyText(ctx);
  const std::int64_t start = pump->NowMs();
  std::int64_t recognisedAt = -1;
  std::size_t more = 0;
  for (;;) {
    const std::int32_t verdict = Classify(ctx.link, text);
    if (verdict != kProbeNoAnswer) {
      // The line end is taken with the text, so that it does not spill into
      // the next command's reply; a UPS that sends none costs a few passes.
      if (recognisedAt < 0) recognisedAt = pump->NowMs();
      if (LineEndAfter(text, verdict) || pump->NowMs() - recognisedAt >= kLineEndWaitMs || ctx.ending)
        return verdict;
    } else if (ctx.ending || more >= static_cast<std::size_t>(ReplyBytes(ctx.link, EightByteReply)) ||
               pump->NowMs() - start >= kSecondChanceMs) {
      return kProbeNoAnswer;
    }
    pump->ProcessEvents();
    pump->Sleep(kReplyPassMs);
    const std::string part = ReadReplyText(ctx);
    text += part;
    more += part.size();
  }
}

}  // namespace mg
