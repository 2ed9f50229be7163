#pragma once
// Plain model objects for the controls of the program's windows. They hold
// exactly the properties the window logic uses (Value, Text, ListIndex,
// List, Enabled, Visible, Caption, Interval ...) and fire their handler
// whenever the property changes, whether code or the user changed it.
// The Qt layer binds each one to a widget in both directions (Subscribe is
// its hook); the logic and the tests use the models only.
//
// Threading: UI thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial.h"

namespace mg {

class Pump;
class Form;

// Colours of the model are 0xRRGGBB.
inline constexpr std::uint32_t kColorRed = 0xFF0000;
inline constexpr std::uint32_t kColorGreen = 0x00FF00;
// The windows' background colour, which the image lists take.
inline constexpr std::uint32_t kWindowBackColor = 0xF0F0F0;

class Control {
 public:
  explicit Control(std::string name) : name_(std::move(name)) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& Name() const { return name_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  const std::string& ToolTip() const { return toolTip_; }
  void SetToolTip(std::string text);
  // Caption (labels, frames, buttons, check boxes, option buttons, menus).
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string text);

  // The kind of control by its classic type name ("CheckBox", "SSTab",
  // "ComboBox", "StatusBar", "Menu", ...), for code that treats controls by
  // kind (translation, enabling a frame's contents).
  virtual const char* Kind() const { return "Control"; }

  // Where the control sits: a frame, or a tab of a tab control (tab >= 0);
  // nullptr for a control placed directly on the window. Layout only: no
  // property passes from container to contents in the model.
  Control* Container() const { return container_; }
  int ContainerTab() const { return containerTab_; }
  void SetContainer(Control* container, int tab = -1) {
    container_ = container;
    containerTab_ = tab;
  }

  // The window the control was registered with (nullptr before).
  Form* Parent() const { return form_; }
  // Moves the keyboard focus here (the form's ActiveControl follows; the
  // view moves the real focus). Without a form nothing happens.
  void SetFocus();

  // Keyboard and focus events, delivered by the view before the control
  // acts on the key. A key-press handler may set keyAscii to 0 to drop the
  // character; a key-down handler may set keyCode to 0 to drop the key.
  // keyAscii: the character code (8 backspace, 13 enter); keyCode: the
  // virtual key number (46 Delete, ...); shift: 1 Shift, 2 Ctrl, 4 Alt.
  std::function<void(int& keyAscii)> OnKeyPress;
  std::function<void(int& keyCode, int shift)> OnKeyDown;
  std::function<void()> OnLostFocus;

  // View hook: fn runs after any property of this control changed.
  int Subscribe(std::function<void()> fn);
  void Unsubscribe(int token);

 protected:
  void NotifyView();

 private:
  friend class Form;
  std::string name_;
  Control* container_ = nullptr;
  int containerTab_ = -1;
  Form* form_ = nullptr;
  bool enabled_ = true;
  bool visible_ = true;
  std::string toolTip_;
  std::string caption_;
  int nextToken_ = 1;
  std::map<int, std::function<void()>> views_;
};

// Check box: Value 0 (unchecked), 1 (checked), 2 (grayed). OnClick on change.
class CheckBox : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "CheckBox"; }
  int Value() const { return value_; }
  void SetValue(int v);
  std::function<void()> OnClick;

 private:
  int value_ = 0;
};

// Option button. Setting Value true clears the other buttons of its group
// and fires OnClick; buttons join a group through OptionGroup.
class OptionGroup;
class OptionButton : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "OptionButton"; }
  bool Value() const { return value_; }
  void SetValue(bool on);
  std::function<void()> OnClick;

 private:
  friend class OptionGroup;
  bool value_ = false;
  OptionGroup* group_ = nullptr;
};

class OptionGroup {
 public:
  void Add(OptionButton& b);
  const std::vector<OptionButton*>& Buttons() const { return buttons_; }

 private:
  friend class OptionButton;
  std::vector<OptionButton*> buttons_;
};

// Text box. OnChange fires when Text changes.
class TextBox : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "TextBox"; }
  const std::string& Text() const { return text_; }
  void SetText(std::string text);
  int MaxLength() const { return maxLength_; }  // 0: unlimited
  void SetMaxLength(int n) { maxLength_ = n; }
  bool Locked() const { return locked_; }
  void SetLocked(bool on);
  // Password boxes show this character for every character typed (0: a
  // plain box). Their text is zeroed in memory whenever it is replaced.
  char PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(char c);
  // Zeroes the text's memory and empties the box (fires OnChange when it
  // held text).
  void Wipe();
  std::function<void()> OnChange;

 private:
  std::string text_;
  char passwordChar_ = 0;
  int maxLength_ = 0;
  bool locked_ = false;
};

// Combo box (drop-down list). ListIndex -1 means no selection. Setting an
// index the list does not have is refused: SetListIndex returns false and
// nothing changes (the caller sees the error). OnClick fires on a change of
// ListIndex.
class ComboBox : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "ComboBox"; }
  const std::vector<std::string>& List() const { return items_; }
  int ListCount() const { return static_cast<int>(items_.size()); }
  std::string ListItem(int i) const;
  void AddItem(std::string item);
  void SetListItem(int i, std::string item);
  void Clear();
  int ListIndex() const { return index_; }
  [[nodiscard]] bool SetListIndex(int i);
  // The selected item's text, or empty with no selection.
  std::string Text() const;
  std::function<void()> OnClick;

 private:
  std::vector<std::string> items_;
  int index_ = -1;
};

class Label : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "Label"; }
};

class Frame : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "Frame"; }
};

class CommandButton : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "CommandButton"; }
  // Runs OnClick as a press of the button would (nothing when disabled).
  void Click();
  std::function<void()> OnClick;
};

// Tab control with per-tab caption and visibility. OnClick on a tab change.
class TabControl : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "SSTab"; }
  struct Tab {
    std::string caption;
    bool visible = true;
  };
  int TabCount() const { return static_cast<int>(tabs_.size()); }
  void AddTab(std::string caption);
  const Tab& TabAt(int i) const { return tabs_.at(i); }
  void SetTabCaption(int i, std::string caption);
  void SetTabVisible(int i, bool on);
  int CurrentTab() const { return current_; }
  [[nodiscard]] bool SetCurrentTab(int i);
  std::function<void()> OnClick;

 private:
  std::vector<Tab> tabs_;
  int current_ = 0;
};

// Status bar with panels (1-based, as the window logic numbers them).
class StatusBar : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "StatusBar"; }
  struct Panel {
    std::string text;
    int picture = 0;  // image index, 0: none
  };
  void SetPanelCount(int n);
  int PanelCount() const { return static_cast<int>(panels_.size()); }
  const Panel& PanelAt(int i) const { return panels_.at(i - 1); }
  void SetPanelText(int i, std::string text);
  void SetPanelPicture(int i, int picture);

 private:
  std::vector<Panel> panels_;
};

// Up-down control with a buddy text box: changing Value writes the buddy's
// Text (which fires the buddy's OnChange); OnChange of the up-down fires too.
class UpDown : public Control {
 public:
  UpDown(std::string name, TextBox* buddy) : Control(std::move(name)), buddy_(buddy) {}
  const char* Kind() const override { return "UpDown"; }
  int Value() const { return value_; }
  void SetValue(int v);  // clamped to Min..Max
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetRange(int min, int max);
  int Increment() const { return increment_; }
  void SetIncrement(int n) { increment_ = n; }
  // A press of an arrow: steps Increment up (direction > 0) or down from
  // the number in the buddy's text (the value the user sees, which typing
  // may have changed); the result is clamped to Min..Max. The buddy's text is rewritten
  // even when the value stays, so a typed text is normalised as it would
  // be by the arrow. Without a buddy it steps from Value.
  void Step(int direction);
  TextBox* Buddy() const { return buddy_; }
  std::function<void()> OnChange;

 private:
  TextBox* buddy_;
  int value_ = 0, min_ = 0, max_ = 100, increment_ = 1;
};

class ProgressBar : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "ProgressBar"; }
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Value() const { return value_; }
  void SetRange(int min, int max);
  [[nodiscard]] bool SetValue(int v);  // refused outside Min..Max

 private:
  int min_ = 0, max_ = 100, value_ = 0;
};

// Shape (the LEDs): a fill colour as 0xRRGGBB.
class Shape : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "Shape"; }
  // The classic shape numbers.
  static constexpr int kRectangle = 0, kSquare = 1, kOval = 2, kCircle = 3;
  std::uint32_t FillColor() const { return fill_; }
  void SetFillColor(std::uint32_t rgb);
  int ShapeType() const { return shape_; }
  void SetShapeType(int shape);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int px);
  // Size at design time, in twips (15 to a pixel at 96 dpi).
  int WidthTwips() const { return widthTwips_; }
  int HeightTwips() const { return heightTwips_; }
  void SetSizeTwips(int w, int h);

 private:
  std::uint32_t fill_ = 0x808080;
  int shape_ = kRectangle;
  int borderWidth_ = 1;
  int widthTwips_ = 225, heightTwips_ = 225;
};

// A list of pictures, numbered from 1. The pictures themselves belong to the
// view (it draws them by list name and number); the model keeps the count
// and the colours the window logic sets.
class ImageList : public Control {
 public:
  ImageList(std::string name, int imageCount) : Control(std::move(name)), count_(imageCount) {}
  const char* Kind() const override { return "ImageList"; }
  int ImageCount() const { return count_; }
  std::uint32_t MaskColor() const { return mask_; }
  void SetMaskColor(std::uint32_t rgb);
  std::uint32_t BackColor() const { return back_; }
  void SetBackColor(std::uint32_t rgb);

 private:
  int count_;
  std::uint32_t mask_ = 0xC0C0C0;
  std::uint32_t back_ = 0xFFFFFF;
};

// Picture box: shows picture Index of an image list (0: none).
class PictureBox : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "PictureBox"; }
  const ImageList* PictureList() const { return list_; }
  int PictureIndex() const { return index_; }
  // Refused (false, nothing changes) when index is outside 0..ImageCount.
  [[nodiscard]] bool SetPicture(const ImageList* list, int index);

 private:
  const ImageList* list_ = nullptr;
  int index_ = 0;
};

// List view in report mode: column headers over rows of text, one text
// per column. Shown, not edited; the logic replaces the rows as a whole.
class ListView : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "ListView"; }
  const std::vector<std::string>& ColumnHeaders() const { return headers_; }
  void SetColumnHeaders(std::vector<std::string> headers);
  void SetColumnHeader(int i, std::string header);  // nothing outside 0..count-1
  const std::vector<std::vector<std::string>>& Rows() const { return rows_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  void SetRows(std::vector<std::vector<std::string>> rows);

 private:
  std::vector<std::string> headers_;
  std::vector<std::vector<std::string>> rows_;
};

// A timeline: bands on a time axis, one row of bands per series (row 0 is
// drawn at the top). Times are Unix milliseconds; the logic works out the
// bands and the axis marks with their labels, the view only draws them.
class TimelineChart : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "TimelineChart"; }
  struct Band {
    int row = 0;
    std::int64_t fromMs = 0, toMs = 0;
  };
  struct Tick {
    std::int64_t atMs = 0;
    std::string label;
  };
  // The rows' captions (translated like other captions).
  const std::vector<std::string>& RowCaptions() const { return rows_; }
  void SetRowCaptions(std::vector<std::string> captions);
  void SetRowCaption(int i, std::string caption);  // nothing outside 0..count-1
  std::int64_t StartMs() const { return startMs_; }
  std::int64_t EndMs() const { return endMs_; }
  const std::vector<Band>& Bands() const { return bands_; }
  const std::vector<Tick>& Ticks() const { return ticks_; }
  // Replaces the shown period, its bands and its axis marks at once.
  void SetTimeline(std::int64_t startMs, std::int64_t endMs, std::vector<Band> bands,
                   std::vector<Tick> ticks);

 private:
  std::vector<std::string> rows_;
  std::int64_t startMs_ = 0, endMs_ = 0;
  std::vector<Band> bands_;
  std::vector<Tick> ticks_;
};

// The window's serial port control: the program's one SerialLink and the
// comm event that line changes raise. Bind hands the link in; OnComm then
// runs (on the UI thread) for every CTS/CD change or line error.
class CommControl : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "MSComm"; }
  // Unbinds: the link never keeps a handler that points at a dead control.
  ~CommControl() override { Bind(nullptr); }
  // Installs this control's handler on link (nullptr: none) and removes it
  // from the link bound before.
  void Bind(SerialLink* link);
  SerialLink* Link() const { return link_; }
  std::function<void(CommEvent)> OnComm;

 private:
  SerialLink* link_ = nullptr;
};

// Timer: ticks every Interval ms while Enabled and Interval > 0, through
// the pump it is bound to. OnTimer is the tick handler.
class Timer : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "Timer"; }
  ~Timer() override;
  void Bind(Pump* pump);
  int Interval() const { return interval_; }
  void SetInterval(int ms);
  bool TimerEnabled() const { return on_; }
  void SetTimerEnabled(bool on);
  std::function<void()> OnTimer;

 private:
  void Rearm();
  Pump* pump_ = nullptr;
  int interval_ = 0;
  bool on_ = false;
  int id_ = 0;
};

class MenuItem : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "Menu"; }
  bool Checked() const { return checked_; }
  void SetChecked(bool on);
  void Click();
  std::function<void()> OnClick;

 private:
  bool checked_ = false;
};

// Why a window is asked to close (the classic unload modes).
inline constexpr int kUnloadFormControlMenu = 0;  // close button, system menu, Alt+F4
inline constexpr int kUnloadFormCode = 1;         // the program unloads it
inline constexpr int kUnloadAppWindows = 2;       // the session ends
inline constexpr int kUnloadAppTaskManager = 3;   // ended from outside

// Mouse pointers the logic sets on a window.
inline constexpr int kPointerDefault = 0;
inline constexpr int kPointerHourglass = 11;

// Window style bits the logic reads and writes (clsStyle).
inline constexpr std::uint32_t kWsMaximizeBox = 0x10000;
inline constexpr std::uint32_t kWsMinimizeBox = 0x20000;
inline constexpr std::uint32_t kWsThickFrame = 0x40000;
inline constexpr std::uint32_t kWsSysMenu = 0x80000;
inline constexpr std::uint32_t kWsCaption = 0xC00000;
inline constexpr std::uint32_t kWsExTopmost = 0x8;
inline constexpr std::uint32_t kWsExToolWindow = 0x80;
inline constexpr std::uint32_t kWsExContextHelp = 0x400;

// A window: its controls by name, in creation order (for translation, views
// and tests), and the window's own properties and events. Controls are
// owned by the window class, not by the form.
class Form {
 public:
  explicit Form(std::string name) : name_(std::move(name)) {}
  virtual ~Form() = default;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& Name() const { return name_; }
  // The title. Code that writes the field directly (translation) should
  // call NotifyView afterwards; SetCaption does both.
  std::string caption;
  void SetCaption(std::string text);

  void Register(Control& c);
  Control* Find(const std::string& name) const;
  const std::vector<Control*>& Controls() const { return controls_; }

  // Shown or hidden. A window starts hidden.
  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  // false: the window takes no mouse or keyboard input.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  int MousePointer() const { return pointer_; }
  void SetMousePointer(int pointer);
  // Outer size in twips (15 to a pixel at 96 dpi); the view never makes the
  // window smaller than its contents need.
  int WidthTwips() const { return widthTwips_; }
  int HeightTwips() const { return heightTwips_; }
  void SetSizeTwips(int w, int h);
  // The window's own close command (the title bar's close button, the
  // system menu's Close item, Alt+F4) is offered. Taking it away asks the
  // view to show no close button where the desktop allows that; a close
  // request that still arrives goes to OnQueryUnload as before.
  bool CloseCommand() const { return closeCommand_; }
  void SetCloseCommand(bool on);
  // Style words (kWs... bits).
  std::uint32_t Style() const { return style_; }
  void SetStyle(std::uint32_t bits);
  std::uint32_t ExStyle() const { return exStyle_; }
  void SetExStyle(std::uint32_t bits);

  // The control with the focus, nullptr when none has it.
  Control* ActiveControl() const { return active_; }
  // Called by the view when the user moved the focus: the control that
  // loses it gets OnLostFocus. Does not notify the view.
  void FocusChangedByUser(Control* to);

  // Window events. The view reports them through the calls below.
  std::function<void()> OnActivate;
  std::function<void()> OnPaint;
  // Set cancel to non-zero to keep the window.
  std::function<void(int& cancel, int unloadMode)> OnQueryUnload;

  void Activated() {
    if (OnActivate) OnActivate();
  }
  void Painted() {
    if (OnPaint) OnPaint();
  }
  // Asks the window whether it may close for the reason given. Returns true
  // when it may, false when a handler refused.
  bool QueryUnload(int unloadMode);

  // View hook: runs after a property of the window (not of a control) changed.
  int Subscribe(std::function<void()> fn);
  void Unsubscribe(int token);
  void NotifyView();

 private:
  friend class Control;
  std::string name_;
  std::vector<Control*> controls_;
  bool visible_ = false;
  bool enabled_ = true;
  bool closeCommand_ = true;
  int pointer_ = kPointerDefault;
  int widthTwips_ = 0, heightTwips_ = 0;
  std::uint32_t style_ = kWsCaption | kWsSysMenu | kWsMinimizeBox;
  std::uint32_t exStyle_ = 0;
  Control* active_ = nullptr;
  int nextToken_ = 1;
  std::map<int, std::function<void()>> views_;
};

}  // namespace mg
