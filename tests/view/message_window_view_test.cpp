// Message windows on screen (offscreen platform): each message its own
// topmost window, several at once, each closed on its own by OK or by its
// close box, with or without the sliding hide.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QElapsedTimer>
#include <QThread>

#include "monitoring/message_windows.h"
#include "platform/qt/message_window_view.h"
#include "settings/settings_records.h"
#include "shell/app_context.h"
#include "shell/frm_main.h"

namespace mg {
namespace {

class MessageWindowViews : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainWindow(ctx, &main);
    ctx.hooks.makeTopmost = [](Form&) {};  // the view keeps it on top itself
    ctx.hooks.showMessageWindow = [this](Form& f) {
      views.push_back(ShowMessageWindowView(static_cast<frmMsg&>(f)));
    };
  }
  void TearDown() override {
    for (auto& v : views) delete v.data();
  }
  frmMain main;
  AppContext ctx;
  std::vector<QPointer<QWidget>> views;
};

TEST_F(MessageWindowViews, EveryMessageOpensItsOwnTopmostWindowThatClosesAlone) {
  auto first = MultibleMessageForm(ctx, "Mains power failure");
  auto second = MultibleMessageForm(ctx, "Critical state");
  ASSERT_EQ(views.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(views[i]);
    EXPECT_TRUE(views[i]->isVisible());
    EXPECT_TRUE(views[i]->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(views[i]->isModal());
  }
  EXPECT_EQ(views[1]->findChild<QLabel*>("lblMessage")->text(), "Critical state");
  // The two slots of the window list are taken, a third message grows it.
  MultibleMessageForm(ctx, "third");
  EXPECT_EQ(main.mMessageWindows.size(), 3u);

  views[0]->findChild<QPushButton*>("cmdOK")->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(first->Unloaded());
  EXPECT_FALSE(views[0]);  // closed and deleted
  // The closed window's slot takes the next message; the list stays at 3.
  auto fourth = MultibleMessageForm(ctx, "fourth");
  EXPECT_EQ(main.mMessageWindows.size(), 3u);
  EXPECT_EQ(main.mMessageWindows[0], fourth);
  ASSERT_TRUE(views[1]);
  EXPECT_TRUE(views[1]->isVisible());

  views[1]->close();  // the close box
  QCoreApplication::processEvents();
  EXPECT_TRUE(second->Unloaded());
  EXPECT_FALSE(views[1]);
}

TEST_F(MessageWindowViews, AnimatedHideSlidesAwayBeforeClosing) {
  ctx.settings.gVar.AnimateWindows = 1;
  auto msg = MultibleMessageForm(ctx, "slides");
  ASSERT_EQ(views.size(), 1u);
  msg->cmdOK.Click();
  EXPECT_TRUE(msg->HideAnimated());
  // Nothing but the view holds the window now: it slides away all the same.
  std::weak_ptr<frmMsg> held = msg;
  msg.reset();
  main.mMessageWindows.assign(2, nullptr);
  EXPECT_FALSE(held.expired());
  QCoreApplication::processEvents();
  EXPECT_TRUE(views[0]);  // still sliding
  QElapsedTimer clock;
  clock.start();
  while (views[0] && clock.elapsed() < 3000) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  EXPECT_FALSE(views[0]);
  EXPECT_GE(clock.elapsed(), 400);
  EXPECT_TRUE(held.expired());
}

}  // namespace
}  // namespace mg
