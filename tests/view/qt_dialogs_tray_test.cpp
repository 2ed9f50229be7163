// Message boxes and the tray icon without a screen (the offscreen
// platform): boxes go to the output stream, the tray is absent, and
// nothing of it may crash the program.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdio>
#include <string>

#include "platform/controls.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_tray.h"

namespace mg {
namespace {

bool Offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

TEST(QtDialogsWithoutDisplay, WriteTheTextAndAnswerWithTheDefaultButton) {
  if (!Offscreen()) GTEST_SKIP() << "needs the offscreen platform";
  EXPECT_FALSE(QtDialogs::DisplayUsable());
  const struct {
    int flags;
    int answer;
  } cases[] = {{kMbOk, kIdOk},           {kMbOkCancel | kMbIconQuestion, kIdOk},
               {kMbYesNo, kIdYes},       {kMbYesNoCancel | kMbIconExclamation, kIdYes},
               {kMbRetryCancel, kIdRetry}, {kMbAbortRetryIgnore | kMbIconError, kIdAbort}};
  for (const auto& c : cases) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    QtDialogs dialogs(out);
    EXPECT_EQ(dialogs.MessageBox("one\r\ntwo\rthree\r\r", "caption", c.flags), c.answer) << c.flags;
    std::rewind(out);
    char buf[64] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, out);
    std::fclose(out);
    EXPECT_EQ(std::string(buf, n), "one\ntwo\nthree\n\n\n") << c.flags;
  }
}

TEST(QtTrayWithoutTrayHost, EveryCallIsAHarmlessNoOp) {
  if (!Offscreen()) GTEST_SKIP() << "needs the offscreen platform";
  QtTray tray;
  EXPECT_FALSE(tray.IsAvailable());
  EXPECT_FALSE(tray.Add(1, "tip"));
  EXPECT_FALSE(tray.Modify(2, "tip"));
  EXPECT_FALSE(tray.Remove());
  for (int icon : {0, 1, 4, 99}) EXPECT_FALSE(PlaceholderTrayPicture(icon).isNull()) << icon;
}

}  // namespace
}  // namespace mg
