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
#include <string>
#include <vector>

namespace mg {

class Pump;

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

  // View hook: fn runs after any property of this control changed.
  int Subscribe(std::function<void()> fn);
  void Unsubscribe(int token);

 protected:
  void NotifyView();

 private:
  std::string name_;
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
  const std::string& Text() const { return text_; }
  void SetText(std::string text);
  int MaxLength() const { return maxLength_; }  // 0: unlimited
  void SetMaxLength(int n) { maxLength_ = n; }
  bool Locked() const { return locked_; }
  void SetLocked(bool on);
  std::function<void()> OnChange;

 private:
  std::string text_;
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
};

class Frame : public Control {
 public:
  using Control::Control;
};

class CommandButton : public Control {
 public:
  using Control::Control;
  // Runs OnClick as a press of the button would (nothing when disabled).
  void Click();
  std::function<void()> OnClick;
};

// Tab control with per-tab caption and visibility. OnClick on a tab change.
class TabControl : public Control {
 public:
  using Control::Control;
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
  int Value() const { return value_; }
  void SetValue(int v);  // clamped to Min..Max
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetRange(int min, int max);
  int Increment() const { return increment_; }
  void SetIncrement(int n) { increment_ = n; }
  TextBox* Buddy() const { return buddy_; }
  std::function<void()> OnChange;

 private:
  TextBox* buddy_;
  int value_ = 0, min_ = 0, max_ = 100, increment_ = 1;
};

class ProgressBar : public Control {
 public:
  using Control::Control;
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
  std::uint32_t FillColor() const { return fill_; }
  void SetFillColor(std::uint32_t rgb);

 private:
  std::uint32_t fill_ = 0x808080;
};

// Timer: ticks every Interval ms while Enabled and Interval > 0, through
// the pump it is bound to. OnTimer is the tick handler.
class Timer : public Control {
 public:
  using Control::Control;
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
  bool Checked() const { return checked_; }
  void SetChecked(bool on);
  void Click();
  std::function<void()> OnClick;

 private:
  bool checked_ = false;
};

// A window's controls by name, in creation order (for translation, views
// and tests). Controls are owned by the window class, not by the form.
class Form {
 public:
  explicit Form(std::string name) : name_(std::move(name)) {}
  virtual ~Form() = default;
  const std::string& Name() const { return name_; }
  std::string caption;
  void Register(Control& c);
  Control* Find(const std::string& name) const;
  const std::vector<Control*>& Controls() const { return controls_; }

 private:
  std::string name_;
  std::vector<Control*> controls_;
};

}  // namespace mg
