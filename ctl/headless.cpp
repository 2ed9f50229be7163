#include "ctl/headless.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "ctl/ctl_texts.h"

namespace mg::ctl {

namespace {

int g_signalPipe = -1;

void OnSignal(int) {
  const int saved = errno;
  const char byte = 's';
  if (g_signalPipe >= 0) (void)!write(g_signalPipe, &byte, 1);
  errno = saved;
}

std::string OneLine(std::string_view text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // CR LF and CR CR count as one break.
      while (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) ++i;
      if (!line.empty() && i + 1 < text.size()) line += "; ";
    } else {
      line += c;
    }
  }
  return line;
}

const char* LevelOf(int flags) {
  switch (flags & 0xF0) {
    case kMbIconError: return "error";
    case kMbIconExclamation: return "warning";
    case kMbIconQuestion: return "question";
    default: return "info";
  }
}

}  // namespace

void LogLine(std::ostream& out, const std::string& level, const std::string& text) {
  out << "mainsguardctl: " << level << ": " << OneLine(text) << "\n";
  out.flush();
}

int HeadlessDialogs::MessageBox(std::string_view text, std::string_view, int flags) {
  const std::string line = OneLine(text);
  shown_.push_back(line);
  if ((flags & 0xF0) == kMbIconError) ++errors_;
  const int buttons = flags & 0xF;
  if (buttons == kMbOk) {
    if (holding_) {
      held_.emplace_back(LevelOf(flags), line);
      return kIdOk;
    }
    LogLine(err_, LevelOf(flags), line);
    return kIdOk;
  }
  // A question.
  if (yes_) {
    LogLine(err_, "question", line + " " + Tr(kTxtQuestionYes));
    switch (buttons) {
      case kMbYesNo:
      case kMbYesNoCancel: return kIdYes;
      case kMbRetryCancel:
      case kMbAbortRetryIgnore: return kIdRetry;
      default: return kIdOk;
    }
  }
  unanswered_.push_back(line);
  LogLine(err_, "question", line + " " + Tr(kTxtQuestionNotAnswered));
  switch (buttons) {
    case kMbYesNo: return kIdNo;
    case kMbAbortRetryIgnore: return kIdAbort;
    default: return kIdCancel;
  }
}

void HeadlessDialogs::Release(const std::string& drop) {
  holding_ = false;
  const std::string dropped = OneLine(drop);
  for (const auto& [level, line] : held_) {
    if (drop.empty() || line != dropped) LogLine(err_, level, line);
  }
  held_.clear();
}

bool HeadlessTray::Modify(int, std::string_view tip) {
  if (log_ != nullptr && tip != lastTip_) {
    lastTip_ = std::string(tip);
    LogLine(*log_, "info", "state: " + lastTip_);
  }
  return true;
}

SignalWatch::SignalWatch(Pump& pump, std::function<void()> onSignal)
    : pump_(pump), onSignal_(std::move(onSignal)) {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_signalPipe = pipe_[1];
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  thread_ = std::thread([this] { Watch(); });
}

SignalWatch::~SignalWatch() {
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  g_signalPipe = -1;
  if (pipe_[1] >= 0) {
    const char quit = 'q';
    (void)!write(pipe_[1], &quit, 1);
  }
  if (thread_.joinable()) thread_.join();
  for (int fd : pipe_) {
    if (fd >= 0) close(fd);
  }
}

void SignalWatch::Watch() {
  for (;;) {
    pollfd p{pipe_[0], POLLIN, 0};
    if (poll(&p, 1, -1) < 0 && errno != EINTR) return;
    char buf[16];
    const ssize_t n = read(pipe_[0], buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == 'q') return;
      ++count_;
      pump_.Post(onSignal_);
    }
  }
}

}  // namespace mg::ctl
