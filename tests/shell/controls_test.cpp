// The control models: a change from code fires the control's handler once
// (and a change to the same value does not), refused changes are visible to
// the caller and leave the control as it was, and the window-level pieces
// (focus, close request, timers, comm event) behave as the logic expects.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/controls.h"
#include "platform/fake/loopback_serial.h"
#include "platform/fake/virtual_pump.h"

namespace mg {
namespace {

// One row per control kind: make the control, hook a counter to the
// handler that the property change must fire, change the property, and
// change it once more to the same value.
struct HandlerCase {
  const char* kind;
  int views;  // view notifications expected (a click changes no property)
  std::function<void(int& fired, int& viewed)> run;
};

template <typename C>
int Watch(C& c, int& viewed) {
  return c.Subscribe([&viewed] { ++viewed; });
}

const HandlerCase kHandlerCases[] = {
    {"CheckBox", 1, [](int& fired, int& viewed) {
       CheckBox c("chk");
       Watch(c, viewed);
       c.OnClick = [&] { ++fired; };
       c.SetValue(1);
       c.SetValue(1);
     }},
    {"OptionButton", 1, [](int& fired, int& viewed) {
       OptionButton c("opt");
       Watch(c, viewed);
       c.OnClick = [&] { ++fired; };
       c.SetValue(true);
       c.SetValue(true);
     }},
    {"TextBox", 1, [](int& fired, int& viewed) {
       TextBox c("txt");
       Watch(c, viewed);
       c.OnChange = [&] { ++fired; };
       c.SetText("12");
       c.SetText("12");
     }},
    {"ComboBox", 1, [](int& fired, int& viewed) {
       ComboBox c("cmb");
       c.AddItem("a");
       c.AddItem("b");
       Watch(c, viewed);
       c.OnClick = [&] { ++fired; };
       EXPECT_TRUE(c.SetListIndex(1));
       EXPECT_TRUE(c.SetListIndex(1));
     }},
    {"CommandButton", 0, [](int& fired, int& viewed) {
       CommandButton c("cmd");
       Watch(c, viewed);
       c.OnClick = [&] { ++fired; };
       c.Click();
     }},
    {"TabControl", 1, [](int& fired, int& viewed) {
       TabControl c("tab");
       c.AddTab("a");
       c.AddTab("b");
       Watch(c, viewed);
       c.OnClick = [&] { ++fired; };
       EXPECT_TRUE(c.SetCurrentTab(1));
       EXPECT_TRUE(c.SetCurrentTab(1));
     }},
    {"UpDown", 1, [](int& fired, int& viewed) {
       TextBox buddy("txt");
       UpDown c("ud", &buddy);
       Watch(c, viewed);
       c.OnChange = [&] { ++fired; };
       c.SetValue(7);
       c.SetValue(7);
       EXPECT_EQ(buddy.Text(), "7");
     }},
    {"MenuItem", 0, [](int& fired, int& viewed) {
       MenuItem c("mnu");
       Watch(c, viewed);
       c.OnClick = [&] { ++fired; };
       c.Click();
     }},
};

TEST(ControlsTest, ChangeFromCodeFiresHandlerOnceAndTellsTheView) {
  for (const auto& tc : kHandlerCases) {
    int fired = 0, viewed = 0;
    tc.run(fired, viewed);
    EXPECT_EQ(fired, 1) << tc.kind;
    EXPECT_EQ(viewed, tc.views) << tc.kind;
  }
}

TEST(ControlsTest, DisabledButtonAndMenuDoNotRunTheirHandler) {
  int fired = 0;
  CommandButton b("cmd");
  MenuItem m("mnu");
  b.OnClick = m.OnClick = [&] { ++fired; };
  b.SetEnabled(false);
  m.SetEnabled(false);
  b.Click();
  m.Click();
  EXPECT_EQ(fired, 0);
}

TEST(ControlsTest, RefusedIndicesLeaveTheControlUnchanged) {
  int fired = 0;
  ComboBox cmb("cmb");
  cmb.AddItem("COM1");
  cmb.OnClick = [&] { ++fired; };
  EXPECT_FALSE(cmb.SetListIndex(1));
  EXPECT_FALSE(cmb.SetListIndex(-2));
  EXPECT_EQ(cmb.ListIndex(), -1);
  EXPECT_TRUE(cmb.SetListIndex(0));
  EXPECT_EQ(cmb.Text(), "COM1");
  EXPECT_TRUE(cmb.SetListIndex(-1));  // no selection is allowed
  EXPECT_EQ(fired, 2);
  // Clearing the list drops the selection without a click.
  EXPECT_TRUE(cmb.SetListIndex(0));
  cmb.Clear();
  EXPECT_EQ(cmb.ListIndex(), -1);
  EXPECT_FALSE(cmb.SetListIndex(0));

  TabControl tab("tab");
  tab.AddTab("a");
  EXPECT_FALSE(tab.SetCurrentTab(1));
  EXPECT_EQ(tab.CurrentTab(), 0);

  mg::ProgressBar bar("bar");
  bar.SetRange(0, 2047);
  EXPECT_FALSE(bar.SetValue(2048));
  EXPECT_FALSE(bar.SetValue(-1));
  EXPECT_TRUE(bar.SetValue(2047));
  EXPECT_EQ(bar.Value(), 2047);

  ImageList list("img", 5);
  PictureBox pic("pic");
  EXPECT_FALSE(pic.SetPicture(&list, 6));
  EXPECT_FALSE(pic.SetPicture(nullptr, 1));
  EXPECT_TRUE(pic.SetPicture(&list, 5));
  EXPECT_EQ(pic.PictureIndex(), 5);
  EXPECT_TRUE(pic.SetPicture(nullptr, 0));  // no picture
}

TEST(ControlsTest, OptionGroupKeepsOneSelectedAndClickFiresOnlyForTheNewOne) {
  OptionButton a("a"), b("b");
  OptionGroup g;
  g.Add(a);
  g.Add(b);
  int clickA = 0, clickB = 0, viewA = 0;
  a.OnClick = [&] { ++clickA; };
  b.OnClick = [&] { ++clickB; };
  a.Subscribe([&] { ++viewA; });
  a.SetValue(true);
  b.SetValue(true);
  EXPECT_FALSE(a.Value());
  EXPECT_TRUE(b.Value());
  EXPECT_EQ(clickA, 1);
  EXPECT_EQ(clickB, 1);
  EXPECT_EQ(viewA, 2);  // selected, then cleared by b: the view must follow both
  // Clearing one fires no click (both may be clear: no level chosen).
  b.SetValue(false);
  EXPECT_EQ(clickB, 1);
  EXPECT_FALSE(a.Value() || b.Value());
}

TEST(ControlsTest, UpDownArrowStepsFromTheBuddysTextWithinItsRange) {
  struct Case {
    std::string typed;
    int direction;
    std::string expected;
  } cases[] = {
      {"7", +1, "8"},     // typed text counts, not the old value
      {"5", +1, "6"},
      {"15", +1, "15"},   // at the top: stays
      {"0", -1, "0"},
      {"40", -1, "15"},   // out of range: back into it first
      {"abc", +1, "1"},   // no number: counts as 0
      {" 3x", -1, "2"},
  };
  for (const auto& c : cases) {
    TextBox buddy("txt");
    UpDown ud("ud", &buddy);
    ud.SetRange(0, 15);
    ud.SetValue(5);
    buddy.SetText(c.typed);
    ud.Step(c.direction);
    EXPECT_EQ(buddy.Text(), c.expected) << c.typed << " " << c.direction;
    EXPECT_EQ(std::to_string(ud.Value()), c.expected) << c.typed;
  }
}

TEST(ControlsTest, UpDownStepsByItsIncrementAndNotWhenDisabled) {
  TextBox buddy("txtLCS");
  UpDown ud("UpDoLCS", &buddy);
  ud.SetRange(500, 2880);
  ud.SetIncrement(10);
  ud.SetValue(800);
  int changes = 0;
  ud.OnChange = [&] { ++changes; };
  ud.Step(+1);
  EXPECT_EQ(buddy.Text(), "810");
  ud.SetValue(5000);  // code is held to the range too
  EXPECT_EQ(ud.Value(), 2880);
  ud.SetEnabled(false);
  ud.Step(-1);
  EXPECT_EQ(ud.Value(), 2880);
  EXPECT_EQ(changes, 2);
}

TEST(ControlsTest, TimerTicksOnThePumpOnlyWhileEnabled) {
  VirtualPump pump;
  Timer t("tim");
  int ticks = 0;
  t.OnTimer = [&] { ++ticks; };
  t.SetInterval(500);
  t.Bind(&pump);
  pump.RunFor(2000);
  EXPECT_EQ(ticks, 0);
  t.SetTimerEnabled(true);
  pump.RunFor(1600);
  EXPECT_EQ(ticks, 3);
  t.SetTimerEnabled(false);
  pump.RunFor(5000);
  EXPECT_EQ(ticks, 3);
  // Re-enabling restarts the count: the next tick is a full interval away.
  t.SetTimerEnabled(true);
  pump.RunFor(499);
  EXPECT_EQ(ticks, 3);
  pump.RunFor(1);
  EXPECT_EQ(ticks, 4);
}

TEST(ControlsTest, CommControlDeliversLineChangesToOnComm) {
  VirtualPump pump;
  LoopbackSerial link(pump);
  CommControl comm("MSComm1");
  std::vector<CommEvent> events;
  comm.OnComm = [&](CommEvent e) { events.push_back(e); };
  comm.Bind(&link);
  ASSERT_TRUE(link.Open("COM1").ok());
  link.SetCts(false);
  link.SetCd(false);
  pump.RunFor(10);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], CommEvent::CtsChange);
  EXPECT_EQ(events[1], CommEvent::CdChange);
}

TEST(ControlsTest, FocusMovesRaiseLostFocusOnTheControlLeft) {
  Form form("frm");
  TextBox a("a"), b("b");
  form.Register(a);
  form.Register(b);
  std::string lost;
  a.OnLostFocus = [&] { lost += "a"; };
  b.OnLostFocus = [&] { lost += "b"; };
  int viewed = 0;
  form.Subscribe([&] { ++viewed; });
  a.SetFocus();
  b.SetFocus();  // from code: a loses it, the view is told to move it
  EXPECT_EQ(form.ActiveControl(), &b);
  form.FocusChangedByUser(&a);  // the user moved it back
  EXPECT_EQ(form.ActiveControl(), &a);
  EXPECT_EQ(lost, "ab");
  EXPECT_EQ(viewed, 2);
  TextBox loose("loose");
  loose.SetFocus();  // not on a window: nothing happens
  EXPECT_EQ(form.ActiveControl(), &a);
}

TEST(ControlsTest, QueryUnloadAsksTheHandler) {
  Form form("frm");
  EXPECT_TRUE(form.QueryUnload(kUnloadFormControlMenu));  // nobody refuses
  int seenMode = -1;
  form.OnQueryUnload = [&](int& cancel, int mode) {
    seenMode = mode;
    cancel = mode == kUnloadFormControlMenu ? 1 : 0;
  };
  EXPECT_FALSE(form.QueryUnload(kUnloadFormControlMenu));
  EXPECT_TRUE(form.QueryUnload(kUnloadAppWindows));
  EXPECT_EQ(seenMode, kUnloadAppWindows);
}

}  // namespace
}  // namespace mg
