// The window's data source on a real query and real controls: the buttons
// following browse and edit with the rights only ever disabling, the window's
// own handler, and the read-only state, enabled state, tab stop and colours
// that each behaviour code gives a control in the three walks.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <ostream>

#include "ControlTestWindow.h"
#include "KeyTyping.h"
#include "framework/VelComboEdit.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "framework/VelDBGrid.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelDataSource.h"
#include "framework/VelEdit.h"
#include "framework/VelLEdit.h"
#include "platform/DataEngine.h"
#include "platform/SqlQuery.h"
#include "support/TestSupport.h"

namespace {

// QColor takes red, green and blue in that order; describe() reports B or E only when a control's
// colour equals one of these constants exactly.
const QColor browseColour(0xF8, 0xFC, 0xE2); // the default browse colour $E2FCF8
// Set as the data source's edit colour in SetUp, so it is what controls show while a record is
// edited.
const QColor editColour(0xFF, 0xFF, 0xF0);
// Given to controls as their focus colour while editing; while browsing, their focus colour stays
// the browse colour.
const QColor focusColour(0x00, 0xFF, 0xFF);

// Each test gets a fresh window and a database in its own temp folder holding one ARCHIVE row,
// with a live query and a data source over it, both parented to the window.
class DataSourceWindow : public ControlTestWindowT<testing_support::TempFolderTest>
{
protected:
    // The base SetUp runs first because the query and data source are parented to window.get().
    // The query opens last, so every test starts browsing record A1.
    void SetUp() override
    {
        ControlTestWindowT::SetUp();
        db.open(dbFolder());
        db.exec("CREATE TABLE ARCHIVE (ARCHIVE_RECORD_ID VARCHAR(16) PRIMARY KEY, ARCHIVE_NAME VARCHAR(20))");
        db.exec(QString::fromUtf8("INSERT INTO ARCHIVE VALUES ('A1','合同一')"));
        query = new SqlQuery(window.get());
        query->setDatabase(&db);
        query->setRequestLive(true);
        query->SQL().setText("SELECT * FROM ARCHIVE");
        ds = new TVelDataSource(query, window.get());
        ds->setEditColor(editColour);
        ds->setColorOnFocus(focusColour);
        ds->setActiveColor(true);
        query->Open();
    }
    // Resetting the window deletes its children, the query and data source among them, while the
    // database is still open; only then is the database closed.
    void TearDown() override
    {
        window.reset();
        db.close();
        ControlTestWindowT::TearDown();
    }

    // The button is parented to the window, which deletes it. Its object name is what
    // enabledButtons reports.
    template <class T>
    T *button(const QString &name)
    {
        auto *b = new T(window.get());
        b->setObjectName(name);
        return b;
    }

    // Owned by the fixture. query and ds are owned by the window and dangle once TearDown resets
    // it.
    Database db;
    SqlQuery *query = nullptr;
    TVelDataSource *ds = nullptr;
};

// Joins the names of the enabled buttons in the order given, for example "save cancel"; it yields
// an empty string when none is enabled.
QString enabledButtons(std::initializer_list<QAbstractButton *> buttons)
{
    QStringList on;
    for (QAbstractButton *b : buttons)
        if (b->isEnabled())
            on << b->objectName();
    return on.join(' ');
}

TEST_F(DataSourceWindow, ButtonsFollowTheStateAndMissingRightsKeepThemOff)
{
    auto *add = button<QToolButton>("add");
    auto *edit = button<QToolButton>("edit");
    auto *del = button<QToolButton>("delete");
    auto *print = button<QToolButton>("print");
    auto *find = button<QToolButton>("find");
    auto *save = button<QToolButton>("save");
    auto *cancel = button<QToolButton>("cancel");
    auto *close = button<QPushButton>("close");
    auto *check = button<QPushButton>("check");
    // These are only assignments; nothing follows the data set until HookStateChange.
    ds->ButtonAdd = add;
    ds->ButtonEdit = edit;
    ds->ButtonDelete = del;
    ds->ButtonPrint = print;
    ds->ButtonFind = find;
    ds->ButtonSave = save;
    ds->ButtonCancel = cancel;
    ds->Button_Close = close;
    ds->Button_Check = check;
    // With these rights off, delete and print stay disabled in every state once the hook has run.
    ds->RightDelete = false;
    ds->RightPrint = false;
    // Each pointer is cast to the base type so that the braced list deduces a single
    // std::initializer_list<QAbstractButton *>.
    const auto all = {(QAbstractButton *)add, (QAbstractButton *)edit, (QAbstractButton *)del,
                      (QAbstractButton *)print, (QAbstractButton *)find, (QAbstractButton *)save,
                      (QAbstractButton *)cancel, (QAbstractButton *)close, (QAbstractButton *)check};

    // Before the hook nothing follows the data set.
    query->Edit();
    // All nine are still enabled as created, even though the query is editing.
    EXPECT_EQ(enabledButtons(all), "add edit delete print find save cancel close check");
    query->Cancel();

    // Hooking applies the current browse state at once: save and cancel go off, and delete and
    // print go off for lack of rights.
    ds->HookStateChange();
    EXPECT_EQ(enabledButtons(all), "add edit find close check");
    query->Edit();
    // Editing flips the set: only save and cancel are on, and every browse button is off.
    EXPECT_EQ(enabledButtons(all), "save cancel");
    // Rights never switch on what the state switched off.
    ds->ApplyRights();
    // ApplyRights only ever disables, so save and cancel, which the rights do not touch, keep
    // their state.
    EXPECT_EQ(enabledButtons(all), "save cancel");
    query->Cancel();
    EXPECT_EQ(enabledButtons(all), "add edit find close check");

    // Nor a button the window switched off while browsing.
    find->setEnabled(false);
    // find was switched off by hand, and applying rights does not switch it back on.
    ds->ApplyRights();
    EXPECT_FALSE(find->isEnabled());

    // Closing counts as browsing; the missing rights still hold.
    query->Close();
    // A closed query gives the same set as browsing.
    EXPECT_EQ(enabledButtons(all), "add edit find close check");
}

TEST_F(DataSourceWindow, WindowHandlerRunsAfterTheHandlingAndAlsoWithColouringOff)
{
    auto *save = button<QPushButton>("save");
    ds->Button_Save = save;
    QStringList seen;
    // Records the state together with whether save is enabled at that moment. "browse:0" shows the
    // buttons were already set when the handler ran.
    ds->OnStateChange = [&](DataSource &source) {
        seen << QString("%1:%2").arg(source.Browsing() ? "browse" : "edit").arg(save->isEnabled());
    };
    ds->HookStateChange();
    ds->HookStateChange(); // a second hook neither runs nor wraps again
    // The first hook runs the handler once, for the current browse state.
    EXPECT_EQ(seen, QStringList{"browse:0"});
    query->Edit();
    EXPECT_EQ(seen.last(), "edit:1");
    query->Cancel();

    // With colouring off the handler still runs, but "edit:0" below shows save is no longer
    // switched on for editing.
    ds->setActiveColor(false);
    query->Edit();
    EXPECT_EQ(seen, (QStringList{"browse:0", "edit:1", "browse:0", "edit:0"}));

    // A handler set after the hook takes the window's place.
    int replaced = 0;
    // The replacement runs once on Cancel, and the old recorder adds nothing, so seen stays at
    // four entries.
    ds->setWindowStateChange([&](DataSource &) { ++replaced; });
    query->Cancel();
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(seen.size(), 4);
    ds->setWindowStateChange(nullptr); // the counters go out of scope before the window
}

TEST_F(DataSourceWindow, ReadOnlyDataEditTakesTheEditColourButRefusesTyping)
{
    auto *fixed = place<TVelDBEdit>(10, 10);
    // Tag 2 keeps a data edit read-only while editing but still gives it the edit colour ("ro E"
    // in the table below).
    fixed->setTag(2);
    fixed->setDataSource(ds);
    fixed->setDataField("ARCHIVE_NAME");
    auto *open = place<TVelDBEdit>(10, 40);
    open->setDataSource(ds);
    open->setDataField("ARCHIVE_RECORD_ID");
    auto *alone = place<TVelEdit>(10, 70);
    // In the default walk, tag 100 leaves the control alone, so its red colours must survive both
    // states.
    alone->setTag(100);
    alone->setColor(Qt::red);
    alone->setRememberedColor(Qt::red);
    ds->HookStateChange();

    // While browsing, colour, remembered colour and focus colour are all the browse colour, so
    // focus changes nothing.
    for (TVelDBEdit *e : {fixed, open}) {
        EXPECT_EQ(e->Color(), browseColour);
        EXPECT_EQ(e->RememberedColor(), browseColour);
        EXPECT_EQ(e->ColorOnFocus(), browseColour);
    }
    query->Edit();
    // While editing, both edits take the edit colour, and the focus colour shows only on entry.
    for (TVelDBEdit *e : {fixed, open}) {
        EXPECT_EQ(e->Color(), editColour);
        EXPECT_EQ(e->RememberedColor(), editColour);
        EXPECT_EQ(e->ColorOnFocus(), focusColour);
    }
    // The read-only edit keeps its field text, 合同一, after a typed "x".
    EXPECT_TRUE(fixed->ReadOnly());
    enter(fixed);
    typeText(fixed, "x");
    EXPECT_EQ(fixed->text(), QString::fromUtf8("合同一"));
    enter(open);
    // Moves the cursor to the end without selecting, so the typed "x" is appended and the text
    // becomes "A1x".
    open->end(false);
    typeText(open, "x");
    EXPECT_EQ(open->text(), "A1x");
    // Entering showed the focus colour; leaving brings back the edit colour.
    leave();
    EXPECT_EQ(open->Color(), editColour);

    query->Cancel();
    // The first pass checks browsing after Cancel; the Edit at its end makes the second pass check
    // editing.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(alone->Color(), QColor(Qt::red));
        EXPECT_FALSE(alone->isReadOnly());
        EXPECT_TRUE(alone->isEnabled());
        query->Edit();
    }
}

// ---- behaviour codes, table-driven -------------------------------------------------

enum class Kind { DBEdit, Edit, ComboEdit, LComboEdit, LookupList, LookupCombo, ComboBox, ListBox };
// Default sets neither IS_MASTER_CHANGE nor IS_DETAIL_CHANGE; Master and Detail each set only
// their own flag.
enum class Walk { Default, Master, Detail };

// One row of the tables below: a control kind with a behaviour code, and the descriptions it must
// show in each state.
struct CodeCase
{
    Walk walk;
    Kind kind;
    // The behaviour code, set on the control through controlLook before the hook runs.
    int tag;
    const char *browse; // what the control shows while browsing
    const char *edit;   // and while a record is edited
};

// gtest prints a parameter through this in failure messages. The arrays are indexed by enum value,
// so they must list names in declaration order.
void PrintTo(const CodeCase &c, std::ostream *os)
{
    static const char *kinds[] = {"DBEdit", "Edit", "ComboEdit", "LComboEdit", "LookupList",
                                  "LookupCombo", "ComboBox", "ListBox"};
    static const char *walks[] = {"default", "master", "detail"};
    *os << walks[int(c.walk)] << " walk, " << kinds[int(c.kind)] << " Tag " << c.tag;
}

// Every listed kind returns a control parented to the window, so the trailing nullptr is reached
// only by a value outside the enum.
QWidget *make(Kind kind, QWidget *parent)
{
    switch (kind) {
    case Kind::DBEdit: return new TVelDBEdit(parent);
    case Kind::Edit: return new TVelEdit(parent);
    case Kind::ComboEdit: return new TVelComboEdit(parent);
    case Kind::LComboEdit: return new TVelLComboEdit(parent);
    case Kind::LookupList: return new TVelDBLookupListBox(parent);
    case Kind::LookupCombo: return new TVelDBLookupComboBox(parent);
    case Kind::ComboBox: return new TVelComboBox(parent);
    case Kind::ListBox: return new TVelListBox(parent);
    }
    return nullptr;
}

// "ro"/"rw" for controls with a read-only state, "off" when disabled,
// "notab" out of the tab order, "btn"/"nobtn" for a glyph edit's button, and
// the colour: B (browse), E (edit) or - (neither).
QString describe(QWidget *w)
{
    // Parts are joined in a fixed order: read-only, off, notab, button, colour. For example, a
    // ComboEdit with tag 6 while editing gives "rw nobtn E".
    QStringList parts;
    // The ReadOnly property is read first. Only a TVelEdit falls back to Qt's readOnly, and a
    // control with neither gets no ro/rw part, as ComboBox and ListBox show.
    QVariant ro = w->property("ReadOnly");
    if (!ro.isValid() && qobject_cast<TVelEdit *>(w))
        ro = w->property("readOnly");
    if (ro.isValid())
        parts << (ro.toBool() ? "ro" : "rw");
    if (!w->isEnabled())
        parts << "off";
    // Only the Tab focus bit is tested, so a control that still takes click focus is reported as
    // notab.
    if (!(w->focusPolicy() & Qt::TabFocus))
        parts << "notab";
    // Only controls derived from TVelCustomComboEdit report the state of their glyph button.
    if (auto *c = qobject_cast<TVelCustomComboEdit *>(w))
        parts << (c->ButtonEnabled() ? "btn" : "nobtn");
    const QColor color = controlLook(w)->Color();
    // Any colour other than the two constants, such as red, is reported as "-".
    parts << (color == browseColour ? "B" : color == editColour ? "E" : "-");
    return parts.join(' ');
}

// Reuses the whole data source fixture, adding only the CodeCase parameter.
class BehaviourCodes : public DataSourceWindow, public ::testing::WithParamInterface<CodeCase>
{
};

TEST_P(BehaviourCodes, ControlFollowsItsCode)
{
    const CodeCase &c = GetParam();
    QWidget *w = make(c.kind, window.get());
    controlLook(w)->setTag(c.tag);
    w->show();
    // Both flags are set before the hook, so the hook applies the chosen walk to the initial
    // browse state.
    ds->IS_MASTER_CHANGE = c.walk == Walk::Master;
    ds->IS_DETAIL_CHANGE = c.walk == Walk::Detail;
    ds->HookStateChange();
    EXPECT_EQ(describe(w), c.browse) << "browsing";
    query->Edit();
    EXPECT_EQ(describe(w), c.edit) << "editing";
    // After Cancel the control must return exactly to its browse description, so each code's
    // changes undo cleanly.
    query->Cancel();
    EXPECT_EQ(describe(w), c.browse) << "browsing again";
}

// A control the walk leaves alone keeps the state it was made with: writable,
// enabled, button usable, neither colour ("rw -").
INSTANTIATE_TEST_SUITE_P(
    DefaultWalk, BehaviourCodes,
    ::testing::Values(CodeCase{Walk::Default, Kind::DBEdit, 0, "ro B", "rw E"},
                      CodeCase{Walk::Default, Kind::DBEdit, 2, "ro B", "ro E"},
                      CodeCase{Walk::Default, Kind::DBEdit, 3, "ro notab -", "ro notab -"},
                      CodeCase{Walk::Default, Kind::DBEdit, 4, "ro notab -", "ro notab -"},
                      CodeCase{Walk::Default, Kind::DBEdit, 100, "rw -", "rw -"},
                      CodeCase{Walk::Default, Kind::Edit, 0, "ro B", "rw E"},
                      CodeCase{Walk::Default, Kind::Edit, 3, "rw -", "rw -"},
                      CodeCase{Walk::Default, Kind::Edit, 5, "rw -", "rw off -"},
                      CodeCase{Walk::Default, Kind::Edit, 30, "rw -", "rw off -"},
                      CodeCase{Walk::Default, Kind::ComboEdit, 0, "ro nobtn B", "rw btn E"},
                      CodeCase{Walk::Default, Kind::ComboEdit, 2, "ro nobtn B", "ro btn E"},
                      CodeCase{Walk::Default, Kind::ComboEdit, 6, "ro btn B", "rw nobtn E"},
                      CodeCase{Walk::Default, Kind::ComboEdit, 7, "ro btn B", "ro nobtn E"},
                      CodeCase{Walk::Default, Kind::LComboEdit, 0, "ro B", "rw E"},
                      CodeCase{Walk::Default, Kind::LComboEdit, 7, "ro B", "ro E"},
                      CodeCase{Walk::Default, Kind::LookupList, 0, "ro B", "rw E"},
                      CodeCase{Walk::Default, Kind::LookupList, 2, "rw B", "rw E"},
                      CodeCase{Walk::Default, Kind::LookupCombo, 200, "rw B", "rw E"},
                      CodeCase{Walk::Default, Kind::ComboBox, 0, "B", "off E"},
                      CodeCase{Walk::Default, Kind::ComboBox, 2, "B", "E"},
                      CodeCase{Walk::Default, Kind::ListBox, 0, "B", "off E"}));

// Here tag 500 leaves a data edit alone, whereas in the detail walk it acts like code 0.
INSTANTIATE_TEST_SUITE_P(
    MasterWalk, BehaviourCodes,
    ::testing::Values(CodeCase{Walk::Master, Kind::DBEdit, 0, "ro B", "rw E"},
                      CodeCase{Walk::Master, Kind::DBEdit, 500, "rw -", "rw -"},
                      CodeCase{Walk::Master, Kind::DBEdit, 2, "ro B", "ro E"},
                      CodeCase{Walk::Master, Kind::DBEdit, 3, "ro notab -", "ro notab -"},
                      // 100 and 30 mean nothing here; 5 spares only the button edits.
                      CodeCase{Walk::Master, Kind::DBEdit, 100, "ro B", "rw E"},
                      CodeCase{Walk::Master, Kind::Edit, 30, "ro B", "rw E"},
                      CodeCase{Walk::Master, Kind::Edit, 5, "ro B", "rw E"},
                      CodeCase{Walk::Master, Kind::ComboEdit, 5, "rw btn -", "rw btn -"},
                      CodeCase{Walk::Master, Kind::LookupCombo, 200, "rw B", "rw E"}));

// In the detail walk, codes below 500 are left alone (0 and 499 give "rw -"). From 500 the last
// digit acts like a default code: 502 like 2, 503 like 3, 506 and 507 like 6 and 7. 600 and 700
// act like 0.
INSTANTIATE_TEST_SUITE_P(
    DetailWalk, BehaviourCodes,
    ::testing::Values(CodeCase{Walk::Detail, Kind::DBEdit, 0, "rw -", "rw -"},
                      CodeCase{Walk::Detail, Kind::DBEdit, 499, "rw -", "rw -"},
                      CodeCase{Walk::Detail, Kind::DBEdit, 500, "ro B", "rw E"},
                      CodeCase{Walk::Detail, Kind::DBEdit, 502, "ro B", "ro E"},
                      CodeCase{Walk::Detail, Kind::DBEdit, 503, "ro notab -", "ro notab -"},
                      CodeCase{Walk::Detail, Kind::Edit, 530, "ro B", "rw E"},
                      CodeCase{Walk::Detail, Kind::DBEdit, 600, "ro B", "rw E"},
                      CodeCase{Walk::Detail, Kind::ComboEdit, 506, "ro btn B", "rw nobtn E"},
                      CodeCase{Walk::Detail, Kind::ComboEdit, 507, "ro btn B", "ro nobtn E"},
                      CodeCase{Walk::Detail, Kind::LookupList, 502, "ro B", "ro E"},
                      CodeCase{Walk::Detail, Kind::LookupCombo, 502, "rw B", "rw E"},
                      CodeCase{Walk::Detail, Kind::LookupCombo, 700, "ro B", "rw E"}));

// Whatever the walk, a list grid without a tag and a grid tagged 500 go disabled while editing and
// come back on Cancel; tag 1 keeps a grid enabled.
TEST_F(DataSourceWindow, GridsRestWhileEditingUnlessTag1InEveryWalk)
{
    auto *list = place<TVelNDBGrid>(10, 100, 200, 60);
    list->setDataSource(ds);
    auto *kept = place<TVelNDBGrid>(220, 100, 200, 60);
    kept->setTag(1);
    auto *memo = place<TVelDBGrid>(10, 170, 200, 60);
    memo->setTag(500);
    for (bool master : {false, true}) {
        SCOPED_TRACE(master ? "master walk" : "detail walk");
        ds->IS_MASTER_CHANGE = master;
        ds->IS_DETAIL_CHANGE = !master;
        // The same data source is hooked again on each pass, after its walk flags have changed.
        ds->HookStateChange();
        query->Edit();
        EXPECT_FALSE(list->isEnabled());
        EXPECT_TRUE(kept->isEnabled());
        EXPECT_FALSE(memo->isEnabled());
        query->Cancel();
        EXPECT_TRUE(list->isEnabled());
        EXPECT_TRUE(memo->isEnabled());
    }
}

TEST_F(DataSourceWindow, ControlsOfAnotherWindowAreLeftAlone)
{
    // Although its parent is the test window, the dialog is a separate window, so its edit stays
    // "rw -" while the query edits.
    QWidget dialog(window.get(), Qt::Dialog);
    auto *inDialog = new TVelDBEdit(&dialog);
    ds->HookStateChange();
    query->Edit();
    EXPECT_EQ(describe(inDialog), "rw -");
}

} // namespace
