// The program's file dialogs over a scripted dialog: a choice comes back
// split into directory and name, a cancel as cancelled with nothing in it,
// and the save dialog never shows a preset name.
#include <gtest/gtest.h>

#include "platform/controls.h"
#include "platform/fake/fake_file_dialogs.h"
#include "platform/fake/fake_system.h"
#include "platform/fake/memory_registry.h"
#include "platform/linux/strings_file.h"
#include "settings/registry_store.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "shell/file_dialogs.h"
#include "support/language.h"

namespace mg {
namespace {

class ProgramFileDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { ctx.fileDialogs = &dialogs; }
  FileDialogResult Open(const FileDialogSettings& s = {}, bool centre = true) {
    return program.Show(FileDialogs::Kind::Open, s, &owner, centre);
  }
  FileDialogResult Save(const FileDialogSettings& s = {}, bool centre = true) {
    return program.Show(FileDialogs::Kind::Save, s, &owner, centre);
  }
  AppContext ctx;
  FakeFileDialogs dialogs;
  ProgramFileDialogs program{ctx};
  Form owner{"frmMain"};
};

TEST_F(ProgramFileDialogsTest, ChoiceIsSplitIntoDirectoryAndNameAndCancelGivesNothing) {
  struct Case {
    const char* chosen;
    int count;
    const char* path;
    const char* file;
    bool cancelled;
  } const cases[] = {
      {"/home/ann/firmware/ups 2.07.bin", 1, "/home/ann/firmware/", "ups 2.07.bin", false},
      {"/start.bin", 1, "/", "start.bin", false},
      {"/home/jürgen/Übersicht ✓.ini", 1, "/home/jürgen/", "Übersicht ✓.ini", false},  // UTF-8 kept
      {"", 0, "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    dialogs.answers = {c.chosen};
    const FileDialogResult r = Open();
    EXPECT_EQ(r.count, c.count);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.file, c.file);
    EXPECT_EQ(r.cancelled, c.cancelled);
    EXPECT_EQ(r.FullPath(), c.cancelled ? "" : c.chosen);
  }
}

TEST_F(ProgramFileDialogsTest, CallerSettingsReachTheDialogAndSaveDropsThePresetName) {
  FileDialogSettings settings;
  settings.filter = std::string("Firmware (*.bin)\0*.bin\0", 24);
  settings.file = "ups.bin";
  settings.title = "Choose";
  settings.flags = kOfnSaveFlags;
  (void)Open(settings);
  (void)Save(settings, false);
  ASSERT_EQ(dialogs.calls.size(), 2u);
  EXPECT_EQ(dialogs.calls[0].kind, FileDialogs::Kind::Open);
  EXPECT_EQ(dialogs.calls[0].settings.file, "ups.bin");
  EXPECT_EQ(dialogs.calls[0].owner, &owner);
  EXPECT_TRUE(dialogs.calls[0].centre);
  EXPECT_EQ(dialogs.calls[1].kind, FileDialogs::Kind::Save);
  EXPECT_EQ(dialogs.calls[1].settings.file, "");
  EXPECT_EQ(dialogs.calls[1].settings.filter, settings.filter);
  EXPECT_EQ(dialogs.calls[1].settings.title, "Choose");
  EXPECT_FALSE(dialogs.calls[1].centre);
}

// Where a dialog starts: the caller's folder when it names one; else the
// folder last chosen in, kept in the store, while it still exists; else home.
TEST_F(ProgramFileDialogsTest, StartsInTheFolderLastChosenInElseHome) {
  MemoryRegistry registry;
  FakeSystemInfo system;
  ctx.registry = &registry;
  ctx.system = &system;
  system.directories = {"/home/user", "/srv/ups"};
  auto stored = [&] { return ReadRegistryValue(registry, kHkeyLocalMachine, kConfigurationKey, kLastFolderValue); };
  dialogs.answers = {"/srv/ups/a.ini", "", "/gone/b.ini", ""};

  FileDialogSettings caller;
  caller.initialDirectory = "/caller/";
  (void)Save();         // chosen in /srv/ups
  (void)Open();         // cancelled: remembers nothing
  (void)Open(caller);   // chosen in /gone, which then goes
  (void)Open();

  ASSERT_EQ(dialogs.calls.size(), 4u);
  EXPECT_EQ(dialogs.calls[0].settings.initialDirectory, "/home/user/");
  EXPECT_EQ(dialogs.calls[1].settings.initialDirectory, "/srv/ups/");
  EXPECT_EQ(dialogs.calls[2].settings.initialDirectory, "/caller/");
  EXPECT_EQ(dialogs.calls[3].settings.initialDirectory, "/home/user/");
  EXPECT_EQ(stored(), "/gone/");
}

// The dialog's own labels follow the language in use.
TEST_F(ProgramFileDialogsTest, DialogLanguageFollowsTheLanguageInUse) {
  FileLanguageStrings files;
  ctx.texts.source = &files;
  ctx.texts.programDirectory = MG_SOURCE_DATA_DIR;
  for (const auto& [setting, language] : {std::pair{"\\languageENG.dll", "en"}, std::pair{"\\languageGER.dll", "de"}}) {
    ctx.texts.languageFile = setting;
    (void)Open();
    EXPECT_EQ(dialogs.calls.back().settings.language, language) << setting;
  }
}

}  // namespace
}  // namespace mg
