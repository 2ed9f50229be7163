#include "platform/qt/view_binder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <cstring>

#include "platform/qt/icons_pictures.h"
#include "platform/qt/timeline_chart_view.h"
#include "platform/qt/view_widgets.h"

namespace mg {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool Is(const Control& c, const char* kind) { return std::strcmp(c.Kind(), kind) == 0; }

// A frame that is a page of a tab control: the tab control shows and hides it.
bool IsTabPage(const Control& c) { return c.Container() && Is(*c.Container(), "SSTab"); }

QColor ColorOf(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Status bar panel i (1-based): a picture and a text side by side.
QWidget* MakePanel(int i) {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("panel%1").arg(i));
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(4);
  auto* picture = new QLabel(panel);
  picture->setObjectName(QStringLiteral("picture"));
  auto* text = new QLabel(panel);
  text->setObjectName(QStringLiteral("text"));
  text->setTextFormat(Qt::PlainText);
  row->addWidget(picture);
  row->addWidget(text, 1);
  return panel;
}

// Selects the whole value now and once more when the event in progress
// is done: the logic often corrects a field from inside a focus change
// (its lose-focus handler runs in the filter, before the line edit's own
// focus-out handling, which drops the selection). The second pass leaves
// a field alone that the user has typed in or left meanwhile.
void SelectForRetyping(QLineEdit* edit) {
  edit->selectAll();
  QTimer::singleShot(0, edit, [edit, text = edit->text()] {
    if (edit->window()->focusWidget() == edit && edit->text() == text) edit->selectAll();
  });
}

}  // namespace

int VirtualKeyOf(int qtKey) {
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return qtKey;  // same numbers
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
  }
}

ViewBinder::ViewBinder(Form& form, QObject* parent) : QObject(parent), form_(form) {
  // The logic moved the focus: move the real one (also from inside a
  // lose-focus handler while Qt is moving the focus: Qt lets the later
  // move win).
  formToken_ = form_.Subscribe([this] { FollowModelFocus(); });
}

void ViewBinder::FollowModelFocus() {
  Control* active = form_.ActiveControl();
  QWidget* w = active ? WidgetOf(*active) : nullptr;
  if (w && !w->hasFocus()) {
    w->setFocus(Qt::OtherFocusReason);
    // The logic sends the user back to a value to fix: ready to retype.
    if (numberFields_.count(active)) SelectForRetyping(static_cast<QLineEdit*>(w));
  }
}

void ViewBinder::MarkNumberField(TextBox& c) { numberFields_.insert(&c); }

ViewBinder::~ViewBinder() {
  form_.Unsubscribe(formToken_);
  for (auto& [control, token] : tokens_) control->Unsubscribe(token);
}

void ViewBinder::CreateAll() {
  for (Control* c : form_.Controls()) Create(*c);
}

QWidget* ViewBinder::WidgetOf(const Control& c) const {
  auto it = widgets_.find(&c);
  return it == widgets_.end() ? nullptr : it->second;
}

Control* ViewBinder::ControlOf(const QObject* widget) const {
  auto it = controls_.find(widget);
  return it == controls_.end() ? nullptr : it->second;
}

QWidget* ViewBinder::Create(Control& c) {
  if (auto it = widgets_.find(&c); it != widgets_.end()) return it->second;
  QWidget* w = Make(c);
  widgets_[&c] = w;
  if (!w) return nullptr;
  w->setObjectName(Q(c.Name()));
  controls_[w] = &c;
  w->installEventFilter(this);
  // Forget the widget when it goes, so a late model change cannot reach it.
  connect(w, &QObject::destroyed, this, [this, &c](QObject* gone) {
    widgets_[&c] = nullptr;
    controls_.erase(gone);
  });
  tokens_.emplace_back(&c, c.Subscribe([this, &c] { Sync(c); }));
  Sync(c);
  return w;
}

QWidget* ViewBinder::Make(Control& c) {
  if (Is(c, "CheckBox")) {
    auto* w = new QCheckBox;
    auto& m = static_cast<CheckBox&>(c);
    connect(w, &QCheckBox::clicked, this, [this, &m](bool checked) {
      m.SetValue(checked ? 1 : 0);
      Sync(m);  // a handler may have kept the old value
    });
    return w;
  }
  if (Is(c, "OptionButton")) {
    auto* w = new QRadioButton;
    w->setAutoExclusive(false);  // the model's option group decides
    auto& m = static_cast<OptionButton&>(c);
    connect(w, &QRadioButton::clicked, this, [this, &m] {
      m.SetValue(true);
      Sync(m);  // a click on the selected button must not clear it
    });
    return w;
  }
  if (Is(c, "TextBox")) {
    auto* w = new QLineEdit;
    auto& m = static_cast<TextBox&>(c);
    connect(w, &QLineEdit::textEdited, this, [&m](const QString& text) { m.SetText(text.toStdString()); });
    return w;
  }
  if (Is(c, "ComboBox")) {
    auto* w = new QComboBox;
    w->setEditable(false);
    auto& m = static_cast<ComboBox&>(c);
    connect(w, &QComboBox::activated, this, [this, &m](int index) {
      if (!m.SetListIndex(index)) Sync(m);
    });
    return w;
  }
  if (Is(c, "Label")) {
    auto* w = new QLabel;
    w->setTextFormat(Qt::PlainText);
    return w;
  }
  if (Is(c, "Frame")) {
    if (IsTabPage(c)) return new QWidget;
    return new QGroupBox;
  }
  if (Is(c, "CommandButton")) {
    auto* w = new QPushButton;
    w->setAutoDefault(false);
    auto& m = static_cast<CommandButton&>(c);
    connect(w, &QPushButton::clicked, this, [&m] { m.Click(); });
    return w;
  }
  if (Is(c, "SSTab")) {
    auto* w = new QTabWidget;
    auto& m = static_cast<TabControl&>(c);
    connect(w, &QTabWidget::currentChanged, this, [this, &m](int index) {
      if (!syncing_.count(&m) && index >= 0) (void)m.SetCurrentTab(index);
    });
    return w;
  }
  if (Is(c, "StatusBar")) {
    auto* w = new QStatusBar;
    w->setSizeGripEnabled(false);
    return w;
  }
  if (Is(c, "UpDown")) {
    auto* w = new UpDownWidget;
    auto& m = static_cast<UpDown&>(c);
    connect(w, &UpDownWidget::Stepped, this, [&m](int direction) { m.Step(direction); });
    return w;
  }
  if (Is(c, "ProgressBar")) {
    auto* w = new QProgressBar;
    w->setTextVisible(false);
    return w;
  }
  if (Is(c, "Shape")) return new LedWidget;
  if (Is(c, "ListView")) {
    auto* w = new QTableWidget;
    w->setEditTriggers(QAbstractItemView::NoEditTriggers);
    w->setSelectionBehavior(QAbstractItemView::SelectRows);
    w->setAlternatingRowColors(true);
    w->setWordWrap(false);
    w->verticalHeader()->hide();
    w->verticalHeader()->setDefaultSectionSize(w->fontMetrics().height() + 6);
    w->horizontalHeader()->setStretchLastSection(true);
    w->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return w;
  }
  if (Is(c, "TimelineChart")) return new TimelineChartView;
  if (Is(c, "PictureBox")) {
    auto* w = new QLabel;
    w->setAlignment(Qt::AlignCenter);
    return w;
  }
  return nullptr;  // timers, image lists, the serial control, menu items
}

void ViewBinder::SyncCommon(Control& c, QWidget* w) {
  w->setEnabled(c.Enabled());
  w->setToolTip(Q(c.ToolTip()));
  if (IsTabPage(c)) return;
  if (w->parentWidget()) {
    w->setVisible(c.Visible());
  } else if (!c.Visible()) {
    w->setHidden(true);  // a widget not yet placed must not open as a window
  }
}

void ViewBinder::Sync(Control& c) {
  if (syncing_.count(&c)) {
    stale_.insert(&c);  // changed again while its widget is being updated
    return;
  }
  syncing_.insert(&c);
  // A few passes settle any chain of handlers; the bound only keeps a pair
  // of handlers that undo each other from hanging the window.
  for (int pass = 0; pass < 8; ++pass) {
    stale_.erase(&c);
    QWidget* w = WidgetOf(c);  // may have gone while model code ran
    if (!w) break;
    SyncOnce(c, w);
    if (!stale_.count(&c)) break;
  }
  syncing_.erase(&c);
  stale_.erase(&c);
}

void ViewBinder::SyncOnce(Control& c, QWidget* w) {
  const QSignalBlocker block(w);
  SyncCommon(c, w);
  if (auto* m = dynamic_cast<CheckBox*>(&c)) {
    auto* box = static_cast<QCheckBox*>(w);
    box->setText(Q(m->Caption()));
    box->setCheckState(m->Value() == 1 ? Qt::Checked : m->Value() == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
  } else if (auto* m = dynamic_cast<OptionButton*>(&c)) {
    auto* radio = static_cast<QRadioButton*>(w);
    radio->setText(Q(m->Caption()));
    radio->setChecked(m->Value());
  } else if (auto* m = dynamic_cast<TextBox*>(&c)) {
    auto* edit = static_cast<QLineEdit*>(w);
    // MaxLength limits typing only; text from code is shown in full. Qt
    // puts the text back on every setMaxLength, which drops the selection
    // and moves the cursor to the end: set it only when it changes.
    const int maxLength = std::max<int>({m->MaxLength() > 0 ? m->MaxLength() : 32767,
                                         static_cast<int>(Q(m->Text()).size())});
    if (edit->maxLength() != maxLength) edit->setMaxLength(maxLength);
    if (edit->text() != Q(m->Text())) {
      edit->setText(Q(m->Text()));
      // A value the logic put in place of the user's (a range correction)
      // is selected, so the next digits replace it. The window's focus
      // widget counts even while a message box has the activation.
      if (numberFields_.count(m) && edit->window()->focusWidget() == edit) SelectForRetyping(edit);
    }
    edit->setReadOnly(m->Locked());
    edit->setEchoMode(m->PasswordChar() != 0 ? QLineEdit::Password : QLineEdit::Normal);
  } else if (auto* m = dynamic_cast<ComboBox*>(&c)) {
    auto* combo = static_cast<QComboBox*>(w);
    QStringList items;
    for (const auto& item : m->List()) items << Q(item);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
    if (items != shown) {
      combo->clear();
      combo->addItems(items);
    }
    combo->setCurrentIndex(m->ListIndex());
  } else if (auto* m = dynamic_cast<Label*>(&c)) {
    static_cast<QLabel*>(w)->setText(Q(m->Caption()));
  } else if (auto* m = dynamic_cast<Frame*>(&c)) {
    if (auto* group = qobject_cast<QGroupBox*>(w)) group->setTitle(Q(m->Caption()));
  } else if (auto* m = dynamic_cast<CommandButton*>(&c)) {
    static_cast<QPushButton*>(w)->setText(Q(m->Caption()));
  } else if (auto* m = dynamic_cast<TabControl*>(&c)) {
    SyncTabs(*m, w);
    const int shown = static_cast<QTabWidget*>(w)->currentIndex();
    if (shown >= 0 && shown != m->CurrentTab()) {
      // The tab shown had to change (it was hidden): the model follows
      // (its change marks this control stale, so it is synced once more).
      (void)m->SetCurrentTab(shown);
      return;
    }
  } else if (auto* m = dynamic_cast<StatusBar*>(&c)) {
    SyncStatusBar(*m, w);
  } else if (auto* m = dynamic_cast<mg::ProgressBar*>(&c)) {
    auto* bar = static_cast<QProgressBar*>(w);
    bar->setRange(m->Min(), m->Max());
    bar->setValue(m->Value());
  } else if (auto* m = dynamic_cast<Shape*>(&c)) {
    auto* led = static_cast<LedWidget*>(w);
    led->SetColor(ColorOf(m->FillColor()));
    led->SetDiameter(std::max(8, m->WidthTwips() / 15));
    led->SetRim(m->BorderWidth());
  } else if (auto* m = dynamic_cast<ListView*>(&c)) {
    SyncList(*m, w);
  } else if (auto* m = dynamic_cast<TimelineChart*>(&c)) {
    static_cast<TimelineChartView*>(w)->Show(*m);
  } else if (auto* m = dynamic_cast<PictureBox*>(&c)) {
    auto* label = static_cast<QLabel*>(w);
    const std::string list = m->PictureList() ? m->PictureList()->Name() : "";
    auto size = pictureSizes.find(list);
    const int px = size == pictureSizes.end() ? 32 : size->second;
    label->setFixedSize(px, px);
    if (m->PictureIndex() > 0) {
      label->setPixmap(ImageListPicture(list, m->PictureIndex(), px));
    } else {
      label->clear();
    }
  }
}

void ViewBinder::SyncTabs(TabControl& t, QWidget* w) {
  auto* tabs = static_cast<QTabWidget*>(w);
  const int n = std::min(t.TabCount(), tabs->count());
  for (int i = 0; i < n; ++i) {
    tabs->setTabText(i, Q(t.TabAt(i).caption));
    tabs->setTabVisible(i, t.TabAt(i).visible);
  }
  if (t.CurrentTab() < n && t.TabAt(t.CurrentTab()).visible) tabs->setCurrentIndex(t.CurrentTab());
}

void ViewBinder::SyncList(ListView& l, QWidget* w) {
  auto* table = static_cast<QTableWidget*>(w);
  QStringList headers;
  for (const auto& h : l.ColumnHeaders()) headers << Q(h);
  table->setColumnCount(static_cast<int>(headers.size()));
  table->setHorizontalHeaderLabels(headers);
  table->setRowCount(l.RowCount());
  for (int r = 0; r < l.RowCount(); ++r) {
    const auto& row = l.Rows()[static_cast<std::size_t>(r)];
    for (int col = 0; col < table->columnCount(); ++col) {
      const std::string text = col < static_cast<int>(row.size()) ? row[static_cast<std::size_t>(col)] : std::string();
      // Only the first line of a text in a cell; all of it as the tip (also
      // for the last column, which the window's width may cut).
      QString shown = Q(text);
      auto* item = new QTableWidgetItem(shown.section(QLatin1Char('\n'), 0, 0));
      if (shown.contains(QLatin1Char('\n')) || col + 1 == table->columnCount()) item->setToolTip(shown);
      table->setItem(r, col, item);
    }
  }
  // The columns as wide as their texts (never so narrow that an empty list
  // looks squeezed); the last one takes the rest.
  const int least = table->fontMetrics().averageCharWidth() * 16;
  for (int col = 0; col + 1 < table->columnCount(); ++col) {
    table->resizeColumnToContents(col);
    if (table->columnWidth(col) < least) table->setColumnWidth(col, least);
  }
}

void ViewBinder::SyncStatusBar(StatusBar& s, QWidget* w) {
  auto* bar = static_cast<QStatusBar*>(w);
  for (int i = 1; i <= s.PanelCount(); ++i) {
    auto* panel = bar->findChild<QWidget*>(QStringLiteral("panel%1").arg(i));
    if (!panel) {
      panel = MakePanel(i);
      // Panel 2 (the running status text) takes the room that is left.
      bar->addWidget(panel, i == 2 ? 1 : 0);
    }
    const auto& model = s.PanelAt(i);
    auto* picture = panel->findChild<QLabel*>(QStringLiteral("picture"));
    auto* text = panel->findChild<QLabel*>(QStringLiteral("text"));
    text->setText(Q(model.text));
    if (model.picture > 0) {
      picture->setPixmap(ImageListPicture(statusBarImages, model.picture, 16));
      picture->show();
    } else {
      picture->clear();
      picture->hide();
    }
  }
}

bool ViewBinder::eventFilter(QObject* watched, QEvent* event) {
  Control* c = ControlOf(watched);
  if (!c) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (c->OnKeyDown) {
        int code = VirtualKeyOf(key->key());
        if (code != 0) {
          const auto mods = key->modifiers();
          int shift = (mods & Qt::ShiftModifier ? 1 : 0) | (mods & Qt::ControlModifier ? 2 : 0) |
                      (mods & Qt::AltModifier ? 4 : 0);
          c->OnKeyDown(code, shift);
          if (code == 0) return true;
        }
      }
      // A character key (Delete makes none, as on the classic system; Tab
      // moves the focus and never reaches a control's key-press handler).
      const bool focusKey = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
      if (c->OnKeyPress && !focusKey && key->key() != Qt::Key_Delete && key->text().size() == 1) {
        int ascii = key->text().at(0).unicode();
        c->OnKeyPress(ascii);
        if (ascii == 0) return true;
      }
      return false;
    }
    case QEvent::FocusIn:
      form_.FocusChangedByUser(c);
      return false;
    case QEvent::FocusOut: {
      // Switching to another window or opening a pop-up keeps the focus here.
      auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
          form_.ActiveControl() == c) {
        form_.FocusChangedByUser(nullptr);
      }
      return false;
    }
    default:
      return false;
  }
}

}  // namespace mg
