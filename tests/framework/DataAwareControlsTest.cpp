// The data-aware controls on a real query over a small register: typing only
// while the data set edits, writing back on post and on leaving, the field's
// edit and display texts, a refused value keeping the focus, the look-ups,
// binding by name as a form does, and the page control's guard.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include "ControlTestWindow.h"
#include "KeyTyping.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "framework/VelPageControl.h"
#include "platform/DataEngine.h"
#include "platform/DataSource.h"
#include "platform/Field.h"
#include "platform/SqlQuery.h"
#include "support/TestSupport.h"

namespace {

// Adds a database in a temporary folder and a live query on ARCHIVE, with its data source, to the
// shown test window.
class BoundControls : public ControlTestWindowT<testing_support::TempFolderTest>
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the window exists before the query and data source are
        // parented to it.
        ControlTestWindowT::SetUp();
        db.open(dbFolder());
        // The field sizes set below become MaxLength limits: ARCHIVE_NAME 20, ARCHIVE_TYPE_ID 16.
        db.exec("CREATE TABLE ARCHIVE (ARCHIVE_RECORD_ID VARCHAR(16) PRIMARY KEY, ARCHIVE_NAME VARCHAR(20),"
                " ARCHIVE_TYPE_ID VARCHAR(16), NUMBER_FIELD1 FLOAT, DATE_FIELD1 DATE)");
        db.exec("CREATE TABLE ARCHIVE_TYPE (ARCHIVE_TYPE_ID VARCHAR(16) PRIMARY KEY, ARCHIVE_TYPE_NAME VARCHAR(40))");
        db.exec(QString::fromUtf8("INSERT INTO ARCHIVE_TYPE VALUES ('001','文书'),('002','科技'),('003','会计')"));
        db.exec(QString::fromUtf8("INSERT INTO ARCHIVE VALUES ('A1','合同一','001',10.5,'2024-01-05'),"
                                  "('A2','图纸二','002',20,'2024-02-06')"));

        // The query is parented to the window, so it goes with the window in TearDown.
        archives = new SqlQuery(window.get());
        archives->setDatabase(&db);
        // A live query is needed for Edit and Post to write back to the table.
        archives->setRequestLive(true);
        archives->SQL().setText("SELECT * FROM ARCHIVE ORDER BY ARCHIVE_RECORD_ID");
        source = new DataSource(archives, window.get());
        source->setObjectName("ArchiveSource");
        // With AutoEdit off, typing never puts the data set into edit mode; the tests call Edit
        // themselves and expect typing while browsing to be refused.
        source->setAutoEdit(false); // as every data source of the program
        // Opened last, once the data source is attached.
        archives->Open();
    }
    void TearDown() override
    {
        // The window, and with it the controls and queries, go before the database closes.
        window.reset();
        db.close();
        ControlTestWindowT::TearDown();
    }

    QString stored(const QString &column, const QString &id)
    {
        auto st = db.prepare("SELECT " + column + " FROM ARCHIVE WHERE ARCHIVE_RECORD_ID = '" + id + "'");
        return st->step() ? st->value(0).toString() : QString("<none>");
    }

    template <class T>
    T *bound(const QString &field, int y = 10)
    {
        // Placed at x 10 and the given y, then bound to the fixture's data source and the field.
        auto *control = place<T>(10, y);
        control->setDataSource(source);
        control->setDataField(field);
        return control;
    }

    Database db;
    SqlQuery *archives = nullptr;
    DataSource *source = nullptr;
};

TEST_F(BoundControls, EditRefusesTypingWhileBrowsingAndWritesBackOnPost)
{
    auto *edit = bound<TVelDBEdit>("ARCHIVE_NAME");
    EXPECT_EQ(edit->text(), QString::fromUtf8("合同一"));
    EXPECT_EQ(edit->MaxLength(), 20); // taken from the string field's size
    enter(edit);
    // end(false) puts the cursor after the text, so typed text would be appended.
    edit->end(false);
    typeText(edit, "x");
    QTest::keyClick(edit, Qt::Key_Backspace);
    // While browsing, neither a typed character nor Backspace changes the text, and the data set
    // stays in Browse.
    EXPECT_EQ(edit->text(), QString::fromUtf8("合同一"));
    EXPECT_EQ(archives->State(), DataSetState::Browse);

    archives->Next();
    // Moving to the next record refreshes the edit.
    EXPECT_EQ(edit->text(), QString::fromUtf8("图纸二"));

    archives->Edit();
    edit->end(false);
    typeText(edit, QString::fromUtf8("乙"));
    // In Edit state the typed character is appended.
    EXPECT_EQ(edit->text(), QString::fromUtf8("图纸二乙"));
    archives->Post();
    EXPECT_EQ(archives->FieldByName("ARCHIVE_NAME").AsString(), QString::fromUtf8("图纸二乙"));
    EXPECT_EQ(stored("ARCHIVE_NAME", "A2"), QString::fromUtf8("图纸二乙"));
    // After Post the data set browses again and the edit returns to read-only.
    EXPECT_TRUE(edit->isReadOnly());
}

TEST_F(BoundControls, EscapePutsTheFieldValueBack)
{
    auto *edit = bound<TVelDBComboEdit>("ARCHIVE_NAME");
    enter(edit);
    archives->Edit();
    edit->selectAll();
    typeText(edit, "abc");
    EXPECT_EQ(edit->text(), "abc");
    // Escape drops the typed text, shows the field's value again and selects all of it.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(edit->text(), QString::fromUtf8("合同一"));
    EXPECT_EQ(edit->selectedText(), QString::fromUtf8("合同一"));
    leave();
    archives->Post();
    // Posting after Escape stores the original name.
    EXPECT_EQ(stored("ARCHIVE_NAME", "A1"), QString::fromUtf8("合同一"));
}

TEST_F(BoundControls, LeavingWritesTheTextIntoTheField)
{
    auto *edit = bound<TVelDBComboEdit>("ARCHIVE_NAME");
    enter(edit);
    archives->Edit();
    edit->selectAll();
    typeText(edit, QString::fromUtf8("新名称"));
    leave();
    // Leaving writes the text into the field, but the data set stays in Edit, so nothing is posted
    // yet.
    EXPECT_EQ(archives->FieldByName("ARCHIVE_NAME").AsString(), QString::fromUtf8("新名称"));
    EXPECT_EQ(archives->State(), DataSetState::Edit);
}

TEST_F(BoundControls, FocusedEditShowsEditTextOtherwiseDisplayText)
{
    // With display format 0.00 the unfocused edit shows 10.50, while the focused one shows the
    // edit text 10.5.
    archives->FieldByName("NUMBER_FIELD1").setDisplayFormat("0.00");
    auto *edit = bound<TVelDBEdit>("NUMBER_FIELD1");
    EXPECT_EQ(edit->text(), "10.50");
    EXPECT_TRUE(edit->alignment() & Qt::AlignRight); // numbers take the field's alignment
    enter(edit);
    EXPECT_EQ(edit->text(), "10.5");
    leave();
    EXPECT_EQ(edit->text(), "10.50");
}

TEST_F(BoundControls, NumberFieldTakesOnlyNumberCharacters)
{
    auto *edit = bound<TVelDBEdit>("NUMBER_FIELD1"); // a text filter: the field decides
    archives->Edit();
    enter(edit);
    edit->selectAll();
    // Characters that cannot be part of a number, the letter a and the space here, are dropped,
    // while digits, the point and e stay, giving 12.5e1.
    typeText(edit, "1a2.5e1 ");
    EXPECT_EQ(edit->text(), "12.5e1");
}

TEST_F(BoundControls, RefusedValueIsShownAndKeepsTheFocus)
{
    testing_support::PromptRecorder prompts;
    auto *date = bound<TVelDBComboEdit>("DATE_FIELD1");
    date->setEditType(VelEditTypes::etDate);
    enter(date);
    archives->Edit();
    date->selectAll();
    // Month 13 and day 45 are not a valid date.
    typeText(date, "2024-13-45");
    // The focus is moved directly, and the refusal prompt arrives afterwards, so the wait polls
    // until it is recorded.
    elsewhere->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompts.messages().empty(); }));
    // Shown as the exception handler shows a bad date, not swallowed.
    EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8("请按格式YYYY-MM-DD 输入日期")});
    EXPECT_TRUE(date->hasFocus());
    // The refused text stays in the control, selected.
    EXPECT_EQ(date->selectedText(), "2024-13-45");
    EXPECT_EQ(date->Color(), QColor(0, 255, 255)); // still the focused control
    // The field keeps its old date until a valid one is entered.
    EXPECT_EQ(archives->FieldByName("DATE_FIELD1").AsString(), "2024-01-05");

    // Corrected, it leaves normally.
    date->selectAll();
    typeText(date, "2024-03-15");
    leave();
    EXPECT_TRUE(elsewhere->hasFocus());
    EXPECT_EQ(archives->FieldByName("DATE_FIELD1").AsString(), "2024-03-15");
    // Only the one refusal prompt was shown.
    EXPECT_EQ(prompts.messages().size(), 1u);
}

TEST_F(BoundControls, EveryBoundEditReportsARefusedValue)
{
    testing_support::PromptRecorder prompts;
    // Three kinds of bound edit on the same number field, placed at y 10, 40 and 70.
    QList<QLineEdit *> edits{bound<TVelDBEdit>("NUMBER_FIELD1", 10), bound<TVelDBComboEdit>("NUMBER_FIELD1", 40),
                             bound<TVelLDBComboEdit>("NUMBER_FIELD1", 70)};
    archives->Edit();
    for (QLineEdit *edit : edits) {
        prompts.clear();
        enter(edit);
        edit->selectAll();
        // "1e+" has an exponent sign without digits, so leaving is refused for each kind.
        typeText(edit, "1e+");
        leave();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !prompts.messages().empty(); }));
        // Each kind shows exactly one warning and keeps the focus.
        EXPECT_EQ(prompts.messages().size(), 1u) << edit->metaObject()->className();
        EXPECT_EQ(prompts.messages().front().kind, UserPrompts::Kind::Warning);
        EXPECT_TRUE(edit->hasFocus()) << edit->metaObject()->className();
        edit->selectAll();
        // Typing a valid 7 before moving on lets the next control's leave go ahead.
        typeText(edit, "7");
    }
    leave();
    // The last leave writes 7 into the field.
    EXPECT_EQ(archives->FieldByName("NUMBER_FIELD1").AsString(), "7");
}

TEST_F(BoundControls, ReadOnlyIsTheLinksFlag)
{
    auto *edit = bound<TVelDBComboEdit>("ARCHIVE_NAME");
    // Counts the combo edit's button clicks.
    QSignalSpy clicks(edit, &TVelCustomComboEdit::ButtonClick);
    edit->setReadOnly(true);
    archives->Edit();
    // Read-only set on the control holds even while the data set edits.
    EXPECT_TRUE(edit->ReadOnly());
    EXPECT_TRUE(edit->isReadOnly());
    enter(edit);
    typeText(edit, "x");
    // Typing is refused while read-only.
    EXPECT_EQ(edit->text(), QString::fromUtf8("合同一"));
    // Alt+Down still clicks the button while the text is read-only.
    QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier); // the button still works
    EXPECT_EQ(clicks.count(), 1);
    edit->setReadOnly(false);
    EXPECT_FALSE(edit->isReadOnly());

    // The captioned bound edit follows the same rules.
    auto *captioned = bound<TVelLDBComboEdit>("ARCHIVE_NAME", 40);
    // A second bound control, with no read-only of its own, is writable while the data set edits.
    EXPECT_FALSE(captioned->isReadOnly());
    archives->Cancel();
    // Cancel returns the data set to browsing, which makes the captioned edit read-only.
    EXPECT_TRUE(captioned->isReadOnly());
}

TEST_F(BoundControls, ChangingTheFieldDropsALimitCopiedFromTheOldOne)
{
    auto *edit = bound<TVelDBEdit>("ARCHIVE_NAME");
    EXPECT_EQ(edit->MaxLength(), 20);
    edit->setDataField("ARCHIVE_TYPE_ID");
    // Switching fields takes the new field's size, 16, in place of the 20 copied from the old one.
    EXPECT_EQ(edit->MaxLength(), 16);
    edit->setMaxLength(8); // a limit of the form's own stays
    edit->setDataField("ARCHIVE_NAME");
    // A limit set on the control is kept through later field changes.
    EXPECT_EQ(edit->MaxLength(), 8);
}

TEST_F(BoundControls, FormsBindByName)
{
    auto *edit = new TVelDBEdit(window.get());
    // The data source is given by object name, as a form would give it.
    edit->setProperty("DataSource", "ArchiveSource");
    edit->setProperty("DataField", "ARCHIVE_NAME");
    edit->setProperty("Tag", 2);
    // The name is not resolved until the control is shown.
    EXPECT_EQ(edit->dataSource(), nullptr);
    edit->show();
    EXPECT_EQ(edit->dataSource(), source);
    EXPECT_EQ(edit->text(), QString::fromUtf8("合同一"));
    // The Tag property reads back through controlTag.
    EXPECT_EQ(controlTag(edit), 2);

    auto *combo = new TVelDBComboEdit(window.get());
    combo->setProperty("DataSource", "ArchiveSource");
    combo->setProperty("DataField", "ARCHIVE_RECORD_ID");
    // bindDataControls resolves the names on every control of the window without showing them.
    bindDataControls(window.get());
    EXPECT_EQ(combo->text(), "A1");
    EXPECT_EQ(dataAware(combo)->DataField(), "ARCHIVE_RECORD_ID");
}

TEST_F(BoundControls, ComboBoxChoiceCountsOnlyWhileEditing)
{
    auto *combo = bound<TVelDBComboBox>("ARCHIVE_NAME");
    combo->addItems({QString::fromUtf8("合同一"), QString::fromUtf8("报告")});
    enter(combo);
    // While browsing, Down leaves the choice unchanged.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentText(), QString::fromUtf8("合同一"));
    archives->Edit();
    QTest::keyClick(combo, Qt::Key_Down);
    // In Edit state Down moves to the next item, and Post stores it.
    EXPECT_EQ(combo->currentText(), QString::fromUtf8("报告"));
    archives->Post();
    EXPECT_EQ(stored("ARCHIVE_NAME", "A1"), QString::fromUtf8("报告"));
}

// Adds a live query on ARCHIVE_TYPE, with a data source named TypeSource, as a list source for
// look-ups.
class LookupControls : public BoundControls
{
protected:
    void SetUp() override
    {
        BoundControls::SetUp();
        types = new SqlQuery(window.get());
        types->setDatabase(&db);
        types->setRequestLive(true);
        types->SQL().setText("SELECT * FROM ARCHIVE_TYPE ORDER BY ARCHIVE_TYPE_ID");
        typeSource = new DataSource(types, window.get());
        typeSource->setObjectName("TypeSource");
        types->Open();
    }
    SqlQuery *types = nullptr;
    DataSource *typeSource = nullptr;
};

TEST_F(LookupControls, LookupComboChoosesTheKeyOnlyWhileEditing)
{
    auto *lookup = bound<TVelDBLookupComboBox>("ARCHIVE_TYPE_ID");
    // The list is read from the type query, shows ARCHIVE_TYPE_NAME and writes ARCHIVE_TYPE_ID
    // into the bound field.
    lookup->setListSource(typeSource);
    lookup->setKeyField("ARCHIVE_TYPE_ID");
    lookup->setListField("ARCHIVE_TYPE_NAME");
    EXPECT_EQ(lookup->count(), 3);
    // The first record's key 001 is shown by its name.
    EXPECT_EQ(lookup->currentText(), QString::fromUtf8("文书"));
    archives->Next();
    EXPECT_EQ(lookup->currentText(), QString::fromUtf8("科技"));

    enter(lookup);
    QTest::keyClick(lookup, Qt::Key_Down);
    // While browsing, Down changes neither the shown name nor the key.
    EXPECT_EQ(lookup->currentText(), QString::fromUtf8("科技"));
    EXPECT_EQ(archives->FieldByName("ARCHIVE_TYPE_ID").AsString(), "002");

    archives->Edit();
    QTest::keyClick(lookup, Qt::Key_Down);
    EXPECT_EQ(lookup->currentText(), QString::fromUtf8("会计"));
    // In Edit state Down picks the next type and writes its key 003 into the field.
    EXPECT_EQ(archives->FieldByName("ARCHIVE_TYPE_ID").AsString(), "003");

    lookup->setReadOnly(true);
    QTest::keyClick(lookup, Qt::Key_Up);
    // Read-only, Up leaves the key at 003.
    EXPECT_EQ(archives->FieldByName("ARCHIVE_TYPE_ID").AsString(), "003");

    // A new type shows up in the list.
    types->Append();
    types->FieldByName("ARCHIVE_TYPE_ID").setAsString("004");
    types->FieldByName("ARCHIVE_TYPE_NAME").setAsString(QString::fromUtf8("照片"));
    types->Post();
    // The appended type joins the list and the current choice stays.
    EXPECT_EQ(lookup->count(), 4);
    EXPECT_EQ(lookup->currentText(), QString::fromUtf8("会计"));
}

TEST_F(LookupControls, LookupListBoxBoundByName)
{
    // Every link, list source included, is given by name and resolved when the list is shown.
    auto *list = new TVelDBLookupListBox(window.get());
    list->setGeometry(10, 10, 150, 100);
    list->setProperty("DataSource", "ArchiveSource");
    list->setProperty("DataField", "ARCHIVE_TYPE_ID");
    list->setProperty("ListSource", "TypeSource");
    list->setProperty("KeyField", "ARCHIVE_TYPE_ID");
    list->setProperty("ListField", "ARCHIVE_TYPE_NAME");
    list->show();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentRow(), 0);

    // While browsing, a click on the third row is refused.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(list->currentRow(), 0); // browsing: no choice
    archives->Edit();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(list->currentRow(), 2);
    archives->Post();
    // In Edit state the click chooses the third type, and Post stores its key.
    EXPECT_EQ(stored("ARCHIVE_TYPE_ID", "A1"), "003");
}

TEST_F(BoundControls, PageControlRefusesAChangeWhileItsDataSourceEdits)
{
    testing_support::PromptRecorder prompts;
    auto *pages = place<TVelPageControl>(0, 0, 400, 200);
    pages->addTab(new QWidget, QString::fromUtf8("用户"));
    pages->addTab(new QWidget, QString::fromUtf8("权限"));
    pages->setDataSource1(source);
    // The checks below depend on the change guard hooked here, once the pages and the data source
    // are set.
    pages->HookChanging();
    QTabBar *bar = pages->tabBar();

    archives->Edit();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    // While the data source edits, the tab click is refused with a prompt.
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(prompts.lastText(), QString::fromUtf8("必须先保存或取消新增的数据或修改后的数据"));

    archives->Post();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    // After Post the page changes, with no further prompt.
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(prompts.messages().size(), 1u);

    // An empty master holds the first page.
    pages->setCurrentIndex(0);
    db.exec("DELETE FROM ARCHIVE");
    archives->Close();
    archives->Open();
    // With every record deleted and the query reopened, the empty query is set as the master.
    pages->setQyMaster(archives);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(pages->currentIndex(), 0);
    // An empty master keeps the first page and gives its own prompt.
    EXPECT_EQ(prompts.lastText(), QString::fromUtf8("没有主档数据记录，不能改变页面"));
}

} // namespace
