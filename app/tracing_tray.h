#pragma once
// A Tray that reports each icon change on standard output before passing it
// on (MAINSGUARD_VERBOSE=1): lets a person or a test see which icon the
// program shows, and whether a tray host took it.

#include <cstdio>
#include <string>

#include "platform/tray.h"

namespace mg {

class TracingTray : public Tray {
 public:
  explicit TracingTray(Tray& inner) : inner_(inner) {
    inner_.OnMouse = [this](int action) {
      if (OnMouse) OnMouse(action);
    };
    inner_.OnMenuOpening = [this] { return !OnMenuOpening || OnMenuOpening(); };
    // What the menu on screen shows, as one line: lets a test check the
    // entries, their order and their language.
    inner_.OnMenuShown = [this](const std::vector<std::string>& shown) {
      std::string line;
      for (const std::string& entry : shown) line += (line.empty() ? "" : " | ") + entry;
      std::printf("mainsguard: tray menu: %s\n", line.c_str());
      std::fflush(stdout);
      if (OnMenuShown) OnMenuShown(shown);
    };
  }
  bool IsAvailable() override { return inner_.IsAvailable(); }
  bool Add(int icon, std::string_view tip) override {
    return Report("add", icon, tip, inner_.Add(icon, tip));
  }
  bool Modify(int icon, std::string_view tip) override {
    return Report("modify", icon, tip, inner_.Modify(icon, tip));
  }
  bool Remove() override {
    const bool done = inner_.Remove();
    std::printf("mainsguard: tray remove (%s)\n", done ? "removed" : "no icon");
    std::fflush(stdout);
    return done;
  }
  void SetMenu(const std::vector<MenuItem*>& items) override { inner_.SetMenu(items); }

 private:
  bool Report(const char* what, int icon, std::string_view tip, bool shown) {
    std::printf("mainsguard: tray %s icon %d (%s) %s\n", what, icon,
                shown ? "shown" : "no tray", std::string(tip).c_str());
    std::fflush(stdout);
    return shown;
  }
  Tray& inner_;
};

}  // namespace mg
