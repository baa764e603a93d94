// Dialogs and FontObject against the system's real dialogs: every test
// answers its dialog from a thread (tests/host/dialog_answer.h) that reads
// what the dialog shows, fills its fields and presses its buttons; every
// kind of dialog is also cancelled. What needs no dialog is in the script
// suites (tests/host/scripts/dialogs.vcs, fontobject.vcs).
#include <windows.h>

#include <colordlg.h>
#include <dlgs.h>

#include <string>
#include <vector>

#include "engine/vosca.h"
#include "host/font_object.h"
#include "tests/host/dialog_answer.h"
#include "tests/host/host_test.h"

namespace {

class DialogsTest : public HostTest {
 protected:
  // Runs each script and cancels the dialog it opens; each must show one
  // and give `result`.
  void expectCancelled(const std::vector<std::string> &scripts, const std::string &result)
  {
    for (const std::string &script : scripts) {
      // Each script gets a new watcher. Its snapshot then includes nothing from the previous
      // script, and `answered()` joins it before the next iteration.
      DialogAnswer answer([](HWND dialog) { press(dialog, IDCANCEL); });
      EXPECT_EQ(run(script), result) << script;
      EXPECT_TRUE(answer.answered()) << script;
    }
  }
};

// A script text literal of a Windows path.
std::string literal(const std::string &text)
{
  // Doubling each backslash lets a path such as C:\a read back unchanged once the script parses
  // the literal C:\\a.
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return quoted + "'";
}

// ---- msgBox -------------------------------------------------------------

TEST_F(DialogsTest, MessageBoxShowsTextAndCaptionAndGivesThePressedButton)
{
  // The results are the pressed button's ID: IDOK gives 1, IDCANCEL gives 2 and IDNO gives 7. The
  // third case's caption object converts through its toString to 'obj'.
  struct Case {
    const char *call;
    const char *caption;
    const char *text;
    int button;
    const char *result;
  } cases[] = {
    {"Dialogs.msgBox('Hello')", "Norvik", "Hello", IDOK, "1"},
    {"new Dialogs().msgBox('Sure?', 12, 4)", "12", "Sure?", IDNO, "7"},
    {"var o = new Object(); o.toString = function () { return 'obj'; };"
     "Dialogs.msgBox(12.5, o, 1)", "obj", "12.5", IDCANCEL, "2"},
    {"Dialogs.msgBox()", "Norvik", "", IDOK, "1"},
    {"Dialogs.msgBox('x', 'y', 'not a type')", "y", "x", IDOK, "1"},
  };
  for (const Case &c : cases) {
    std::string caption, texts;
    // The answer writes these locals from the watcher thread. They are read only after
    // `answered()` has joined it.
    DialogAnswer answer([&](HWND dialog) {
      caption = windowText(dialog);
      texts = staticTexts(dialog);
      press(dialog, c.button);
    });
    EXPECT_EQ(run(c.call), c.result) << c.call;
    EXPECT_TRUE(answer.answered()) << c.call;
    EXPECT_EQ(caption, c.caption) << c.call;
    // Containment is checked rather than equality, since several static controls are joined. For
    // the empty text, find always succeeds, so that case checks only the caption and the result.
    EXPECT_NE(texts.find(c.text), std::string::npos) << c.call << ": " << texts;
  }
}

TEST_F(DialogsTest, MessageBoxTakesTextsOfAnyLength)
{
  // Doubling from one character stops at the first power of two reaching 5000, which is 8192. The
  // later loop grows it to 131072.
  run("var long = 'c'; while (long.length < 5000) long += long;");
  std::string texts, all;
  DialogAnswer answer([&](HWND dialog) {
    texts = staticTexts(dialog);
    all = describe(dialog);
    press(dialog, IDOK);
  });
  EXPECT_EQ(run("Dialogs.msgBox(long, long)"), "1");
  EXPECT_TRUE(answer.answered());
  // Only a 100-character run is required, since the box need not show the whole text.
  EXPECT_NE(texts.find(std::string(100, 'c')), std::string::npos) << all;
  // texts longer than the box can show
  DialogAnswer longer([&](HWND dialog) { press(dialog, IDOK); });
  EXPECT_EQ(run("while (long.length < 100000) long += long; Dialogs.msgBox(long, long)"), "1");
  EXPECT_TRUE(longer.answered());
}

// ---- chooseColor --------------------------------------------------------

TEST_F(DialogsTest, ColorDialogStartsFromTheInitialColourAndGivesTheChoice)
{
  struct Case {
    const char *initial;
    const char *red, *green, *blue;
    // The result is 0xRRGGBB. For example, 0x123456 shows 0x12 = 18, 0x34 = 52 and 0x56 = 86 in
    // the three fields.
    int32_t result;
  } cases[] = {
    {"0xFF0000", "255", "0", "0", 0xFF0000},
    {"0x00FF80", "0", "255", "128", 0x00FF80},
    {"0x123456", "18", "52", "86", 0x123456},
  };
  for (const Case &c : cases) {
    std::string red, green, blue, all;
    DialogAnswer answer([&](HWND dialog) {
      red = itemText(dialog, COLOR_RED);
      green = itemText(dialog, COLOR_GREEN);
      blue = itemText(dialog, COLOR_BLUE);
      all = describe(dialog);
      press(dialog, IDOK);
    });
    EXPECT_EQ(run(std::string("Dialogs.chooseColor(") + c.initial + ")"),
              std::to_string(c.result))
      << c.initial;
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(red + "," + green + "," + blue, std::string(c.red) + "," + c.green + "," + c.blue)
      << all;
  }
}

TEST_F(DialogsTest, ColorDialogTakesAColourTypedIntoItsFields)
{
  DialogAnswer answer([&](HWND dialog) {
    setItemText(dialog, COLOR_RED, "1");
    setItemText(dialog, COLOR_GREEN, "2");
    setItemText(dialog, COLOR_BLUE, "3");
    press(dialog, IDOK);
  });
  // Typing 1, 2 and 3 gives 0x010203, which is 66051.
  EXPECT_EQ(run("Dialogs.chooseColor(0)"), std::to_string(0x010203));
  EXPECT_TRUE(answer.answered());
}

TEST_F(DialogsTest, ColorDialogCancelledOrStartedOutOfRangeGivesTheFailureValue)
{
  // Every call still shows a dialog, since `answered()` must be true. Cancelling, a missing
  // colour, a negative one, one beyond 0xFFFFFF and a non-number all give false.
  expectCancelled({"Dialogs.chooseColor()", "Dialogs.chooseColor(0xFF0000)",
                   "Dialogs.chooseColor(-1)", "Dialogs.chooseColor(0x7FFFFFFF)",
                   "Dialogs.chooseColor('red')"},
                  "false");
}

// ---- chooseFont ---------------------------------------------------------

TEST_F(DialogsTest, FontDialogOpensAtTheFontsSizeAndGivesANewFontObject)
{
  run("var f = new FontObject(); f.name = 'Tahoma'; f.size = 12; f.bold = true;"
      "f.color = 0xFF0000;");
  std::string face, size, all;
  DialogAnswer answer([&](HWND dialog) {
    // In the font dialog, the cmb1 combo holds the face and cmb3 holds the size.
    face = itemText(dialog, cmb1);
    size = itemText(dialog, cmb3);
    all = describe(dialog);
    press(dialog, IDOK);
  });
  run("var chosen = Dialogs.chooseFont(f);");
  EXPECT_TRUE(answer.answered());
  EXPECT_EQ(size, "12") << all;
  EXPECT_EQ(face, "Tahoma") << all;
  // The colour 0xFF0000 reads back in decimal as 16711680. `chosen === f` being false shows that a
  // new object was made.
  EXPECT_EQ(run("[chosen, chosen === f, chosen.name, chosen.size, chosen.bold, chosen.color]"),
            "[object FontObject],false,Tahoma,12,true,16711680");
  // the given object is left as it was
  EXPECT_EQ(run("[f.name, f.size]"), "Tahoma,12");
}

// Bold is the weight 700 only: a semi-bold weight that the dialog or the
// system set reads as not bold, and setting bold gives 700 or 400.
TEST_F(DialogsTest, BoldIsTheWeight700Only)
{
  run("var f = new FontObject();");
  JsValue font;
  js_get_var(interp_, "f", &font);
  // This reaches into the FontObject's description, so the test can set a weight directly, as the
  // dialog or the system would.
  FontDescription *description = js_font_description(interp_->vm, &font);
  ASSERT_NE(description, nullptr);
  description->font.lfWeight = 600;
  EXPECT_EQ(run("f.bold"), "false");
  description->font.lfWeight = 700;
  EXPECT_EQ(run("f.bold"), "true");
  run("f.bold = false;");
  EXPECT_EQ(description->font.lfWeight, 400);
  run("f.bold = 'yes';");
  EXPECT_EQ(description->font.lfWeight, 700);
}

TEST_F(DialogsTest, FontDialogTakesASizeTypedIntoItsField)
{
  run("var f = new FontObject(); f.name = 'Tahoma'; f.size = 10;");
  DialogAnswer answer([&](HWND dialog) {
    // Selecting the item and then sending the change notification makes the dialog take 20 as if
    // it had been clicked.
    selectItem(dialog, cmb3, "20");
    press(dialog, IDOK);
  });
  EXPECT_EQ(run("Dialogs.chooseFont(f).size"), "20");
  EXPECT_TRUE(answer.answered());
}

TEST_F(DialogsTest, FontDialogCancelledGivesNull)
{
  // Extreme sizes, a colour of -1 and arguments that are not a FontObject all still open a dialog,
  // and cancelling it gives null.
  expectCancelled({"Dialogs.chooseFont() === null",
                   "Dialogs.chooseFont(new FontObject()) === null",
                   "var f = new FontObject(); f.size = 2147483647; f.color = -1;"
                   "Dialogs.chooseFont(f) === null",
                   "f = new FontObject(); f.size = -2147483647 - 1; Dialogs.chooseFont(f) === null",
                   "Dialogs.chooseFont('Tahoma') === null", "Dialogs.chooseFont(FontObject) === null"},
                  "true");
}

// ---- fileOpen and fileSave ----------------------------------------------

// The name field: an edit in older layouts, an editable combo box in the
// explorer one.
std::string fileNameField(HWND dialog)
{
  // The presence of cmb13 decides which layout is showing.
  return GetDlgItem(dialog, cmb13) ? itemText(dialog, cmb13) : itemText(dialog, edt1);
}

void setFileNameField(HWND dialog, const std::string &text)
{
  setItemText(dialog, GetDlgItem(dialog, cmb13) ? cmb13 : edt1, text);
}

TEST_F(DialogsTest, OpenDialogShowsFilterTitleAndNameAndGivesThePath)
{
  writeFile("a.txt", "a");
  std::string title, name, filter;
  DialogAnswer answer([&](HWND dialog) {
    title = windowText(dialog);
    name = fileNameField(dialog);
    filter = itemText(dialog, cmb1);
    press(dialog, IDOK);
  });
  // The filter alternates description and pattern, with a trailing bar. The dialog shows the first
  // description, and the name field holds only the file name, while the result is the full path.
  EXPECT_EQ(run("Dialogs.fileOpen('Text files|*.txt|All files|*.*|', 'Pick one', " +
                literal(path("a.txt")) + ")"),
            path("a.txt"));
  EXPECT_TRUE(answer.answered());
  EXPECT_EQ(title, "Pick one");
  EXPECT_EQ(name, "a.txt");
  EXPECT_EQ(filter, "Text files");
}

TEST_F(DialogsTest, OpenDialogWithMultipleSelectionGivesTheFolderAndTheNames)
{
  writeFile("a.txt", "a");
  writeFile("b.txt", "b");
  DialogAnswer answer([&](HWND dialog) {
    // Quoted names separated by a space select several files. The result is the folder followed by
    // each name: dir_|a.txt|b.txt.
    setFileNameField(dialog, "\"a.txt\" \"b.txt\"");
    press(dialog, IDOK);
  });
  EXPECT_EQ(run("Dialogs.fileOpen('All|*.*', 'Several', " + literal(path("a.txt")) +
                ", true).join('|')"),
            dir_ + "|a.txt|b.txt");
  EXPECT_TRUE(answer.answered());
}

TEST_F(DialogsTest, SaveDialogShowsTheNameAndGivesThePath)
{
  std::string title, name;
  DialogAnswer answer([&](HWND dialog) {
    title = windowText(dialog);
    name = fileNameField(dialog);
    press(dialog, IDOK);
  });
  EXPECT_EQ(run("Dialogs.fileSave('Text|*.txt', 'Save it', " + literal(path("c.txt")) + ")"),
            path("c.txt"));
  EXPECT_TRUE(answer.answered());
  EXPECT_EQ(title, "Save it");
  EXPECT_EQ(name, "c.txt");
}

// A cancelled dialog leaves the dialog library's reason (none, code 0) in
// the error text, as the system's message table words it.
TEST_F(DialogsTest, CancelledDialogsLeaveTheLibrarysReasonInTheErrorText)
{
  char reason[512] = "";
  // The system's text for code 0 must be non-empty for the later comparison to mean anything.
  ASSERT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 0,
                           0, reason, sizeof reason, nullptr),
            0u);
  for (const char *call : {"Dialogs.fileOpen()", "Dialogs.chooseColor()", "Dialogs.chooseFont()"}) {
    DialogAnswer answer([&](HWND dialog) { press(dialog, IDCANCEL); });
    // The call succeeds (`js_eval` gives 1), yet the error message afterwards holds the library's
    // reason text.
    ASSERT_EQ(js_eval(interp_, call), 1) << call;
    EXPECT_TRUE(answer.answered()) << call;
    EXPECT_STREQ(js_error_message(interp_), reason) << call;
  }
}

TEST_F(DialogsTest, FileDialogsCancelledGiveFalse)
{
  // Arguments of the wrong type still open a dialog, and cancelling it gives false.
  expectCancelled({"Dialogs.fileOpen()", "Dialogs.fileOpen('A|*.*', 'T', 'x', true)",
                   "Dialogs.fileSave()", "Dialogs.fileOpen(1, 2, 3, 4)",
                   "Dialogs.fileSave('only a description')"},
                  "false");
}

// The name buffer holds 260 characters, 4,095 for a multiple selection: a
// longer initial name is refused before any dialog shows.
TEST_F(DialogsTest, InitialNamesLongerThanTheBufferAreRefused)
{
  struct Case {
    const char *method;
    const char *multiple;
    int length;
    bool shown;
  } cases[] = {
    {"fileOpen", "false", 260, true},  {"fileOpen", "false", 261, false},
    {"fileOpen", "false", 5000, false}, {"fileOpen", "true", 260, true},
    {"fileOpen", "true", 261, true},    {"fileOpen", "true", 5000, false},
    {"fileSave", "false", 260, true},  {"fileSave", "false", 261, false},
    {"fileSave", "false", 5000, false},
  };
  for (const Case &c : cases) {
    std::string call = std::string("Dialogs.") + c.method + "('All|*.*', 'Long', '" +
                       std::string(c.length, 'n') + "', " + c.multiple + ")";
    DialogAnswer answer([&](HWND dialog) { press(dialog, IDCANCEL); });
    EXPECT_EQ(run(call), "false") << c.method << " " << c.multiple << " " << c.length;
    EXPECT_EQ(answer.answered(), c.shown) << c.method << " " << c.multiple << " " << c.length;
  }
}

TEST_F(DialogsTest, FileDialogsTakeFiltersAndTitlesOfAnyLength)
{
  run("var long = 'f'; while (long.length < 100000) long += long;");
  // Filters, titles and names of about 131072 characters, an all-empty filter and an empty name
  // all still open a dialog.
  expectCancelled({"Dialogs.fileOpen(long + '|*.*', long)", "Dialogs.fileSave('|||||', long, '')",
                   "Dialogs.fileOpen(long, 'T', '', true)"},
                  "false");
}

// ---- browse -------------------------------------------------------------

TEST_F(DialogsTest, FolderBrowserStartsAtTheInitialFolderAndShowsItsPath)
{
  std::string texts, all;
  DialogAnswer answer([&](HWND dialog) {
    // the browser selects the start folder after it appears: wait for it
    for (int i = 0; i < 100 && staticTexts(dialog).find(dir_) == std::string::npos; ++i)
      Sleep(50);
    texts = staticTexts(dialog);
    all = describe(dialog);
    press(dialog, IDOK);
  });
  // Pressing OK without moving the selection returns the start folder.
  EXPECT_EQ(run("Dialogs.browse('Choose a folder', " + literal(dir_) + ")"), dir_);
  EXPECT_TRUE(answer.answered());
  EXPECT_NE(texts.find("Choose a folder"), std::string::npos) << all;
  EXPECT_NE(texts.find(dir_), std::string::npos) << all;
}

TEST_F(DialogsTest, FolderBrowserCancelledGivesFalse)
{
  run("var long = 'b'; while (long.length < 100000) long += long;");
  expectCancelled({"Dialogs.browse()", "Dialogs.browse('Computers', dir, 1)",
                   "Dialogs.browse(long, long)", "Dialogs.browse(1, 2, 3)"},
                  "false");
}

// ---- owner --------------------------------------------------------------

// With a program's main window the dialogs are owned by it.
TEST_F(DialogsTest, DialogsAreOwnedByTheMainWindow)
{
  // The MainWindow installs the operations for the rest of the test and removes them when it is
  // destroyed at the end.
  MainWindow main(interp_);
  ASSERT_NE(main.handle, nullptr);
  for (const char *call : {"Dialogs.msgBox('owned')", "Dialogs.chooseColor()",
                           "Dialogs.fileOpen()", "Dialogs.browse()"}) {
    HWND owner = nullptr;
    DialogAnswer answer([&](HWND dialog) {
      owner = GetWindow(dialog, GW_OWNER);
      press(dialog, IDCANCEL);
      // The close is posted as well as the cancel press, so each kind of dialog ends.
      PostMessageA(dialog, WM_CLOSE, 0, 0);
    });
    run(call);
    EXPECT_TRUE(answer.answered()) << call;
    EXPECT_EQ(owner, main.handle) << call;
  }
}

}  // namespace
