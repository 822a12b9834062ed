// The archive record editor as its user sees it, over a query set up as the
// archive window sets up its own: adding (the type picker first at the root),
// the numbering scope in the rules, copying, the save checks, the code lists
// and date pickers behind Enter, and the type choice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/FieldDefinitions.h"
#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "framework/DateForm.h"
#include "framework/FieldLayoutPanel.h"
#include "framework/KeyTyping.h"
#include "framework/KeyboardFocus.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/SelectEditForm.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "platform/DataEngine.h"
#include "platform/DatabaseSchema.h"
#include "platform/UpdateSql.h"
#include "records/EditArchivesForm.h"
#include "support/TestSupport.h"

using testing_support::PromptRecorder;

namespace {

using testing_support::u8;

class EditArchivesFormTest : public testing_support::SignedInTest
{
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        SessionDate = "2024-03-15";
        ArchiveIdCaption = u8("档案编号");
        ArchiveNameCaption = u8("档案名称");
        TextFieldCaption[0] = u8("保密等级");
        FieldDefinitions::seedDefaults(db(), FieldRecordKind::Master);
        db().exec(u8("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID) VALUES "
                     "('001', 1, '文书', 'G001'), ('001001', 1, '合同', '001'), ('002', 2, '会计', 'G001')"));
        db().exec(u8("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME,"
                     " TEXT_FIELD1, CREATE_NAME, CREATE_DATE, EDIT_NAME, EDIT_DATE) VALUES"
                     " ('A1', '001001', '2024000007', '购销合同', '秘密', '李四', '2020-01-02', '王五', '2021-02-03'),"
                     " ('A2', '002', '2024000020', '凭证汇编', NULL, '李四', '2020-01-02', NULL, NULL)"));
        owner = std::make_unique<QWidget>();
        owner->setObjectName("ArchiveForm");

        fieldQuery = query("SELECT * FROM SYS_ARCHIVE_FIELD_TABLE ORDER BY FIELD_ORDER");
        fieldQuery->OpenQuery();
        records = query("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID");
        records->setCachedUpdates(true);
        records->setTableName("VEL_ARCHIVE_MASTER_TABLE");
        records->setUpdateObject(archiveStatements());
        records->YearMonth = "202403";
        records->UserName = CurrentUserName;
        records->WorkDate = SessionDate;
        checks = makeSharedArray<TCheckData>();
        checks->push_back(checkRule("ARCHIVE_ID", u8("档案编号重复"), false));
        checks->push_back(checkRule("ARCHIVE_NAME", u8("档案名称重复,是否保存"), true));
        checks->push_back(checkRule("ARCHIVE_RECORD_ID", u8("纪录编号重复"), false));
        inserts = makeSharedArray<TInsertData>();
        inserts->push_back({"ARCHIVE_RECORD_ID", u8("纪录编号"), "", 12, "", nullptr, "T", "A"});
        inserts->push_back({"CREATE_NAME", u8("建档人员"), "", 0, CurrentUserName, nullptr, "A", ""});
        inserts->push_back({"CREATE_DATE", u8("建档日期"), "", 0, SessionDate, nullptr, "A", ""});
        auto edits = makeSharedArray<TEditData>();
        edits->push_back({"EDIT_NAME", "", CurrentUserName});
        edits->push_back({"EDIT_DATE", "", SessionDate});
        records->SetCheckData(checks);
        records->SetInsertData(inserts);
        records->SetEditData(edits);
        records->OpenQuery();
    }
    void TearDown() override
    {
        delete editor;
        owner.reset();
        ArchiveIdScope = 0;
        SignedInTest::TearDown();
    }

    TVelQuery *query(const QString &sql)
    {
        auto *q = new TVelQuery(owner.get());
        q->setDatabase(&db());
        q->setSqlType(urStandard);
        q->SQL().setText(sql);
        return q;
    }
    // The archive window's statements: every column, keyed on the old record id.
    UpdateSql *archiveStatements()
    {
        QStringList columns, params, sets;
        for (const ColumnSpec &c : DatabaseSchema::find(u"VEL_ARCHIVE_MASTER_TABLE")->columns) {
            columns << c.name;
            params << ':' + c.name;
            sets << QString("  %1 = :%1").arg(c.name);
        }
        auto *u = new UpdateSql(owner.get());
        u->InsertSQL().setLines({"insert into VEL_ARCHIVE_MASTER_TABLE", "  (" + columns.join(", ") + ")", "values",
                                 "  (" + params.join(", ") + ")"});
        u->ModifySQL().setLines({"update VEL_ARCHIVE_MASTER_TABLE", "set", sets.join(",\n"), "where",
                                 "  ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID"});
        u->DeleteSQL().setLines(
            {"delete from VEL_ARCHIVE_MASTER_TABLE", "where", "  ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID"});
        return u;
    }
    static TCheckData checkRule(const char *field, const QString &message, bool warnOnly)
    {
        TCheckData r;
        r.BaseSql = QString("SELECT %1 FROM VEL_ARCHIVE_MASTER_TABLE WHERE ").arg(field);
        r.KeyField = field;
        r.Conditions[0] = {field, field, QString(), QString(), "C"};
        r.Message = message;
        r.FailIfFound = true;
        r.WarnOnly = warnOnly;
        r.AlwaysCheck = !warnOnly;
        return r;
    }
    // Automatic numbering as the archive window sets it: rule Y, 10 wide.
    void numberAutomatically()
    {
        autoNumber = true;
        inserts->push_back({"ARCHIVE_ID", u8("档案编号"), "", 10, "", nullptr, "Y", ""});
    }

    TEditArchivesForm *open(const QString &typeId, const QString &typeName, bool autoAdd = false, bool autoEdit = false)
    {
        editor = TVelBaseForm::Create<TEditArchivesForm>(owner.get());
        editor->EditDataSet = records;
        editor->Rights.Add = true;
        editor->FieldQuery = fieldQuery;
        editor->CheckRules = checks;
        editor->InsertRules = inserts;
        editor->TypeId = typeId;
        editor->TypeName = typeName;
        editor->AutoNumber = autoNumber;
        editor->AutoAdd = autoAdd;
        editor->AutoEdit = autoEdit;
        editor->show();
        editor->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor));
        return editor;
    }
    // A number field 页数 defined (A1 has 12 pages); the editor opened to edit A1.
    QLineEdit *editPagesOfA1()
    {
        db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
                     "FIELD_WIDTH, FIELD_DISPLAY_WIDTH, FIELD_ORDER) VALUES ('NUMBER_FIELD1', '页数', 'Float', 'T', 0, 8, 8)"));
        db().exec("UPDATE VEL_ARCHIVE_MASTER_TABLE SET NUMBER_FIELD1 = 12 WHERE ARCHIVE_RECORD_ID = 'A1'");
        fieldQuery->CloseQuery();
        fieldQuery->OpenQuery();
        records->CloseQuery();
        records->OpenQuery();
        open("001001", u8("合同"), false, true);
        EXPECT_EQ(field("ARCHIVE_RECORD_ID"), "A1");
        return editor->Fields()->plainEditor("NUMBER_FIELD1");
    }
    QString field(const char *name) const { return records->FieldByName(name).AsString(); }
    int rowCount() { return db().scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE").toInt(); }
    QString stored(const QString &sql) { return db().scalar(sql).toString(); }
    TVelDBComboEdit *buttonEditor(const char *column) { return editor->Fields()->buttonEditor(column); }
    // The type picker answers with `id` as its OK does; it serves the editor.
    void chooseTypeWith(const QString &id, const QString &name)
    {
        prompts.onDialog([this, id, name](QDialog *d) {
            auto *chooser = qobject_cast<TSelectArchivesTypeForm *>(d);
            EXPECT_NE(chooser, nullptr);
            if (!chooser)
                return int(QDialog::Rejected);
            EXPECT_EQ(d->parentWidget(), editor);
            chooser->TypeId = id;
            chooser->TypeName = name;
            return int(QDialog::Accepted);
        });
    }
    // A key pressed where the focus is, as the user presses it.
    void press(Qt::Key key)
    {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target ? target : editor, key);
        QApplication::processEvents();
    }
    void pressEnterIn(QWidget *w)
    {
        w->setFocus();
        QApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
    }

    PromptRecorder prompts;
    std::unique_ptr<QWidget> owner;
    TVelQuery *fieldQuery = nullptr;
    TVelQuery *records = nullptr;
    TCheckDataArray checks;
    TInsertDataArray inserts;
    bool autoNumber = false;
    TEditArchivesForm *editor = nullptr;
};

TEST_F(EditArchivesFormTest, AddAtTheRootAsksForTheTypeFirst)
{
    // Cancelling the picker adds nothing.
    open("G001", u8("档案类别"), true);
    EXPECT_EQ(prompts.texts(), QStringList{u8("必须选择一个档案类别")});
    EXPECT_EQ(records->State(), DataSetState::Browse);
    EXPECT_EQ(records->RecordCount(), 2);

    // A chosen type is the new record's, and its path is shown.
    prompts.clear();
    chooseTypeWith("001001", u8("合同"));
    press(Qt::Key_F5);
    ASSERT_EQ(records->State(), DataSetState::Insert);
    EXPECT_EQ(field("ARCHIVE_TYPE_ID"), "001001");
    EXPECT_EQ(editor->TypeId, "001001");
    EXPECT_EQ(editor->Label24->text(), u8("文书 合同"));
    EXPECT_EQ(QApplication::focusWidget(), editor->VelDBEdit41());
    EXPECT_TRUE(editor->Button_Type->isEnabled());
    EXPECT_FALSE(editor->Button_Copy->isEnabled());
    EXPECT_TRUE(prompts.texts().isEmpty());
}

// Each scope gives the number rule, the repetition rules and (with automatic
// numbering) the number's insert rule the same condition; the new record's
// number is the next within that condition.
TEST_F(EditArchivesFormTest, TheNumberingScopeGoesIntoTheRules)
{
    const struct
    {
        int scope;
        const char *suffix;
        const char *where;
        const char *number; // the next number of a new record of type 001001
    } cases[] = {
        {0, "", "", "2024000021"},
        {1, " AND  SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = '001'", " SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = '001'",
         "2024000008"},
        {2, " AND ARCHIVE_TYPE_ID = '001001'", " ARCHIVE_TYPE_ID = '001001'", "2024000008"},
    };
    numberAutomatically();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scope);
        ArchiveIdScope = c.scope;
        (*checks)[0].SqlSuffix = (*checks)[1].SqlSuffix = " AND stale";
        open("001001", u8("合同"), true);
        ASSERT_EQ(records->State(), DataSetState::Insert);
        EXPECT_EQ((*checks)[0].SqlSuffix, c.suffix);
        EXPECT_EQ((*checks)[1].SqlSuffix, c.suffix);
        EXPECT_EQ((*checks)[2].SqlSuffix, "");
        EXPECT_EQ((*inserts)[3].WhereText, c.where);
        EXPECT_EQ(field("ARCHIVE_ID"), c.number);
        EXPECT_EQ((*checks)[0].FocusControl, editor->VelDBEdit41());
        EXPECT_FALSE((*checks)[0].NoRenumber);
        editor->button_cancelClick();

        // An edit runs the step with the record's own type and refuses a taken number.
        ASSERT_TRUE(records->Locate("ARCHIVE_RECORD_ID", "A2"));
        editor->button_editClick();
        EXPECT_TRUE((*checks)[0].NoRenumber);
        if (c.scope == 2) {
            EXPECT_EQ((*checks)[0].SqlSuffix, " AND ARCHIVE_TYPE_ID = '002'");
        }
        editor->button_cancelClick();
        delete std::exchange(editor, nullptr);
    }

    // Without automatic numbering the insert rules are left alone; with
    // scope 3 there is no number rule and nothing changes.
    autoNumber = false;
    ArchiveIdScope = 3;
    checks->erase(checks->begin());
    (*checks)[0].SqlSuffix = " AND kept";
    open("001001", u8("合同"), true);
    EXPECT_EQ((*checks)[0].SqlSuffix, " AND kept");
    EXPECT_EQ((*inserts)[3].WhereText, " ARCHIVE_TYPE_ID = '002'"); // from the last edit
}

// With automatic numbers, a number taken meanwhile is replaced when a new
// record is saved; an edited record keeping a taken number is refused.
TEST_F(EditArchivesFormTest, ATakenNumberIsReplacedOnAddAndRefusedOnEdit)
{
    ArchiveIdScope = 2;
    numberAutomatically();
    open("001001", u8("合同"), true);
    ASSERT_EQ(field("ARCHIVE_ID"), "2024000008");
    db().exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME)"
              " VALUES ('A9', '001001', '2024000008', 'x')");
    records->FieldByName("ARCHIVE_NAME").setAsString(u8("新合同"));
    press(Qt::Key_F8);
    ASSERT_EQ(records->State(), DataSetState::Browse);
    EXPECT_EQ(stored(u8("SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME = '新合同'")), "2024000009");

    ASSERT_TRUE(records->Locate("ARCHIVE_RECORD_ID", "A1"));
    press(Qt::Key_F6);
    records->FieldByName("ARCHIVE_ID").setAsString("2024000009");
    press(Qt::Key_F8);
    EXPECT_EQ(prompts.lastText(), u8("档案编号重复"));
    EXPECT_EQ(records->State(), DataSetState::Edit);
}

TEST_F(EditArchivesFormTest, AnEmptyTypeUnderTheTypeScopeIsRefused)
{
    ArchiveIdScope = 2;
    open("", "", true);
    EXPECT_EQ(prompts.texts(), QStringList{u8("错误的档案类别")});
    EXPECT_EQ(records->State(), DataSetState::Browse);
    EXPECT_EQ(records->RecordCount(), 2);
}

// A copy is a new record: its own id, creator and dates; numbered and
// checked in the scope of its type, whatever scope the rules last had.
TEST_F(EditArchivesFormTest, ACopyIsANewRecordCheckedInItsScope)
{
    ArchiveIdScope = 2;
    (*checks)[0].SqlSuffix = " AND ARCHIVE_TYPE_ID = '999'"; // left by an earlier add elsewhere
    open("002", u8("会计"));
    ASSERT_TRUE(records->Locate("ARCHIVE_RECORD_ID", "A1"));
    editor->Button_Copy->click();
    ASSERT_EQ(records->State(), DataSetState::Insert);
    EXPECT_NE(field("ARCHIVE_RECORD_ID"), "A1");
    EXPECT_EQ(field("ARCHIVE_ID"), "2024000007");
    EXPECT_EQ(field("ARCHIVE_NAME"), u8("购销合同"));
    EXPECT_EQ(field("TEXT_FIELD1"), u8("秘密"));
    EXPECT_EQ(field("ARCHIVE_TYPE_ID"), "001001");
    EXPECT_EQ(field("CREATE_NAME"), u8("张三"));
    EXPECT_EQ(field("CREATE_DATE"), "2024-03-15");
    EXPECT_EQ(field("EDIT_NAME"), "");
    EXPECT_EQ(field("EDIT_DATE"), "");

    // Saved unchanged, it repeats the number of its source.
    press(Qt::Key_F8);
    EXPECT_EQ(prompts.lastText(), u8("档案编号重复"));
    EXPECT_EQ(records->State(), DataSetState::Insert);
    EXPECT_EQ(rowCount(), 2);

    // Given a number of its own it is saved with its own audit values.
    records->FieldByName("ARCHIVE_ID").setAsString("2024000008");
    press(Qt::Key_F8);
    ASSERT_EQ(records->State(), DataSetState::Browse);
    EXPECT_EQ(stored("SELECT ARCHIVE_NAME || '|' || CREATE_NAME || '|' || CREATE_DATE || '|' || COALESCE(EDIT_NAME, '-')"
                     " FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = '2024000008'"),
              u8("购销合同|张三|2024-03-15|-"));
}

TEST_F(EditArchivesFormTest, ACopyWithAutomaticNumbersTakesTheNextNumberOfItsType)
{
    ArchiveIdScope = 2;
    numberAutomatically();
    open("002", u8("会计"));
    ASSERT_TRUE(records->Locate("ARCHIVE_RECORD_ID", "A1"));
    editor->Button_Copy->click();
    EXPECT_EQ(field("ARCHIVE_ID"), "2024000008");
    EXPECT_EQ((*inserts)[3].WhereText, " ARCHIVE_TYPE_ID = '001001'");
    press(Qt::Key_F8);
    EXPECT_EQ(records->State(), DataSetState::Browse);
    EXPECT_EQ(rowCount(), 3);
}

TEST_F(EditArchivesFormTest, SaveNeedsNumberAndName)
{
    open("002", u8("会计"), true);
    press(Qt::Key_F8);
    EXPECT_EQ(prompts.lastText(), u8("必须输入档案编号"));
    EXPECT_EQ(QApplication::focusWidget(), editor->VelDBEdit41());

    QTest::keyClicks(editor->VelDBEdit41(), "KJ-9");
    press(Qt::Key_F8);
    EXPECT_EQ(prompts.lastText(), u8("必须输入档案名称"));
    EXPECT_EQ(QApplication::focusWidget(), editor->Fields()->plainEditor("ARCHIVE_NAME"));
    EXPECT_EQ(records->State(), DataSetState::Insert);
    EXPECT_EQ(rowCount(), 2);
}

// The archive-type window deletes the type this window shows: a new record
// under it is refused with the cause, whether the type went before the add or
// between the add and the save, and nothing is written under a type that no
// longer exists.
TEST_F(EditArchivesFormTest, NoRecordIsAddedUnderATypeDeletedElsewhere)
{
    open("001", u8("文书"));
    press(Qt::Key_F5);
    ASSERT_EQ(records->State(), DataSetState::Insert);
    db().exec("DELETE FROM VEL_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = '001'");
    QTest::keyClicks(editor->VelDBEdit41(), "WS-1");
    QTest::keyClicks(editor->Fields()->plainEditor("ARCHIVE_NAME"), "Minutes");
    press(Qt::Key_F8);
    EXPECT_EQ(prompts.lastText(),
              u8("这个档案的档案类别已被其它用户删除或在其它窗口被删除，档案没有保存。请重新选择档案类别后再保存"));
    EXPECT_EQ(records->State(), DataSetState::Insert);
    EXPECT_EQ(rowCount(), 2);

    // Cancelled, the next add under the same node is refused at once.
    records->Cancel();
    prompts.clear();
    press(Qt::Key_F5);
    EXPECT_EQ(prompts.texts(),
              QStringList{u8("该档案类别已被其它用户删除或在其它窗口被删除，不能在这个类别下增加档案。请重新选择档案类别")});
    EXPECT_EQ(records->State(), DataSetState::Browse);
    EXPECT_EQ(rowCount(), 2);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '001'"), "0");
}

TEST_F(EditArchivesFormTest, EnterInADateFieldPicksOnlyWhenItIsEmpty)
{
    open("002", u8("会计"), true);
    TVelDBComboEdit *date = buttonEditor("DATE_FIELD1");
    ASSERT_TRUE(date && date->isVisible());

    // Empty, picker cancelled: the focus stays.
    pressEnterIn(date);
    EXPECT_EQ(QApplication::focusWidget(), date);
    EXPECT_EQ(field("DATE_FIELD1"), "");

    // Empty, a date chosen: written, and the focus moves on.
    prompts.onDialog([this](QDialog *d) {
        EXPECT_EQ(d->parentWidget(), editor);
        auto *form = qobject_cast<TDateForm *>(d);
        EXPECT_NE(form, nullptr);
        if (!form)
            return int(QDialog::Rejected);
        EXPECT_EQ(form->Date(), QDate::fromString(SessionDate, Qt::ISODate)); // the working date
        form->SetDate(QDate(2023, 7, 1));
        return int(QDialog::Accepted);
    });
    pressEnterIn(date);
    EXPECT_EQ(field("DATE_FIELD1"), "2023-07-01");
    EXPECT_NE(QApplication::focusWidget(), date);

    // Filled: no picker, the focus moves on (a picker would fail the test
    // through the driver below, which stays unused).
    bool asked = false;
    prompts.onDialog([&](QDialog *) {
        asked = true;
        return int(QDialog::Rejected);
    });
    pressEnterIn(date);
    EXPECT_FALSE(asked);
    EXPECT_NE(QApplication::focusWidget(), date);
}

// 关闭F12 after 保存F8 closes the editor; it never starts another record.
TEST_F(EditArchivesFormTest, F12AfterASaveClosesWithoutANewRecord)
{
    open("001001", u8("合同"), true);
    typeText(editor->VelDBEdit41(), "2024000099");
    editor->Fields()->plainEditor("ARCHIVE_NAME")->setFocus();
    typeText(editor->Fields()->plainEditor("ARCHIVE_NAME"), u8("借款合同"));
    press(Qt::Key_F8);
    ASSERT_EQ(records->State(), DataSetState::Browse);
    ASSERT_EQ(rowCount(), 3);
    press(Qt::Key_F12);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(records->State(), DataSetState::Browse);
    EXPECT_EQ(records->RecordCount(), 3);
    EXPECT_EQ(rowCount(), 3);
}

// 保存F8 pressed while typing in a field: the record is saved and the focus
// leaves the editors for the first button of the bar, where its mark shows.
TEST_F(EditArchivesFormTest, AfterASaveTheFocusIsOnTheFirstButtonOfTheBar)
{
    KeyboardFocus::install();
    open("001001", u8("合同"));
    press(Qt::Key_F6);
    ASSERT_EQ(records->State(), DataSetState::Edit);
    QLineEdit *name = editor->Fields()->plainEditor("ARCHIVE_NAME");
    name->setFocus();
    QTest::keyClick(name, Qt::Key_End);
    typeText(name, u8("二"));
    press(Qt::Key_F8);
    EXPECT_EQ(records->State(), DataSetState::Browse);
    EXPECT_EQ(stored("SELECT ARCHIVE_NAME FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), u8("购销合同二"));
    EXPECT_EQ(QApplication::focusWidget(), editor->button1_first);
    EXPECT_NE(KeyboardFocus::markOn(editor->button1_first), nullptr);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

// Select-all, the clipboard and undo work in number and date fields; what is
// pasted is checked as typed text; a bad date is reported once and the focus
// comes back to it.
TEST_F(EditArchivesFormTest, NumberAndDateFieldsTakeTheEditingKeysAndOneWarningPerBadDate)
{
    QLineEdit *pages = editPagesOfA1();
    ASSERT_TRUE(pages && pages->isVisible());
    pages->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(pages->text(), "12");

    QTest::keyClick(pages, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(pages->selectedText(), "12");
    QTest::keyClick(pages, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "12");
    typeText(pages, "15");
    EXPECT_EQ(pages->text(), "15");
    QTest::keyClick(pages, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(pages->text(), "15");
    QTest::keyClick(pages, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(pages, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(pages->text(), "");
    QGuiApplication::clipboard()->setText(u8("3页x5"));
    QTest::keyClick(pages, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pages->text(), "35");

    // A date with a letter in it loses the letter; a date that is no date is
    // refused once, on the Tab that leaves it.
    TVelDBComboEdit *date = buttonEditor("DATE_FIELD1");
    ASSERT_TRUE(date && date->isVisible());
    date->setFocus();
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText("2024-1a3-45");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(date->text(), "2024-13-45");
    prompts.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::qWait(50);
    EXPECT_EQ(prompts.texts(), QStringList{u8("请按格式YYYY-MM-DD 输入日期")});
    EXPECT_EQ(QApplication::focusWidget(), date->focusProxy() ? date->focusProxy() : date);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    typeText(QApplication::focusWidget(), "2024-03-05");
    press(Qt::Key_F8);
    EXPECT_EQ(records->State(), DataSetState::Browse);
    EXPECT_EQ(stored("SELECT NUMBER_FIELD1 FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), "35");
    EXPECT_EQ(stored("SELECT DATE_FIELD1 FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), "2024-03-05");
}

// A value the field refuses is told once when 保存F8 takes the focus from it,
// in Chinese, and the save ends there; the record stays in edit with the
// value in its editor. Select-all and a letter replace a number's text; the
// save then checks it.
TEST_F(EditArchivesFormTest, ARefusedValueEndsTheSaveWithOneWarning)
{
    QLineEdit *pages = editPagesOfA1();
    TVelDBComboEdit *date = buttonEditor("DATE_FIELD1");
    ASSERT_TRUE(pages && pages->isVisible() && date && date->isVisible());
    auto focusOf = [](QWidget *w) { return w->focusProxy() ? w->focusProxy() : w; };

    const struct
    {
        QWidget *editor;
        const char *typed;
        bool selectAllFirst;
        const char *warning;
    } cases[] = {
        {pages, "7-1.5", true, "页数是错误的数据"},
        {pages, "x", true, "页数是错误的数据"}, // the letter replaced the text
        {date, "2024-13-45", true, "请按格式YYYY-MM-DD 输入日期"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        c.editor->setFocus();
        QApplication::processEvents();
        if (c.selectAllFirst)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        typeText(QApplication::focusWidget(), u8(c.typed));
        EXPECT_EQ(qobject_cast<QLineEdit *>(focusOf(c.editor))->text(), u8(c.typed));
        prompts.clear();
        press(Qt::Key_F8);
        QTest::qWait(50);
        EXPECT_EQ(prompts.texts(), QStringList{u8(c.warning)});
        EXPECT_EQ(records->State(), DataSetState::Edit);
        EXPECT_EQ(QApplication::focusWidget(), focusOf(c.editor));
        EXPECT_EQ(qobject_cast<QLineEdit *>(focusOf(c.editor))->text(), u8(c.typed));
        // Put right, the value is saved.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        typeText(QApplication::focusWidget(), c.editor == pages ? "7" : "2024-03-05");
        press(Qt::Key_F8);
        QTest::qWait(50);
        ASSERT_EQ(records->State(), DataSetState::Browse);
        press(Qt::Key_F6);
        ASSERT_EQ(records->State(), DataSetState::Edit);
    }
    EXPECT_EQ(stored("SELECT NUMBER_FIELD1 FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), "7");
    EXPECT_EQ(stored("SELECT DATE_FIELD1 FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), "2024-03-05");
}

// 编辑 on an empty list has no record to edit, yet runs the scope step: under
// the type scope it says the type is wrong.
TEST_F(EditArchivesFormTest, EditOnAnEmptyListRunsTheScopeStep)
{
    records->CloseQuery();
    records->SQL().setText("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE 1 = 0");
    records->OpenQuery();
    for (int scope : {0, 2}) {
        SCOPED_TRACE(scope);
        ArchiveIdScope = scope;
        open("001001", u8("合同"));
        prompts.clear();
        press(Qt::Key_F6);
        EXPECT_EQ(prompts.texts(), scope == 2 ? QStringList{u8("错误的档案类别")} : QStringList{});
        EXPECT_EQ(records->State(), DataSetState::Browse);
        if (scope == 0) {
            EXPECT_EQ((*checks)[0].SqlSuffix, "");
        }
        delete std::exchange(editor, nullptr);
    }
}

TEST_F(EditArchivesFormTest, ACodeListPickFillsTheField)
{
    db().exec(u8("INSERT INTO VEL_TEXT_FIELD1_TABLE (TEXT_FIELD1) VALUES ('机密')"));
    open("002", u8("会计"));
    TVelDBComboEdit *level = buttonEditor("TEXT_FIELD1");
    ASSERT_TRUE(level && level->isVisible());
    EXPECT_EQ(level->accessibleName(), u8("保密等级"));

    press(Qt::Key_F6);
    ASSERT_EQ(records->State(), DataSetState::Edit);
    prompts.onDialog([this](QDialog *d) {
        auto *list = qobject_cast<TSelectEditForm *>(d);
        EXPECT_NE(list, nullptr);
        if (!list)
            return int(QDialog::Rejected);
        EXPECT_EQ(d->parentWidget(), editor);
        EXPECT_EQ(list->Table(), "VEL_TEXT_FIELD1_TABLE ");
        EXPECT_EQ(list->Caption(), u8("保密等级"));
        return int(QDialog::Accepted);
    });
    pressEnterIn(level);
    EXPECT_EQ(field("TEXT_FIELD1"), u8("机密"));
    EXPECT_NE(QApplication::focusWidget(), level);

    // Outside edit and insert, Enter opens nothing.
    press(Qt::Key_F8);
    ASSERT_EQ(records->State(), DataSetState::Browse);
    bool asked = false;
    prompts.onDialog([&](QDialog *) {
        asked = true;
        return int(QDialog::Rejected);
    });
    pressEnterIn(level);
    EXPECT_FALSE(asked);

    // While a record is added, Enter on the field opens its list too, filled
    // or not, as the keys page of the help says; closed without a choice,
    // the list leaves the keyboard and the typed text in the field.
    press(Qt::Key_F5);
    ASSERT_EQ(records->State(), DataSetState::Insert);
    for (int tabs = 0; tabs < 40 && QApplication::focusWidget() != level; ++tabs)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), level);
    typeText(level, u8("秘密"));
    asked = false;
    prompts.onDialog([&](QDialog *d) {
        asked = qobject_cast<TSelectEditForm *>(d) != nullptr;
        return int(QDialog::Rejected);
    });
    press(Qt::Key_Return);
    EXPECT_TRUE(asked);
    EXPECT_EQ(QApplication::focusWidget(), level);
    EXPECT_EQ(level->text(), u8("秘密"));
    press(Qt::Key_F9);
    EXPECT_EQ(rowCount(), 2);
}

TEST_F(EditArchivesFormTest, ATypeChoiceMovesTheRecordAndTheNextAdd)
{
    ArchiveIdScope = 2;
    open("001001", u8("合同"));
    ASSERT_TRUE(records->Locate("ARCHIVE_RECORD_ID", "A1"));
    EXPECT_FALSE(editor->Button_Type->isEnabled());
    press(Qt::Key_F6);
    chooseTypeWith("002", u8("会计"));
    editor->Button_Type->click();
    EXPECT_EQ(field("ARCHIVE_TYPE_ID"), "002");
    EXPECT_EQ(editor->Label24->text(), u8("会计"));
    EXPECT_EQ((*checks)[0].SqlSuffix, " AND ARCHIVE_TYPE_ID = '002'");
    press(Qt::Key_F8);
    ASSERT_EQ(records->State(), DataSetState::Browse);
    EXPECT_EQ(stored("SELECT ARCHIVE_TYPE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), "002");

    // The next add is of the chosen type, under its own name.
    EXPECT_EQ(editor->TypeId, "002");
    EXPECT_EQ(editor->TypeName, u8("会计"));
    press(Qt::Key_F5);
    EXPECT_EQ(field("ARCHIVE_TYPE_ID"), "002");
}

} // namespace
