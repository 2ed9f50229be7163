/*
 * Keeps the state of windows and their controls apart from whatever draws them. A setter stores
 * the new state, then calls the subscribed views through NotifyView, and where the control has a
 * program handler such as OnClick or OnChange, that runs last, so both find the new state in
 * place. Many setters return early when nothing changes, which ends the echo when a view or
 * handler writes back the value it was just told. Timer and CommControl are the links to the
 * outside: they turn a pump's ticks and a serial link's events into handler calls.
 */
#include "platform/controls.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/pump.h"

namespace mg {

void Control::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  NotifyView();
}

void Control::SetVisible(bool on) {
  if (visible_ == on) return;
  visible_ = on;
  NotifyView();
}

void Control::SetToolTip(std::string text) {
  if (toolTip_ == text) return;
  toolTip_ = std::move(text);
  NotifyView();
}

void Control::SetCaption(std::string text) {
  if (caption_ == text) return;
  caption_ = std::move(text);
  NotifyView();
}

// Tokens come from a counter and are not handed out again after Unsubscribe, so a late Unsubscribe
// with an old token cannot remove a newer view.
int Control::Subscribe(std::function<void()> fn) {
  int token = nextToken_++;
  views_[token] = std::move(fn);
  return token;
}

void Control::Unsubscribe(int token) { views_.erase(token); }

void Control::NotifyView() {
  // Copy: a view callback may unsubscribe.
  auto views = views_;
  // Views added or removed during this round count from the next one, since the loop runs over the
  // copy.
  for (auto& [token, fn] : views) fn();
}

// A value set by the program runs OnClick just as a user's click would.
void CheckBox::SetValue(int v) {
  if (value_ == v) return;
  value_ = v;
  NotifyView();
  if (OnClick) OnClick();
}

void OptionButton::SetValue(bool on) {
  if (value_ == on) return;
  value_ = on;
  // The others are cleared directly, not through SetValue, so their views redraw but their OnClick
  // stays silent. This button's value is already on by then, so a view called here sees the new
  // choice. Switching a button off touches no other and may leave the group with none chosen.
  if (on && group_) {
    for (OptionButton* other : group_->buttons_) {
      if (other != this && other->value_) {
        other->value_ = false;
        other->NotifyView();
      }
    }
  }
  NotifyView();
  if (on && OnClick) OnClick();
}

// The group keeps a bare pointer, so the button must live as long as the group is used. A button's
// value is left as it is on joining.
void OptionGroup::Add(OptionButton& b) {
  b.group_ = this;
  buttons_.push_back(&b);
}

namespace {
// Zeroes the whole buffer of a text that held a secret.
void ZeroBuffer(std::string& s) {
  // Growing to the full capacity needs no reallocation and brings bytes beyond the current length,
  // left by a longer earlier text, under the loop below.
  s.resize(s.capacity());
  // Volatile keeps the compiler from dropping writes to a buffer that is about to be emptied.
  volatile char* p = s.data();
  for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}
}  // namespace

void TextBox::SetText(std::string text) {
  if (text_ == text) return;
  // A password box overwrites what it held before letting it go.
  if (passwordChar_ != 0) ZeroBuffer(text_);
  text_ = std::move(text);
  NotifyView();
  if (OnChange) OnChange();
}

void TextBox::SetPasswordChar(char c) {
  if (passwordChar_ == c) return;
  passwordChar_ = c;
  NotifyView();
}

void TextBox::Wipe() {
  if (text_.empty() && text_.capacity() == 0) return;
  // Remembered now because ZeroBuffer empties the text; views and OnChange hear of the wipe only
  // if there was text to lose.
  const bool had = !text_.empty();
  ZeroBuffer(text_);
  // Swapping with a fresh string gives the old buffer back, which must come after the zeroing.
  std::string().swap(text_);
  if (!had) return;
  NotifyView();
  if (OnChange) OnChange();
}

void TextBox::SetLocked(bool on) {
  if (locked_ == on) return;
  locked_ = on;
  NotifyView();
}

// Any index out of range gives an empty text; Text() relies on this when nothing is selected
// (index -1).
std::string ComboBox::ListItem(int i) const {
  if (i < 0 || i >= ListCount()) return {};
  return items_[static_cast<size_t>(i)];
}

void ComboBox::AddItem(std::string item) {
  items_.push_back(std::move(item));
  NotifyView();
}

void ComboBox::SetListItem(int i, std::string item) {
  if (i < 0 || i >= ListCount()) return;
  items_[static_cast<size_t>(i)] = std::move(item);
  NotifyView();
}

// The selection is dropped with the items, without OnClick.
void ComboBox::Clear() {
  items_.clear();
  index_ = -1;
  NotifyView();
}

// -1 deselects and counts as a change like any other: with three items, -1 to 2 are accepted.
// Choosing the current index again succeeds without OnClick.
bool ComboBox::SetListIndex(int i) {
  if (i < -1 || i >= ListCount()) return false;
  if (index_ == i) return true;
  index_ = i;
  NotifyView();
  if (OnClick) OnClick();
  return true;
}

std::string ComboBox::Text() const { return ListItem(index_); }

void CommandButton::Click() {
  if (Enabled() && OnClick) OnClick();
}

void TabControl::AddTab(std::string caption) {
  tabs_.push_back({std::move(caption), true});
  NotifyView();
}

void TabControl::SetTabCaption(int i, std::string caption) {
  if (i < 0 || i >= TabCount()) return;
  tabs_[static_cast<size_t>(i)].caption = std::move(caption);
  NotifyView();
}

void TabControl::SetTabVisible(int i, bool on) {
  if (i < 0 || i >= TabCount()) return;
  tabs_[static_cast<size_t>(i)].visible = on;
  NotifyView();
}

bool TabControl::SetCurrentTab(int i) {
  if (i < 0 || i >= TabCount()) return false;
  if (current_ == i) return true;
  current_ = i;
  NotifyView();
  if (OnClick) OnClick();
  return true;
}

void StatusBar::SetPanelCount(int n) {
  panels_.resize(static_cast<size_t>(std::max(n, 0)));
  NotifyView();
}

// Panels count from 1, so panel 1 is panels_[0].
void StatusBar::SetPanelText(int i, std::string text) {
  if (i < 1 || i > PanelCount()) return;
  panels_[static_cast<size_t>(i - 1)].text = std::move(text);
  NotifyView();
}

void StatusBar::SetPanelPicture(int i, int picture) {
  if (i < 1 || i > PanelCount()) return;
  panels_[static_cast<size_t>(i - 1)].picture = picture;
  NotifyView();
}

void ListView::SetColumnHeaders(std::vector<std::string> headers) {
  headers_ = std::move(headers);
  NotifyView();
}

void ListView::SetColumnHeader(int i, std::string header) {
  if (i < 0 || i >= static_cast<int>(headers_.size())) return;
  headers_[static_cast<size_t>(i)] = std::move(header);
  NotifyView();
}

void ListView::SetRows(std::vector<std::vector<std::string>> rows) {
  rows_ = std::move(rows);
  NotifyView();
}

void TimelineChart::SetRowCaptions(std::vector<std::string> captions) {
  rows_ = std::move(captions);
  NotifyView();
}

void TimelineChart::SetRowCaption(int i, std::string caption) {
  if (i < 0 || i >= static_cast<int>(rows_.size())) return;
  rows_[static_cast<size_t>(i)] = std::move(caption);
  NotifyView();
}

// Range, bands and ticks are replaced together under one notification, so no view draws new bands
// against an old range.
void TimelineChart::SetTimeline(std::int64_t startMs, std::int64_t endMs, std::vector<Band> bands,
                                std::vector<Tick> ticks) {
  startMs_ = startMs;
  endMs_ = endMs;
  bands_ = std::move(bands);
  ticks_ = std::move(ticks);
  NotifyView();
}

void UpDown::SetValue(int v) {
  // The range may be given reversed (min 10, max 0), hence the sorting of its ends before the
  // clamp.
  v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  if (value_ == v) return;
  value_ = v;
  NotifyView();
  // The value is stored before the buddy is written, so a buddy handler that sets the same number
  // back stops at the comparison above.
  if (buddy_) buddy_->SetText(std::to_string(v));
  if (OnChange) OnChange();
}

// The number the buddy shows, as the arrow reads it: leading digits with an
// optional sign after blanks; anything else counts as 0.
static int BuddyNumber(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtol leaves errno alone on success, so an earlier ERANGE would otherwise be taken for an
  // overflow here.
  errno = 0;
  long v = std::strtol(begin, &end, 10);
  if (end == begin) return 0;
  if (errno == ERANGE || v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Counts from the number the buddy shows, so a typed number takes effect: with range 0 to 100,
// increment 5, value 20 and "42" typed, a step up gives 47.
void UpDown::Step(int direction) {
  if (!Enabled()) return;
  long base = buddy_ ? BuddyNumber(buddy_->Text()) : value_;
  long lo = std::min(min_, max_), hi = std::max(min_, max_);
  long next = base + (direction > 0 ? increment_ : direction < 0 ? -increment_ : 0);
  next = std::clamp(next, lo, hi);
  // With value and maximum both 100 and "250" typed, a step up clamps to 100. SetValue would
  // return early and leave "250" standing, so the buddy is rewritten here.
  if (static_cast<int>(next) == value_) {
    // No change of Value: only the buddy shows the number again.
    if (buddy_) buddy_->SetText(std::to_string(next));
    return;
  }
  SetValue(static_cast<int>(next));
}

// Unlike ProgressBar::SetRange, this leaves the value alone; the new limits apply from the next
// SetValue or Step.
void UpDown::SetRange(int min, int max) {
  min_ = min;
  max_ = max;
  NotifyView();
}

void ProgressBar::SetRange(int min, int max) {
  min_ = min;
  max_ = max;
  value_ = std::clamp(value_, std::min(min, max), std::max(min, max));
  NotifyView();
}

// A value outside the range is refused, not clamped, and the old one stays.
bool ProgressBar::SetValue(int v) {
  if (v < min_ || v > max_) return false;
  if (value_ == v) return true;
  value_ = v;
  NotifyView();
  return true;
}

void Shape::SetFillColor(std::uint32_t rgb) {
  if (fill_ == rgb) return;
  fill_ = rgb;
  NotifyView();
}

void Shape::SetShapeType(int shape) {
  if (shape_ == shape) return;
  shape_ = shape;
  NotifyView();
}

void Shape::SetBorderWidth(int px) {
  if (borderWidth_ == px) return;
  borderWidth_ = px;
  NotifyView();
}

void Shape::SetSizeTwips(int w, int h) {
  widthTwips_ = w;
  heightTwips_ = h;
  NotifyView();
}

void ImageList::SetMaskColor(std::uint32_t rgb) {
  if (mask_ == rgb) return;
  mask_ = rgb;
  NotifyView();
}

void ImageList::SetBackColor(std::uint32_t rgb) {
  if (back_ == rgb) return;
  back_ = rgb;
  NotifyView();
}

// Index 0 means no picture and needs no list; pictures count from 1 to ImageCount(). The list is
// kept by pointer and must outlive its use here.
bool PictureBox::SetPicture(const ImageList* list, int index) {
  if (index < 0 || (index > 0 && (!list || index > list->ImageCount()))) return false;
  if (list_ == list && index_ == index) return true;
  list_ = list;
  index_ = index;
  NotifyView();
  return true;
}

void CommControl::Bind(SerialLink* link) {
  // The old link lets go first, or its events would still arrive here. Bind(nullptr) only
  // detaches.
  if (link_) link_->SetCommEventHandler(nullptr);
  link_ = link;
  if (link_) {
    link_->SetCommEventHandler([this](CommEvent e) {
      // OnComm is looked up at each event, so it may be assigned or replaced after Bind.
      if (OnComm) OnComm(e);
    });
  }
}

// The pump's callback holds this timer's address, so it must be stopped before the timer goes.
Timer::~Timer() {
  if (pump_ && id_) pump_->StopTimer(id_);
}

void Timer::Bind(Pump* pump) {
  // An id belongs to the pump that gave it: stop it there and clear it before switching, or Rearm
  // would hand it to the new pump.
  if (pump_ && id_) pump_->StopTimer(id_);
  id_ = 0;
  pump_ = pump;
  Rearm();
}

void Timer::SetInterval(int ms) {
  if (interval_ == ms) return;
  interval_ = ms;
  Rearm();
  NotifyView();
}

void Timer::SetTimerEnabled(bool on) {
  if (on_ == on) return;
  on_ = on;
  Rearm();
  NotifyView();
}

// Like the classic timer control: changing Interval or Enabled restarts
// the count from zero.
void Timer::Rearm() {
  // Without a pump the settings are only stored; Bind starts the count later.
  if (!pump_) return;
  if (id_) pump_->StopTimer(id_);
  id_ = 0;
  if (on_ && interval_ > 0) {
    id_ = pump_->StartTimer(interval_, [this] {
      if (OnTimer) OnTimer();
    });
  }
}

void MenuItem::SetChecked(bool on) {
  if (checked_ == on) return;
  checked_ = on;
  NotifyView();
}

void MenuItem::Click() {
  if (Enabled() && OnClick) OnClick();
}

// Focus moved by the program: the form's views are told so that they can follow. The new control
// is already active when the old one's OnLostFocus runs.
void Control::SetFocus() {
  if (!form_ || form_->active_ == this) return;
  Control* old = form_->active_;
  form_->active_ = this;
  form_->NotifyView();
  if (old && old->OnLostFocus) old->OnLostFocus();
}

void Form::Register(Control& c) {
  c.form_ = this;
  controls_.push_back(&c);
}

void Form::SetCaption(std::string text) {
  caption = std::move(text);
  NotifyView();
}

void Form::SetVisible(bool on) {
  if (visible_ == on) return;
  visible_ = on;
  NotifyView();
}

void Form::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  NotifyView();
}

void Form::SetCloseCommand(bool on) {
  if (closeCommand_ == on) return;
  closeCommand_ = on;
  NotifyView();
}

void Form::SetMousePointer(int pointer) {
  if (pointer_ == pointer) return;
  pointer_ = pointer;
  NotifyView();
}

void Form::SetSizeTwips(int w, int h) {
  widthTwips_ = w;
  heightTwips_ = h;
  NotifyView();
}

void Form::SetStyle(std::uint32_t bits) {
  if (style_ == bits) return;
  style_ = bits;
  NotifyView();
}

void Form::SetExStyle(std::uint32_t bits) {
  if (exStyle_ == bits) return;
  exStyle_ = bits;
  NotifyView();
}

// Focus moved in the view itself, so the views are not notified; otherwise as SetFocus.
void Form::FocusChangedByUser(Control* to) {
  if (active_ == to) return;
  Control* old = active_;
  active_ = to;
  if (old && old->OnLostFocus) old->OnLostFocus();
}

// True means the form may close. The handler vetoes by setting cancel to anything but 0; without a
// handler nothing objects.
bool Form::QueryUnload(int unloadMode) {
  int cancel = 0;
  if (OnQueryUnload) OnQueryUnload(cancel, unloadMode);
  return cancel == 0;
}

int Form::Subscribe(std::function<void()> fn) {
  int token = nextToken_++;
  views_[token] = std::move(fn);
  return token;
}

void Form::Unsubscribe(int token) { views_.erase(token); }

void Form::NotifyView() {
  auto views = views_;
  for (auto& [token, fn] : views) fn();
}

// The first registered control wins if names repeat; callers must expect nullptr for an unknown
// name.
Control* Form::Find(const std::string& name) const {
  for (Control* c : controls_) {
    if (c->Name() == name) return c;
  }
  return nullptr;
}

}  // namespace mg
