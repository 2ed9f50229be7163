// clsLanguage, LoadLanguageStringX and TranslateForm on a model window.

#include "support/language.h"

#include <gtest/gtest.h>

#include "platform/controls.h"
#include "platform/linux/strings_file.h"
#include "platform/strings_table.h"
#include "support/text_state.h"

namespace mg {
namespace {

// These are the paths that "/prog" joined with a stored name such as "\languageENG.dll" maps to; a
// table set under another path would not be found.
constexpr char kEnglish[] = "/prog/lang/english.lang";
constexpr char kGerman[] = "/prog/lang/german.lang";

// UseTexts makes texts_ the source for calls that pass no TextState, such as LanguageString(id)
// and TranslateForm(form). TearDown has to release it, because the pointer would otherwise outlive
// the fixture.
class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    strings_.SetFile(kEnglish,
                     "101 = Main\n102 = Tab A\n103 = Tab B\n110 = Button\n111 = Tip\n"
                     "120 = Label\n150 = Frame\n151 = Check\n163 = Option\n"
                     "270 = No\n271 = Yes\n273 = Forced\n400 = Menu\n1107 = Ready\n"
                     "1113 = Offline\n");
    strings_.SetFile(kGerman, "101 = Haupt\n1107 = Bereit\n");
    UseTexts(texts_);
  }
  void TearDown() override { ReleaseTexts(texts_); }
  MemoryLanguageStrings strings_;
  // Declared after strings_ and so destroyed before it, which keeps the pointers held here valid
  // for as long as they exist. The language file is left at its default, which selects English.
  TextState texts_{.source = &strings_, .programDirectory = "/prog"};
};

// A window with one control of every kind that carries texts.
struct ModelWindow : Form {
  // The controls are registered while still without texts. That order is fine because
  // TranslateForm reads the captions when it runs, not at registration.
  ModelWindow() : Form("frmModel") {
    caption = "@101";
    for (Control* c : std::initializer_list<Control*>{&tabs, &button, &label, &frame, &check,
                                                      &option, &combo, &status, &menu, &text,
                                                      &shape, &list, &chart}) {
      Register(*c);
    }
    tabs.AddTab("@102");
    tabs.AddTab("@103");
    tabs.AddTab("Plain tab");
    button.SetCaption("@110");
    button.SetToolTip("@111");
    label.SetCaption("@120");
    frame.SetCaption("@150");
    check.SetCaption("@151");
    option.SetCaption("@163");
    combo.AddItem("@270");
    combo.AddItem("@271");
    combo.AddItem("@273");
    // Panels count from 1, unlike tabs, which count from 0. Panel 1 gets no text here and must
    // still be empty after translation.
    status.SetPanelCount(3);
    status.SetPanelText(2, "@1107");
    status.SetPanelText(3, "@1113");
    menu.SetCaption("@400");
    text.SetText("@101");  // a text box's text is content, not a placeholder
    text.SetToolTip("@111");
    shape.SetCaption("@101");  // shapes have no caption to translate
    list.SetColumnHeaders({"@110", "Plain column"});
    list.SetRows({{"@120", "@150"}});  // rows are content
    chart.SetRowCaptions({"@151", "@163"});
  }
  TabControl tabs{"SSTab1"};
  CommandButton button{"cmdApply"};
  Label label{"labTitel"};
  Frame frame{"Settings_UPS_Frame"};
  CheckBox check{"chkTWL"};
  OptionButton option{"optPowerFailLevel0"};
  ComboBox combo{"cboShutDownOption"};
  StatusBar status{"stbStatusBar"};
  MenuItem menu{"mnuConfiguration"};
  TextBox text{"txtLCS"};
  Shape shape{"shpCTS"};
  ListView list{"lvwHistory"};
  TimelineChart chart{"chtHistory"};
};

TEST_F(LanguageTest, TranslateFormReplacesEveryKindOfPlaceholder) {
  ModelWindow w;
  // The selection is made before the handler is attached, so the click counter sees only what
  // TranslateForm causes.
  ASSERT_TRUE(w.combo.SetListIndex(1));
  int clicks = 0;
  w.combo.OnClick = [&] { ++clicks; };

  TranslateForm(w);

  EXPECT_EQ(w.caption, "Main");
  EXPECT_EQ(w.tabs.TabAt(0).caption, "Tab A");
  EXPECT_EQ(w.tabs.TabAt(1).caption, "Tab B");
  EXPECT_EQ(w.tabs.TabAt(2).caption, "Plain tab");
  EXPECT_EQ(w.button.Caption(), "Button");
  EXPECT_EQ(w.button.ToolTip(), "Tip");
  EXPECT_EQ(w.label.Caption(), "Label");
  EXPECT_EQ(w.frame.Caption(), "Frame");
  EXPECT_EQ(w.check.Caption(), "Check");
  EXPECT_EQ(w.option.Caption(), "Option");
  EXPECT_EQ(w.combo.List(), (std::vector<std::string>{"No", "Yes", "Forced"}));
  // Replacing the item texts must neither move the selection nor count as a click by the user:
  // index 1 stays selected and now reads "Yes".
  EXPECT_EQ(w.combo.ListIndex(), 1);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(w.status.PanelAt(1).text, "");
  EXPECT_EQ(w.status.PanelAt(2).text, "Ready");
  EXPECT_EQ(w.status.PanelAt(3).text, "Offline");
  EXPECT_EQ(w.menu.Caption(), "Menu");
  EXPECT_EQ(w.text.Text(), "@101");
  EXPECT_EQ(w.text.ToolTip(), "Tip");
  EXPECT_EQ(w.shape.Caption(), "@101");
  EXPECT_EQ(w.list.ColumnHeaders(), (std::vector<std::string>{"Button", "Plain column"}));
  EXPECT_EQ(w.list.Rows()[0], (std::vector<std::string>{"@120", "@150"}));
  EXPECT_EQ(w.chart.RowCaptions(), (std::vector<std::string>{"Check", "Option"}));
  EXPECT_EQ(strings_.LoadedCount(), 0);  // the table is freed again
}

TEST_F(LanguageTest, PlaceholderEdgeCases) {
  // A placeholder is "@" followed by digits up to the end of the text, and nothing else. Such a
  // text is always replaced, by an empty one if the id is not found; any other text stays
  // untouched. "@99999999999999999999" does not even fit into 64 bits and must not wrap round to
  // an id that exists.
  const struct {
    const char* caption;
    const char* after;
  } cases[] = {
      {"@0", ""},                      // a number, but no such id
      {"@999", ""},                    // id missing from the table
      {"@70000", ""},                  // too large for an id: missing
      {"@99999999999999999999", ""},   // far too large: still missing, no overflow
      {"@0101", "Main"},               // leading zeros
      {"@", "@"},                      // nothing after the prefix
      {"@x", "@x"},                    // rest is not a number
      {"@12ab", "@12ab"},
      {"@ 101", "@ 101"},
      {"@-5", "@-5"},
      {"@1.5", "@1.5"},
      {"Mail a@101", "Mail a@101"},    // "@" not at the start
      {" @101", " @101"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // A new form for each case, since translation overwrites the placeholder. The window's own
    // caption and a control's caption have to follow the same rules.
    Form form("frmEdge");
    Label label("lbl");
    form.Register(label);
    label.SetCaption(c.caption);
    form.caption = c.caption;
    TranslateForm(form);
    EXPECT_EQ(label.Caption(), c.after) << c.caption;
    EXPECT_EQ(form.caption, c.after) << c.caption;
  }
}

// Three stages with ever less to draw on: a language without a table, no strings source, and no
// texts in use. Each must empty the placeholders rather than show "@101" to the user.
TEST_F(LanguageTest, MissingTableEmptiesPlaceholdersAndLeavesOtherTexts) {
  texts_.languageFile = "\\languageFRA.dll";
  ModelWindow w;
  TranslateForm(w);
  EXPECT_EQ(w.caption, "");
  EXPECT_EQ(w.button.Caption(), "");
  EXPECT_EQ(w.tabs.TabAt(2).caption, "Plain tab");
  EXPECT_EQ(w.combo.List(), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(LanguageString(1107), "");

  texts_.source = nullptr;  // no strings service at all
  Label label("lbl");
  Form form("f");
  form.Register(label);
  label.SetCaption("@101");
  TranslateForm(form);
  EXPECT_EQ(label.Caption(), "");

  // The previous translation left the label empty, so the placeholder is set anew below. TearDown
  // releases the same texts a second time, which ReleaseTexts has to tolerate.
  ReleaseTexts(texts_);  // no texts in use at all
  label.SetCaption("@101");
  TranslateForm(form);
  EXPECT_EQ(label.Caption(), "");
  EXPECT_EQ(LanguageString(101), "");
}

TEST_F(LanguageTest, LoadLanguageStringXFetchesOneTextAndFreesTheTable) {
  clsLanguage language(strings_);
  // The two parts are joined as they stand; the backslash comes from the stored language file
  // name.
  EXPECT_EQ(LanguageLibraryPath(texts_), "/prog\\languageENG.dll");
  EXPECT_EQ(language.LoadLanguageStringX(1107, LanguageLibraryPath(texts_)), "Ready");
  EXPECT_EQ(language.LoadLanguageStringX(1108, LanguageLibraryPath(texts_)), "");
  // A negative id is no error, it just finds no text.
  EXPECT_EQ(language.LoadLanguageStringX(-1, LanguageLibraryPath(texts_)), "");
  EXPECT_EQ(language.LoadLanguageStringX(1107, "/prog\\missing.dll"), "");
  EXPECT_EQ(strings_.LoadedCount(), 0);

  // The start value 99 shows that a failed open really writes 0 and does not leave the old handle
  // in place. Fetching from handle 0 and closing it must then both be harmless.
  LanguageModule handle = 99;
  language.OpenActualLanguageDll("/prog\\nothing.dll", handle);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(language.LoadLanguageString(handle, 1107), "");
  language.CloseLanguageLibrary(handle);
}

// The limit counts characters, not bytes: 253 times "y" plus "ä" is 254 characters but 255 bytes.
// A cut at 254 bytes would leave half of the "ä" behind.
TEST_F(LanguageTest, TextsAreCutAt254CharactersAndAtTheFirstNul) {
  const std::string long300(300, 'x');
  // 253 ASCII characters and then multi-byte ones: the cut falls after the
  // first "ä" and never splits a character.
  const std::string utf8 = std::string(253, 'y') + "äöü";
  // The NUL is added as a single character, because a string literal appended this way would end
  // at it and lose what follows.
  std::string withNul = "101 = before";
  withNul += '\0';
  withNul += "after\n";
  // This replaces the whole English table from SetUp, so only ids 200, 201 and 101 exist from here
  // on.
  strings_.SetFile(kEnglish, "200 = " + long300 + "\n201 = " + utf8 + "\n" + withNul);

  const std::string a = LanguageString(200);
  EXPECT_EQ(a, std::string(254, 'x'));
  EXPECT_EQ(LanguageString(201), std::string(253, 'y') + "ä");
  EXPECT_EQ(LanguageString(101), "before");

  Label label("lbl");
  Form form("f");
  form.Register(label);
  label.SetCaption("@200");
  // Window texts have to obey the same limit as single fetches.
  TranslateForm(form);
  EXPECT_EQ(label.Caption().size(), 254u);
}

TEST_F(LanguageTest, LanguageSwitchShowsInLaterFetchesAndLaterTranslations) {
  texts_.language.emplace(&strings_);
  Label before("lbl");
  Form first("f1");
  first.Register(before);
  before.SetCaption("@101");
  TranslateForm(first);
  EXPECT_EQ(before.Caption(), "Main");

  // Changing the name is all a switch takes: the next fetch builds its path from the current
  // value, with no reload in between.
  texts_.languageFile = "\\languageGER.dll";
  EXPECT_EQ(LanguageString(1107), "Bereit");
  EXPECT_EQ(before.Caption(), "Main");  // translated windows keep their texts

  // A new label is needed to see the German text. In the first one "Main" has replaced "@101", so
  // no id is left to look up.
  Label after("lbl");
  Form second("f2");
  second.Register(after);
  after.SetCaption("@101");
  TranslateForm(second);
  EXPECT_EQ(after.Caption(), "Haupt");
}

TEST_F(LanguageTest, TextsWorkWithoutTheLanguageObject) {
  // The tray window asks for its tooltip before the main window (which owns
  // the language object) has loaded, and after it was unloaded for a reload.
  ASSERT_FALSE(texts_.language.has_value());
  EXPECT_EQ(LanguageString(1107), "Ready");
  texts_.language.emplace(&strings_);
  // With the object gone again, the fetch has to rely on the source pointer in texts_ alone.
  texts_.language.reset();
  EXPECT_EQ(LanguageString(1107), "Ready");
}

// Runs may end in any order; texts fetched by id alone then come from the
// newest run still alive.
TEST(TextsInUse, ReleasedInAnyOrderTheNewestLiveOnesRemain) {
  TextState first, second, third;
  UseTexts(first);
  UseTexts(second);
  UseTexts(third);
  // Taking out the middle one must leave no trace. If each state only remembered its predecessor,
  // releasing the third would bring back the second, which is no longer live.
  ReleaseTexts(second);
  EXPECT_EQ(TextsInUse(), &third);
  ReleaseTexts(third);
  EXPECT_EQ(TextsInUse(), &first) << "not the released second";
  ReleaseTexts(first);
  EXPECT_EQ(TextsInUse(), nullptr);
}

TEST(LanguageShipped, StoredLanguageNamesReachTheTablesInTheProgramDirectory) {
  FileLanguageStrings files;
  // These texts are never put in use; they are passed to TranslateForm directly, so the test does
  // not depend on UseTexts.
  TextState texts{.source = &files, .programDirectory = MG_SOURCE_DATA_DIR};
  const struct {
    const char* setting;
    const char* tab;
  } cases[] = {
      {"\\languageENG.dll", "Monitoring"},
      {"\\languageGER.dll", "Überwachung"},
      {"\\LANGUAGEger.DLL", "Überwachung"},
      {"\\languageXYZ.dll", ""},
  };
  for (const auto& c : cases) {
    texts.languageFile = c.setting;
    TabControl tabs("SSTab1");
    Form form("frmMain");
    form.Register(tabs);
    tabs.AddTab("@106");
    TranslateForm(texts, form);
    EXPECT_EQ(tabs.TabAt(0).caption, c.tab) << c.setting;
  }
  // The unknown language XYZ gives empty texts but is not reported; problems are for files that
  // were read and contain faulty lines.
  EXPECT_TRUE(files.TakeProblems().empty());
}

}  // namespace
}  // namespace mg
