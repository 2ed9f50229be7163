// The hidden tray window: its load order, the icon record and its tooltip.
#include <gtest/gtest.h>

#include "platform/fake/fake_tray.h"
#include "platform/linux/strings_file.h"
#include "shell/frm_main.h"
#include "support/language.h"
#include "shell/tray_window.h"

namespace mg {
namespace {

// Drives the tray window directly, without going through Main. The window is constructed from ctx
// and must therefore be declared after it.
struct TrayHarness {
  FakeTray tray;
  AppContext ctx;
  frmDummyTrayIcon window{ctx};
  std::vector<std::string> log;

  TrayHarness() {
    ctx.tray = &tray;
    SetTrayWindow(ctx, &window);
    window.LoadString = [](int id) { return "tip " + std::to_string(id); };
    // Writes down the icon number at the moment of the call, so "icon=1" in the log proves that
    // the icon was added before the main window loaded.
    ctx.hooks.loadMainWindow = [this] { log.push_back("loadMain icon=" + std::to_string(tray.icon)); };
    // Takes the place of the real translation: it logs the form's name and changes no caption.
    window.Translate = [this](Form& f) { log.push_back("translate " + f.Name()); };
  }
};

TEST(TrayWindow, LoadAddsIconOneThenLoadsMainThenTranslates) {
  TrayHarness h;
  h.window.Load();
  EXPECT_EQ(h.log, (std::vector<std::string>{"loadMain icon=1", "translate frmDummyTrayIcon"}));
  ASSERT_EQ(h.tray.calls.size(), 1u);
  EXPECT_EQ(h.tray.calls[0].op, "add");
  EXPECT_EQ(h.tray.tip, "tip 1400");
  // A loaded window stays loaded: a second Load runs nothing again.
  h.window.Load();
  EXPECT_EQ(h.log.size(), 2u);
  EXPECT_EQ(h.tray.calls.size(), 1u);
}

TEST(TrayWindow, UpdateChangesPictureAndTooltip) {
  TrayHarness h;
  h.window.Load();
  // After Load has added the icon, an update must modify that icon and not add a second one. The
  // picture and the string id are independent arguments: picture 3, text "tip 1402".
  h.window.UpdateTrayIcon(3, 1402);
  EXPECT_EQ(h.tray.calls.back().op, "modify");
  EXPECT_EQ(h.tray.icon, 3);
  EXPECT_EQ(h.tray.tip, "tip 1402");
  EXPECT_EQ(h.window.IconIndex(), 3);
}

TEST(TrayWindow, TooltipIsCutTo63Characters) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {std::string(63, 'a'), std::string(63, 'a')},
      {std::string(64, 'a'), std::string(63, 'a')},
      {std::string(200, 'b'), std::string(63, 'b')},
      {"", ""},
      // Characters, not bytes: an umlaut is never split.
      {std::string(62, 'a') + "\xC3\xBC\xC3\xBC", std::string(62, 'a') + "\xC3\xBC"},
      {std::string(70, 'a').replace(0, 1, "\xE2\x82\xAC"), "\xE2\x82\xAC" + std::string(62, 'a')},
  };
  // The limit counts characters. 62 letters and two umlauts are 64 characters in 66 bytes; the cut
  // keeps 63 characters in 64 bytes. The three-byte sign in the last row counts as one, which
  // leaves room for 62 letters.
  for (const auto& c : cases) {
    TrayHarness h;
    h.window.LoadString = [&](int) { return c.text; };
    // Creating the icon does not need a loaded window, so the main window hook stays out of this
    // test.
    h.window.CreateTrayIcon(2, 1401);
    EXPECT_EQ(h.tray.tip, c.expected) << c.text;
  }
}

TEST(TrayWindow, TooltipComesFromTheLanguageInUse) {
  FileLanguageStrings strings;
  TrayHarness h;
  h.ctx.texts.source = &strings;
  h.ctx.texts.programDirectory = MG_SOURCE_DATA_DIR;
  // With no LoadString set, the window takes the text from the language strings in ctx.texts.
  h.window.LoadString = nullptr;
  h.window.CreateTrayIcon(2, 1401);
  const std::string expected = LanguageString(h.ctx.texts, 1401);
  // Guards the comparison below, which would also hold if both texts were empty.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(h.tray.tip, CutToCharacters(expected, kTrayTipMax));
}

TEST(TrayWindow, LoadClearsTheMainWindowLoadedFlag) {
  TrayHarness h;
  // Set on purpose, so that Load has something to clear. The flag must be false before the main
  // window hook runs, not merely after Load returns.
  h.ctx.shell.mainFormLoaded = true;
  bool flagDuringMainLoad = true;
  h.ctx.hooks.loadMainWindow = [&] { flagDuringMainLoad = h.ctx.shell.mainFormLoaded; };
  h.window.Load();
  EXPECT_FALSE(flagDuringMainLoad);
}

TEST(TrayWindow, UnloadTakesTheIconAlongOnlyIfStillThere) {
  TrayHarness h;
  h.window.Load();
  h.window.Unload();
  EXPECT_FALSE(h.tray.shown);
  EXPECT_FALSE(h.window.IsLoaded());
  // The count for a plain load and unload, one add and one remove, used as the yardstick for the
  // second harness.
  const auto calls = h.tray.calls.size();

  TrayHarness g;
  g.window.Load();
  // The icon is already gone when Unload runs, so Unload must not ask the tray to remove it again.
  g.window.RemoveFromTray();
  g.window.Unload();
  EXPECT_EQ(g.tray.calls.back().op, "remove");
  EXPECT_EQ(g.tray.calls.size(), calls);  // add, remove: no second removal
}

TEST(TrayWindow, NoTrayHostAndNoTrayAtAllAreNotFatal) {
  TrayHarness h;
  h.tray.available = false;
  h.window.Load();
  h.window.UpdateTrayIcon(4, 1403);
  EXPECT_EQ(h.window.IconIndex(), 4);  // the state is kept for a later look
  EXPECT_FALSE(h.tray.shown);

  TrayHarness none;
  // A null tray differs from an unavailable one: there is no object to call. The hook still works
  // because it reads the harness's own tray member, and both log entries, main window and
  // translation, are expected.
  none.ctx.tray = nullptr;
  none.window.Load();
  none.window.Unload();
  EXPECT_EQ(none.log.size(), 2u);
}


TEST(TrayWindow, MenuEntriesInOrderWithTheirCaptionsInBothLanguages) {
  FileLanguageStrings strings;
  const struct {
    const char* file;
    std::vector<std::string> captions;
  } languages[] = {
      {"\\languageENG.dll",
       {"Configuration\u2026", "-", "Import settings\u2026", "Export settings\u2026", "-",
        "Security\u2026", "-", "Exit"}},
      {"\\languageGER.dll",
       {"Konfiguration\u2026", "-", "Einstellungen importieren\u2026",
        "Einstellungen exportieren\u2026", "-", "Sicherheit\u2026", "-", "Beenden"}},
  };
  for (const auto& l : languages) {
    TrayHarness h;
    // Assigns the whole structure, so members not named here return to their defaults.
    h.ctx.texts = {.source = &strings, .programDirectory = MG_SOURCE_DATA_DIR, .languageFile = l.file};
    // The harness's hook only logs, which would leave the captions untranslated.
    h.window.Translate = nullptr;
    h.window.Load();
    std::vector<std::string> names, captions;
    for (MenuItem* item : h.window.MenuItems()) {
      names.push_back(item->Name());
      captions.push_back(item->Caption());
    }
    // The names are the same in both languages; only the captions depend on the language file.
    EXPECT_EQ(names, (std::vector<std::string>{"mnuConfiguration", "mnuSep1", "mnuImport", "mnuExport",
                                               "mnuSep2", "mnuSecConfig", "mnuSep3", "mnuExit"}));
    EXPECT_EQ(captions, l.captions);
  }
}

TEST(TrayWindow, DoubleClickOpensTheHiddenMainWindowOnlyWhenItMayActNow) {
  const struct {
    bool loaded, enabled, visible, opens;
  } cases[] = {
      {true, true, false, true},   // hidden: Configuration runs
      {true, true, true, false},   // already visible: nothing
      {false, true, false, false}, // main window still loading
      {true, false, false, false}, // a dialog of the program is open
  };
  for (const auto& c : cases) {
    TrayHarness h;
    frmMain main;
    // The double click consults the main window's enabled and visible state, so the window must be
    // registered first.
    SetMainWindow(h.ctx, &main);
    int configuration = 0;
    // Counts the runs of the Configuration entry in place of its real action.
    h.window.mnuConfiguration.OnClick = [&] { ++configuration; };
    h.window.Load();
    // Set after Load, because Load clears this flag.
    h.ctx.shell.mainFormLoaded = c.loaded;
    main.SetEnabled(c.enabled);
    main.SetVisible(c.visible);
    h.window.Form_MouseMove(kTrayLeftDoubleClick);
    // Must not run Configuration as well, so the total stays at one for the first row.
    h.window.Form_MouseMove(kTrayRightButtonUp);  // the tray opens the menu itself
    EXPECT_EQ(configuration, c.opens ? 1 : 0) << c.loaded << c.enabled << c.visible;
    // Visibility plays no part here: with the main window already visible a double click does
    // nothing, yet the menu may open.
    EXPECT_EQ(h.window.MenuMayOpen(), c.loaded && c.enabled);
  }
}

TEST(TrayWindow, MissingTrayHostIsReportedOnce) {
  TrayHarness h;
  h.tray.available = false;
  // Capturing starts before Load, which already tries to create the icon; the two calls after it
  // are further attempts.
  testing::internal::CaptureStderr();
  h.window.Load();
  h.window.CreateTrayIcon(2, 1401);
  h.window.CreateTrayIcon(1, 1400);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("no system tray"), std::string::npos) << said;
  // The first and last occurrence coincide only if the message appears once. If it were missing
  // both would be npos and equal too, which is why the check above is needed.
  EXPECT_EQ(said.find("no system tray"), said.rfind("no system tray")) << said;
}

}  // namespace
}  // namespace mg
