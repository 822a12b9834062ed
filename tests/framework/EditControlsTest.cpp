// The edit, combo and list controls in real windows: key filters per EditType,
// length rules on focus, the GBK length limit, focus colours, the input-method
// rule, OnSelect and the keys that belong to the window.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "ControlTestWindow.h"
#include "KeyTyping.h"
#include "framework/VelComboEdit.h"
#include "framework/VelEdit.h"
#include "framework/VelLEdit.h"
#include "platform/InputMethods.h"

namespace {

using VelEditTypes::TEditTypes;

// Six Chinese characters take two GBK bytes each, so this string is 12 bytes, exactly the limit
// most length tests set.
const QString Chinese6 = QString::fromUtf8("档案管理系统");

// ---- key filter ----

struct FilterCase
{
    const char *name;
    TEditTypes type;
    QString initial;
    // When selStart is -1, selLength is ignored and the caret is placed at caret; otherwise caret
    // is ignored.
    int selStart; // -1: no selection, caret at `caret`
    int selLength;
    int caret;
    QString typed;
    QString expected;
};

// Joins the window fixture with a FilterCase parameter, so every case runs as its own named test.
class KeyFilter : public ControlTestWindow, public ::testing::WithParamInterface<FilterCase>
{
};

TEST_P(KeyFilter, TypedTextIsFilteredByEditType)
{
    const FilterCase &c = GetParam();
    auto *edit = place<TVelEdit>();
    edit->setEditType(c.type);
    edit->setText(c.initial);
    enter(edit);
    // The selection or caret is set after enter(), so whatever entering does to the cursor cannot
    // override the case's position.
    if (c.selStart >= 0)
        edit->setSelection(c.selStart, c.selLength);
    else
        edit->setCursorPosition(c.caret);
    // The filter acts character by character: in the "float second minus" case "-1-2" keeps only
    // the first minus and gives "-12".
    typeText(edit, c.typed);
    EXPECT_EQ(edit->text(), c.expected) << c.name;
}

// A typed comma in a float field must become whatever decimalSeparator() returns, so the
// expectation is built from it instead of a fixed point.
const QString dot = QString(decimalSeparator());

// Rules the cases pin down: an integer takes one minus, and only at position 0; selecting the
// whole text lets any character replace it in integer and float fields but not in date fields; a
// partial selection is still filtered; string, time and phone fields take every character.
INSTANTIATE_TEST_SUITE_P(
    EditTypes, KeyFilter,
    ::testing::Values(
        FilterCase{"int digits around a letter", VelEditTypes::etInteger, "", -1, 0, 0, "1a2", "12"},
        FilterCase{"int blank and Chinese refused", VelEditTypes::etInteger, "", -1, 0, 0, QString::fromUtf8("3 档4"), "34"},
        FilterCase{"int second minus at end", VelEditTypes::etInteger, "-12", -1, 0, 3, "-", "-12"},
        FilterCase{"int second minus at start", VelEditTypes::etInteger, "5-", -1, 0, 0, "-", "5-"},
        FilterCase{"int first minus", VelEditTypes::etInteger, "12", -1, 0, 0, "-", "-12"},
        FilterCase{"int decimal point refused", VelEditTypes::etInteger, "1", -1, 0, 1, ".,", "1"},
        FilterCase{"int selection after first char filtered", VelEditTypes::etInteger, "123", 1, 2, 0, "x", "123"},
        FilterCase{"int whole text selected lets a letter in", VelEditTypes::etInteger, "123", 0, 3, 0, "x", "x"},
        FilterCase{"float second point refused", VelEditTypes::etFloat, "1.5", -1, 0, 3, ".,", "1.5"},
        FilterCase{"float comma becomes separator", VelEditTypes::etFloat, "", -1, 0, 0, ",5", dot + "5"},
        FilterCase{"float second minus", VelEditTypes::etFloat, "", -1, 0, 0, "-1-2", "-12"},
        FilterCase{"float whole text selected", VelEditTypes::etFloat, "2.5", 0, 3, 0, "a", "a"},
        FilterCase{"date digits and separators", VelEditTypes::etDate, "", -1, 0, 0, "2024-03/15", "2024-03/15"},
        FilterCase{"date blank and letters refused", VelEditTypes::etDate, "", -1, 0, 0, "20 2a4", "2024"},
        FilterCase{"date whole text selected still filtered", VelEditTypes::etDate, "2024", 0, 4, 0, "x", "2024"},
        FilterCase{"string takes everything", VelEditTypes::etString, "", -1, 0, 0, QString::fromUtf8("a -档.,"), QString::fromUtf8("a -档.,")},
        FilterCase{"time and phone take everything", VelEditTypes::etTime, "", -1, 0, 0, "1a:", "1a:"},
        FilterCase{"phone", VelEditTypes::etPhone, "", -1, 0, 0, "(01)x", "(01)x"}),
    [](const auto &info) {
        // gtest accepts only letters, digits and underscores in parameter names, so every other
        // character becomes '_', e.g. "int digits around a letter" becomes
        // "int_digits_around_a_letter".
        std::string n = info.param.name;
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

class EditControls : public ControlTestWindow
{
};

// Typing "5" leaves MaxLength at 0; the minus then sets it to 11. A limit already set to 4 stays,
// and "-123456" is cut after four characters, giving "-123".
TEST_F(EditControls, IntegerMinusSetsLengthLimitOnlyWhenUnset)
{
    auto *edit = place<TVelEdit>();
    edit->setEditType(VelEditTypes::etInteger);
    enter(edit);
    typeText(edit, "5");
    EXPECT_EQ(edit->MaxLength(), 0);
    typeText(edit, "-");
    EXPECT_EQ(edit->MaxLength(), 11);

    auto *limited = place<TVelEdit>(10, 40);
    limited->setEditType(VelEditTypes::etInteger);
    limited->setMaxLength(4);
    enter(limited);
    typeText(limited, "-123456");
    EXPECT_EQ(limited->MaxLength(), 4);
    EXPECT_EQ(limited->text(), "-123");
}

// Ctrl+V pastes in every kind of field; number and date fields take the
// pasted text as typed keys, each through the filter and OnKeyPress.
TEST_F(EditControls, APasteIsTypedThroughTheFilterOfNumberAndDateFields)
{
    // One clipboard text, "a1b2", serves every field type in the loop.
    QGuiApplication::clipboard()->setText("a1b2");
    for (TEditTypes type : {VelEditTypes::etInteger, VelEditTypes::etFloat, VelEditTypes::etDate,
                            VelEditTypes::etString, VelEditTypes::etTime}) {
        auto *edit = place<TVelEdit>();
        edit->setEditType(type);
        enter(edit);
        QList<int> seen;
        // Records the code of every key OnKeyPress is given, in order.
        edit->OnKeyPress = [&seen](QChar &key) { seen << key.unicode(); };
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Escape);
        const bool filtering = type == VelEditTypes::etInteger || type == VelEditTypes::etFloat
            || type == VelEditTypes::etDate;
        // Filtering fields report five keys: the four pasted characters, letters as 15 and digits
        // as themselves, then the Escape, also as 15; only "12" lands. Other fields report two
        // codes, one per key click, and the paste lands whole.
        if (filtering) {
            EXPECT_EQ(seen, (QList<int>{15, '1', 15, '2', 15})) << int(type);
            EXPECT_EQ(edit->text(), "12") << int(type);
        } else {
            EXPECT_EQ(seen, (QList<int>{22, 27})) << int(type);
            EXPECT_EQ(edit->text(), "a1b2") << int(type);
        }
        // Each type gets its own edit; deleting it keeps the previous edit out of the next round.
        delete edit;
    }
}

// A refused key still reaches OnKeyPress, as code 15, logged here as '#'. Assigning to key changes
// what is inserted: '1' becomes '7', '2' is set to a null QChar and dropped, 'x' is refused and
// '3' passes, so "1x23" leaves "73".
TEST_F(EditControls, KeyPressHandlerSeesRefusedKeyAndMayReplaceOrDrop)
{
    auto *edit = place<TVelEdit>();
    edit->setEditType(VelEditTypes::etInteger);
    enter(edit);
    QString seen;
    edit->OnKeyPress = [&seen](QChar &key) {
        seen += key.unicode() == 15 ? QChar(u'#') : key;
        if (key == u'1')
            key = u'7'; // replaced: the edit inserts the new character
        else if (key == u'2')
            key = QChar(); // dropped
    };
    typeText(edit, "1x23");
    EXPECT_EQ(seen, "1#23");
    EXPECT_EQ(edit->text(), "73");
}

TEST_F(EditControls, LengthRulesOnFocus)
{
    struct Case
    {
        TEditTypes type;
        int before;
        int after;
    };
    // A float field with no limit gets 16 and keeps a limit of 5; a date field is forced to 10
    // from either 20 or 0; integer and string fields keep 0.
    const Case cases[] = {
        {VelEditTypes::etFloat, 0, 16},   {VelEditTypes::etFloat, 5, 5},
        {VelEditTypes::etDate, 20, 10},   {VelEditTypes::etDate, 0, 10},
        {VelEditTypes::etInteger, 0, 0},  {VelEditTypes::etString, 0, 0},
    };
    for (const Case &c : cases) {
        auto *edit = place<TVelEdit>();
        edit->setEditType(c.type);
        edit->setMaxLength(c.before);
        enter(edit);
        // Checked after leaving, so the limit set on entry persists beyond the focus.
        leave();
        EXPECT_EQ(edit->MaxLength(), c.after) << int(c.type) << " " << c.before;
        delete edit;
    }
    auto *combo = place<TVelComboBox>();
    combo->setEditType(VelEditTypes::etDate);
    combo->setMaxLength(30);
    enter(combo);
    // Checked while the combo box still has the focus: its date limit applies on entry.
    EXPECT_EQ(combo->MaxLength(), 10);
}

// ---- GBK length limit ----

TEST_F(EditControls, MaxLengthCountsGbkBytes)
{
    auto *edit = place<TVelEdit>();
    edit->setMaxLength(12);
    enter(edit);
    // Six characters already fill the 12 bytes, so the seventh is refused.
    typeText(edit, Chinese6 + QString::fromUtf8("库"));
    EXPECT_EQ(edit->text(), Chinese6); // six characters fill 12 bytes

    // One byte left: a Chinese character does not fit, a letter does.
    edit->clear();
    // "abc" plus four characters is 3 + 8 = 11 bytes; the next character would need 2 and is
    // refused, while "d" needs 1 and fits exactly.
    typeText(edit, "abc" + QString::fromUtf8("档案管理") + QString::fromUtf8("系") + "d");
    EXPECT_EQ(edit->text(), "abc" + QString::fromUtf8("档案管理") + "d");
}

TEST_F(EditControls, PasteIsCutAtTheLimitAndProgramTextIsNot)
{
    auto *edit = place<TVelEdit>();
    edit->setMaxLength(12);
    enter(edit);
    typeText(edit, "ab");
    QGuiApplication::clipboard()->setText(QString::fromUtf8("档案管理系统档案"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    // "ab" uses 2 of 12 bytes, leaving 10, so five characters of the paste fit; the caret ends
    // after them at 2 + 5 = 7.
    EXPECT_EQ(edit->text(), "ab" + QString::fromUtf8("档案管理系"));
    EXPECT_EQ(edit->cursorPosition(), 7);

    // Pasting in the middle keeps the text after the caret.
    edit->setText("abcd");
    edit->setCursorPosition(2);
    QGuiApplication::clipboard()->setText("123456789012");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    // "abcd" uses 4 bytes, leaving 8, so only "12345678" is inserted between "ab" and "cd".
    EXPECT_EQ(edit->text(), "ab12345678cd");

    // A longer text set by the program stays whole; typing adds nothing but
    // deleting works.
    edit->setText(Chinese6 + Chinese6);
    EXPECT_EQ(edit->text(), Chinese6 + Chinese6);
    typeText(edit, "x");
    EXPECT_EQ(edit->text(), Chinese6 + Chinese6);
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Backspace removes one of the twelve characters, leaving 11.
    EXPECT_EQ(edit->text().size(), 11);
}

// A number is never cut into another number without a word: the digit that
// does not fit is refused with the hint beside the edit (and a beep), in a
// number edit of the record editor's width (12) as in a whole-number edit.
// A text edit still takes what fits, without the hint.
TEST_F(EditControls, ANumberTooLongForItsEditIsRefusedWithAHint)
{
    // With a 12-byte limit, a float of 17 characters and an integer of 13 digits both stop at
    // twelve digits and show the hint; a float of 10 characters fits; a string of 14 is cut to 12
    // silently.
    const struct
    {
        TEditTypes type;
        const char *typed;
        const char *kept;
        bool hinted;
    } cases[] = {
        {VelEditTypes::etFloat, "12345678901234.56", "123456789012", true},
        {VelEditTypes::etFloat, "1234567.89", "1234567.89", false},
        {VelEditTypes::etInteger, "1234567890123", "123456789012", true},
        {VelEditTypes::etString, "abcdefghijklmn", "abcdefghijkl", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // The hint of the case before fades; wait (bounded) until it is gone.
        QToolTip::hideText();
        // Waits at most 200 times 10 ms, two seconds, for the previous hint to disappear.
        for (int i = 0; i < 200 && QToolTip::isVisible(); ++i)
            QTest::qWait(10);
        ASSERT_FALSE(QToolTip::isVisible());
        auto *edit = place<TVelEdit>();
        edit->setEditType(c.type);
        edit->setMaxLength(12);
        enter(edit);
        typeText(edit, c.typed);
        EXPECT_EQ(edit->text(), c.kept);
        // A hint counts only if a tooltip is visible and its text is numberTooLongText(12); the
        // tooltip text is printed on failure.
        EXPECT_EQ(QToolTip::isVisible() && QToolTip::text() == numberTooLongText(12), c.hinted) << QToolTip::text().toStdString();
        delete edit;
    }
    // Hides the last hint so it cannot reach later tests.
    QToolTip::hideText();
}

TEST_F(EditControls, ComboBoxTextIsLimitedToo)
{
    auto *combo = place<TVelComboBox>();
    // The item is longer than the limit set next, yet choosing it keeps it whole: the limit
    // restricts typing only.
    combo->addItem("x" + Chinese6 + Chinese6); // a longer item may still be chosen
    combo->setMaxLength(4);
    combo->setCurrentIndex(0);
    EXPECT_EQ(combo->currentText(), "x" + Chinese6 + Chinese6);
    combo->setEditText("");
    enter(combo);
    // A 4-byte limit lets only the first two characters of Chinese6 in.
    typeText(combo, Chinese6);
    EXPECT_EQ(combo->currentText(), QString::fromUtf8("档案"));
}

// ---- focus colour ----

TEST_F(EditControls, FocusColourInAndOutForEveryKind)
{
    const QColor browse(0xE2, 0xFC, 0xF8);
    const QColor focus(255, 255, 0);
    // One control of each kind, at separate positions; the list box gets a larger size.
    QList<QWidget *> controls{place<TVelEdit>(10, 10),      place<TVelMEdit>(10, 40),
                              place<TVelComboBox>(10, 70),  place<TVelListBox>(10, 100, 160, 60),
                              place<TVelComboEdit>(10, 170), place<TVelLComboEdit>(10, 200)};
    for (QWidget *w : controls) {
        // controlLook gives the colour settings common to every kind; a null result fails the
        // test.
        VelControlLook *look = controlLook(w);
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->ColorOnFocus(), QColor(0, 255, 255)); // the default
        look->setColor(browse);
        look->setColorOnFocus(focus);
        enter(w);
        EXPECT_EQ(look->Color(), focus) << w->metaObject()->className();
        leave();
        EXPECT_EQ(look->Color(), browse) << w->metaObject()->className();

        // A colour changed while unfocused is what the next focus restores.
        look->setColor(Qt::white);
        enter(w);
        leave();
        EXPECT_EQ(look->Color(), QColor(Qt::white)) << w->metaObject()->className();
    }
}

// With focus colour change off, the plain edit stays white on entry, while the masked edit still
// shows the default focus colour.
TEST_F(EditControls, FocusColorChangeOffKeepsColourExceptInMaskedEdit)
{
    auto *edit = place<TVelEdit>(10, 10);
    auto *masked = place<TVelMEdit>(10, 40);
    for (VelControlLook *look : {controlLook(edit), controlLook(masked)}) {
        look->setColor(Qt::white);
        look->setFocusColorChange(false);
    }
    enter(edit);
    EXPECT_EQ(edit->Color(), QColor(Qt::white));
    enter(masked);
    EXPECT_EQ(masked->Color(), QColor(0, 255, 255));
}

// While another window is active the edit stays entered but shows its browse colour; reactivating
// the window brings the focus colour back, and leave() restores white.
TEST_F(EditControls, AnotherWindowTakingTheFocusDoesNotLeaveTheControl)
{
    auto *edit = place<TVelEdit>();
    edit->setColor(Qt::white);
    enter(edit);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // The other window takes the focus colour along, not the control's entry.
    EXPECT_EQ(edit->Color(), QColor(Qt::white));
    EXPECT_TRUE(edit->isEntered());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(edit->Color(), QColor(0, 255, 255));
    leave();
    EXPECT_EQ(edit->Color(), QColor(Qt::white));
}

// After the message closes, the field that received the focus shows the focus colour, and the
// field entered before it is no longer entered and is back to white.
TEST_F(EditControls, FocusMovedWhileAMessageBoxIsUpLeavesOnlyOneFieldColoured)
{
    // A validation message is up; the program puts the focus into the field
    // to correct; when the message goes, only that field shows the focus.
    auto *typed = place<TVelEdit>(10, 10);
    auto *wrong = place<TVelEdit>(10, 40);
    typed->setColor(Qt::white);
    wrong->setColor(Qt::white);
    enter(typed);
    QWidget message;
    message.show();
    message.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&message));
    wrong->setFocus(Qt::OtherFocusReason);
    message.close();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(wrong->hasFocus());
    EXPECT_EQ(wrong->Color(), QColor(0, 255, 255));
    EXPECT_EQ(typed->Color(), QColor(Qt::white));
    EXPECT_FALSE(typed->isEntered());
}

// ---- input methods ----

class InputMethodRule : public ControlTestWindow
{
protected:
    // Replaces the input-method backend with fakes: two installed methods, an active layout read
    // from active, and activations recorded in activated.
    void SetUp() override
    {
        ControlTestWindow::SetUp();
        InputMethods::Backend backend;
        backend.installed = [] {
            return QList<InputMethods::Method>{{QString::fromUtf8("美式键盘"), 0x0409},
                                               {QString::fromUtf8("中文 - 全拼"), 0xE0010804}};
        };
        backend.activeLayout = [this] { return active; };
        backend.activate = [this](InputMethods::Layout l) { activated << l; };
        InputMethods::setBackend(backend);
    }
    void TearDown() override
    {
        // An empty backend restores the platform's own, so later tests do not see these fakes.
        InputMethods::setBackend({});
        ControlTestWindow::TearDown();
    }
    // Starts as the second installed method's layout, so entering a text field finds it in the
    // list.
    InputMethods::Layout active = 0xE0010804;
    // Every layout passed to activate, in call order.
    QList<InputMethods::Layout> activated;
};

TEST_F(InputMethodRule, TextFieldsTakeTheActiveMethodNumberFieldsNone)
{
    auto *text = place<TVelEdit>(10, 10);
    auto *number = place<TVelEdit>(10, 40);
    number->setEditType(VelEditTypes::etFloat);
    number->setImeName("old");
    EXPECT_TRUE(text->ImeName().isEmpty()); // a new control has no name of its own

    enter(text);
    EXPECT_EQ(text->ImeName(), QString::fromUtf8("中文 - 全拼"));
    // Entering the text field activates its method's layout exactly once.
    EXPECT_EQ(activated, (QList<InputMethods::Layout>{0xE0010804}));
    EXPECT_TRUE(text->testAttribute(Qt::WA_InputMethodEnabled));

    enter(number);
    // Entering a number field clears a name it had and disables input methods.
    EXPECT_TRUE(number->ImeName().isEmpty());
    EXPECT_FALSE(number->testAttribute(Qt::WA_InputMethodEnabled));
    number->setReadOnly(true); // Qt's own switching must not bring it back
    number->setReadOnly(false);
    EXPECT_FALSE(number->testAttribute(Qt::WA_InputMethodEnabled));

    // The glyph button edit follows the same rule; the captioned one leaves
    // its name alone.
    auto *picker = place<TVelComboEdit>(10, 70);
    auto *captioned = place<TVelLComboEdit>(10, 100);
    captioned->setImeName("own");
    enter(picker);
    EXPECT_EQ(picker->ImeName(), QString::fromUtf8("中文 - 全拼"));
    enter(captioned);
    EXPECT_EQ(captioned->ImeName(), "own");

    // A layout that is no installed method leaves the name as it was.
    active = 0x0411;
    // The name is set after active changes, so entering again has to leave "kept" untouched
    // because the layout is not in the installed list.
    text->setImeName("kept");
    leave();
    enter(text);
    EXPECT_EQ(text->ImeName(), "kept");
}

TEST_F(InputMethodRule, WithoutInstalledMethodsNamesStayAndDateFieldsStillRefuse)
{
    InputMethods::setBackend({}); // the platform's own: none installed
    EXPECT_TRUE(InputMethods::installed().isEmpty());
    auto *text = place<TVelEdit>(10, 10);
    text->setImeName(QString::fromUtf8("中文 - 全拼"));
    enter(text);
    EXPECT_EQ(text->ImeName(), QString::fromUtf8("中文 - 全拼"));
    auto *combo = place<TVelComboBox>(10, 40);
    combo->setEditType(VelEditTypes::etDate);
    enter(combo);
    // Even with no methods installed, a date combo box disables input methods on entry.
    EXPECT_FALSE(combo->testAttribute(Qt::WA_InputMethodEnabled));
}

// ---- OnSelect and the window's keys ----

TEST_F(EditControls, OnSelectIsReachedThroughTheControl)
{
    auto *edit = place<TVelEdit>(10, 10);
    auto *combo = place<TVelComboBox>(10, 40);
    bool handled = false;
    // fireOnSelect returns false while no OnSelect handler is set.
    EXPECT_FALSE(fireOnSelect(edit, handled));
    EXPECT_FALSE(fireOnSelect(combo, handled)); // combo boxes have none
    edit->OnSelect = [](bool &value) { value = true; };
    // With a handler set, fireOnSelect returns true and the handler's flag reaches handled.
    EXPECT_TRUE(fireOnSelect(edit, handled));
    EXPECT_TRUE(handled);
}

// An integer edit refuses Return and Escape as characters, yet Return still clicks the dialog's
// default button once, and Escape rejects and hides the dialog.
TEST_F(EditControls, EnterAndEscapeReachTheDialogEvenWhenRefused)
{
    // A dialog of its own rather than the fixture's window, so it has a default button and a
    // result to check.
    QDialog dialog;
    auto *edit = new TVelEdit(&dialog);
    edit->setEditType(VelEditTypes::etInteger);
    auto *ok = new QPushButton("OK", &dialog);
    ok->setDefault(true);
    ok->move(0, 40);
    QSignalSpy clicked(ok, &QPushButton::clicked);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace
