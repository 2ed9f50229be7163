// Kills a process in the middle of settings saves, again and again, and
// checks the store after each kill: it opens, passes SQLite's integrity
// check and holds exactly the old or the new settings, never a mix.
//
// Each round forks a saver that writes settings A and B in turn with the
// real save (SaveRegistrySettings on the SQLite store), reporting each
// finished save on a pipe; after a random number of finished saves and a
// random further delay (so the kill lands anywhere in a save, the commit
// included) it gets SIGKILL. Shared by the short test in the suite and the
// long harness in bench/.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/memory_registry.h"
#include "platform/linux/sqlite_registry.h"
#include "platform/registry.h"
#include "settings/registry_settings.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"

namespace mg::crash {

// Every value one save writes: "path|name" -> stored value.
using Saved = std::map<std::string, RegValue>;

// Passes everything to a MemoryRegistry and records what was set.
class RecordingStore : public RegistryBackend {
 public:
  long OpenKey(std::uint32_t h, std::string_view p) override { return mem.OpenKey(h, p); }
  long CreateKey(std::uint32_t h, std::string_view p) override { return mem.CreateKey(h, p); }
  long QueryValue(std::uint32_t h, std::string_view p, std::string_view n, RegValue* o) override {
    return mem.QueryValue(h, p, n, o);
  }
  long SetValue(std::uint32_t h, std::string_view p, std::string_view n, const RegValue& v) override {
    saved[std::string(p) + "|" + std::string(n)] = v;
    return mem.SetValue(h, p, n, v);
  }
  long Flush(std::uint32_t h, std::string_view p) override { return mem.Flush(h, p); }
  long BeginBatch() override { return mem.BeginBatch(); }
  long CommitBatch() override { return mem.CommitBatch(); }
  void RollbackBatch() override { mem.RollbackBatch(); }

  MemoryRegistry mem;
  Saved saved;
};

// The main window holding settings set `which` (0: A, 1: B), differing in
// every value a save writes except the program version.
inline void FillWindow(frmMain& w, int which) {
  if (w.cmbCOMPorts.ListCount() == 0)
    for (int n = 1; n <= 9; ++n) w.cmbCOMPorts.AddItem("COM" + std::to_string(n));
  if (w.cmbAccuType.ListCount() == 0)
    for (const char* t : {"a", "b", "c"}) w.cmbAccuType.AddItem(t);
  if (w.cboShutDownOption.ListCount() == 0)
    for (const char* t : {"x", "y"}) w.cboShutDownOption.AddItem(t);
  (void)w.cmbCOMPorts.SetListIndex(which == 0 ? 0 : 2);
  (void)w.cmbAccuType.SetListIndex(which == 0 ? 1 : 2);
  (void)w.cboShutDownOption.SetListIndex(which);
  for (CheckBox* c : {&w.chkUPSinstall, &w.chkEnableNotifications, &w.chkEnableCriticalAlarmTime,
                      &w.chkShutDownAction, &w.chkIgnoreMissingUPS, &w.chkTWL, &w.chkSDT, &w.chkPOT})
    c->SetValue(which);
  int n = which == 0 ? 10 : 50;
  for (TextBox* t : {&w.txtFirstFalueTime, &w.txtSubsequentFailureTime, &w.txtCriticalAlarmTime,
                     &w.txtTWLMin, &w.txtTWLSec, &w.txtSDTMin, &w.txtSDTSec, &w.txtPOTMin,
                     &w.txtPOTSec, &w.txtLCS})
    t->SetText(std::to_string(n++));
  w.txtExecuteProgramm.SetText(which == 0 ? "/bin/true" : "/usr/local/bin/before-shutdown --now");
  w.optPowerFailLevel[0].SetValue(which == 0);
  w.optPowerFailLevel[1].SetValue(which != 0);
}

// Saves set `which` into `store` through the real save.
inline bool SaveSet(RegistryBackend& store, int which) {
  frmMain w;
  FillWindow(w, which);
  AppContext ctx;
  SetMainWindow(ctx, &w);
  ctx.registry = &store;
  return SaveRegistrySettings(ctx).stored;
}

// What a save of set `which` writes.
inline Saved Expected(int which) {
  RecordingStore rec;
  SaveSet(rec, which);
  return rec.saved;
}

// The store's file: opens, passes the integrity check. Empty when it does;
// else why not.
inline std::string IntegrityProblem(const std::string& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close_v2(db);
    return why;
  }
  std::string result;
  const int rc = sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* out, int, char** v, char**) {
        static_cast<std::string*>(out)->append(v[0] ? v[0] : "");
        return 0;
      },
      &result, nullptr);
  sqlite3_close_v2(db);
  if (rc != SQLITE_OK) return "integrity check failed to run";
  return result == "ok" ? "" : result;
}

// Which set the store holds: 0 (A), 1 (B), or -1 (a mix or something
// else).
inline int WhichSet(RegistryBackend& store, const Saved& a, const Saved& b) {
  bool isA = true, isB = true;
  for (const auto& [key, value] : a) {
    const size_t bar = key.find('|');
    RegValue got;
    if (store.QueryValue(kHkeyLocalMachine, key.substr(0, bar), key.substr(bar + 1), &got) != kRegOk)
      return -1;
    isA = isA && got.type == value.type && got.data == value.data;
    const RegValue& other = b.at(key);
    isB = isB && got.type == other.type && got.data == other.data;
  }
  return isA ? 0 : isB ? 1 : -1;
}

struct CrashReport {
  int rounds = 0;
  int intact = 0;
  int heldA = 0, heldB = 0;
  std::vector<std::string> failures;  // "round N: what"
};

// Runs `rounds` kill rounds on the store under `root` (which must hold no
// store yet). The kill comes after 0..2 finished saves plus 0..maxDelayUs.
inline CrashReport RunCrashRounds(const std::string& root, int rounds, std::uint32_t seed,
                                  int maxDelayUs = 30000) {
  CrashReport report;
  const Saved a = Expected(0), b = Expected(1);
  {
    SqliteRegistry store(root);
    if (!SaveSet(store, 0)) {
      report.failures.push_back("the first save failed");
      return report;
    }
  }
  std::mt19937 rng(seed);
  const std::string file = root + "/registry.sqlite";
  for (int round = 1; round <= rounds; ++round) {
    ++report.rounds;
    int done[2];
    if (pipe(done) != 0) {
      report.failures.push_back("round " + std::to_string(round) + ": no pipe");
      break;
    }
    const int first = static_cast<int>(rng() % 2);
    const pid_t pid = fork();
    if (pid == 0) {
      close(done[0]);
      SqliteRegistry store(root);
      for (int which = first;; which = 1 - which) {
        if (!SaveSet(store, which)) _exit(3);
        const char c = 'x';
        if (write(done[1], &c, 1) != 1) _exit(4);
      }
    }
    close(done[1]);
    const int waitSaves = static_cast<int>(rng() % 3);
    for (int i = 0; i < waitSaves; ++i) {
      char c;
      if (read(done[0], &c, 1) != 1) break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % static_cast<unsigned>(maxDelayUs)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(done[0]);
    const std::string where = "round " + std::to_string(round) + ": ";
    if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
      report.failures.push_back(where + "the saver ended on its own (status " +
                                std::to_string(status) + ")");
      continue;
    }
    if (const std::string p = IntegrityProblem(file); !p.empty()) {
      report.failures.push_back(where + "integrity: " + p);
      continue;
    }
    SqliteRegistry store(root);
    if (const std::string r = store.TakeStartupReport(); !r.empty()) {
      report.failures.push_back(where + r);
      continue;
    }
    const int held = WhichSet(store, a, b);
    if (held < 0) {
      report.failures.push_back(where + "the store holds a mix of old and new settings");
      continue;
    }
    ++report.intact;
    ++(held == 0 ? report.heldA : report.heldB);
  }
  return report;
}

}  // namespace mg::crash
