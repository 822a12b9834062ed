// The archive window as its user sees it: the type tree choosing the records
// listed, find and sort, the empty register, the preset condition of the
// date reminder, printing, rights, quick find, and the batch and single jobs
// that move and delete records with everything they own.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>

#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "definitions/SelectArchiveFieldForm.h"
#include "definitions/SetArchiveFieldForm.h"
#include "definitions/SetArchivesDatePromptForm.h"
#include "framework/FieldLayoutPanel.h"
#include "framework/FindFormDialog.h"
#include "framework/KeyboardFocus.h"
#include "framework/VelDBEdit.h"
#include "framework/KeyTyping.h"
#include "framework/RunModal.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/SelectItemForm.h"
#include "framework/SelectItemQueryForm.h"
#include "framework/Vel3DLabel.h"
#include "framework/VelComboEdit.h"
#include "framework/VelEdit.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelRadioGroup.h"
#include "framework/VelThread.h"
#include "framework/VelTreeView.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/SilentAbort.h"
#include "platform/UserPrompts.h"
#include "records/ArchiveForm.h"
#include "records/AttachmentListForms.h"
#include "records/EditArchivesForm.h"
#include "records/SelectArchivesLendForm.h"
#include "records/SelectFindArchivesForm.h"
#include "reports/SelectPrintTableForm.h"
#include "support/GridArrows.h"
#include "support/OtherProgram.h"
#include "support/TestSupport.h"
#include "support/FindAnswers.h"

using testing_support::PromptRecorder;

namespace {

using testing_support::click;
using testing_support::u8;

class ArchiveFormTest : public testing_support::SignedInTest
{
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        SessionDate = "2024-03-15";
        ProgramFolder = dbFolder();
        setRights(true, true);
        db().exec(u8("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID) VALUES "
                     "('001', 1, '文书', 'G001'), ('002', 2, '会计', 'G001'), "
                     "('001001', 1, '合同', '001'), ('001002', 2, '公文', '001')"));
        db().exec(u8("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME, "
                     "DATE_FIELD1, NUMBER_FIELD1) VALUES "
                     "('A1', '001001', 'W-003', '采购合同', '2024-03-01', 12.5), "
                     "('A2', '001002', 'W-001', 'O''Brien 公文', '2023-01-09', 7), "
                     "('A3', '002', 'K-002', '会计凭证', NULL, NULL)"));
    }
    void TearDown() override
    {
        delete form;
        SignedInTest::TearDown();
    }

    void setRights(bool add, bool currency, const QString &user = QStringLiteral("u01"))
    {
        db().exec("DELETE FROM SYS_RIGHT_TABLE WHERE USE_ID = :U", {{"U", user}});
        db().exec(QStringLiteral("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, ADD_RIGHT, BROWSE_RIGHT, "
                                 "PRINT_RIGHT, CURRENCY_RIGHT) VALUES (:U, 1, 2, '%1', '是', '是', '%2')")
                      .arg(add ? u8("是") : u8("否"), currency ? u8("是") : u8("否")),
                  {{"U", user}});
    }

    // The find dialog of the first show: "全部数据", or closed.
    void findAllData()
    {
        prompts.onDialog(answerFindWithAllData);
    }
    // The sort chooser: option n (1-based), 0 closes it.
    void sortBy(int n)
    {
        prompts.onDialog([n](QDialog *d) {
            auto *chooser = qobject_cast<SelectItemDialog *>(d);
            EXPECT_NE(chooser, nullptr);
            if (!chooser)
                return int(QDialog::Rejected);
            EXPECT_EQ(d->windowTitle(), u8("排序方式选择"));
            if (!chooser || n == 0)
                return int(QDialog::Rejected);
            chooser->RadioGroup->setItemIndex(n - 1);
            chooser->Button_ok->click();
            return chooser->result();
        });
    }
    TArchiveForm *open(bool allData = true)
    {
        if (allData)
            findAllData();
        form = TVelBaseForm::Create<TArchiveForm>();
        form->show();
        QApplication::processEvents();
        return form;
    }
    QTreeWidgetItem *select(const QString &id) { return SelectArchiveTypeNode(*form->VelTreeView, id); }
    // The record ids listed, in list order.
    QStringList listed()
    {
        QStringList ids;
        if (!form->Query->Active())
            return ids;
        for (form->Query->First(); !form->Query->Eof(); form->Query->Next())
            ids << form->Query->FieldByName("ARCHIVE_RECORD_ID").AsString();
        form->Query->First();
        return ids;
    }
    QString sql() const { return form->Query->SQL().text(); }
    int count(const QString &sql) { return db().scalar(sql).toInt(); }

    TArchiveForm *form = nullptr;
    PromptRecorder prompts;
};

TEST_F(ArchiveFormTest, TheTreeChoosesTheRecordsListed)
{
    TArchiveForm *f = open();
    // The root lists every record, by archive number when no order is chosen.
    EXPECT_EQ(f->TypeId, "G001");
    EXPECT_EQ(listed(), (QStringList{"A3", "A2", "A1"}));
    EXPECT_EQ(sql(), "SELECT * FROM VEL_ARCHIVE_MASTER_TABLE  ORDER BY ARCHIVE_ID");
    EXPECT_EQ(f->Vel3DLabel1->Caption(), u8("查找条件：全部数据"));

    // A top-level node lists its sub-types' records, a level-2 node its own.
    select("001");
    EXPECT_EQ(listed(), (QStringList{"A2", "A1"}));
    select("001001");
    EXPECT_EQ(f->TypeName, u8("合同"));
    EXPECT_EQ(sql(), "SELECT * FROM VEL_ARCHIVE_MASTER_TABLE  WHERE  SUBSTRING(ARCHIVE_TYPE_ID  FROM 1  FOR  6) = "
                     "'001001' ORDER BY ARCHIVE_ID");
    EXPECT_EQ(listed(), QStringList{"A1"});
    select("002");
    EXPECT_EQ(listed(), QStringList{"A3"});
    select("");
    EXPECT_EQ(listed().size(), 3);

    // The grid shows the type name looked up and the defined captions.
    EXPECT_EQ(f->Query->FieldByName("ARCHIVE_TYPE_NAME").AsString(), u8("会计"));
    EXPECT_EQ(f->Query->FieldByName("ARCHIVE_ID").DisplayLabel(), u8("档案编号"));
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

TEST_F(ArchiveFormTest, FindNarrowsTheListUnderTheNodeAndAsksTheSortOrderAgain)
{
    TArchiveForm *f = open(false); // the opening find is closed: nothing listed
    EXPECT_EQ(f->Vel3DLabel1->Caption(), u8("查找条件：不显示资料"));
    EXPECT_TRUE(listed().isEmpty());

    prompts.onDialog([f](QDialog *d) {
        auto *find = qobject_cast<TVelFindForm *>(d);
        EXPECT_NE(find, nullptr);
        if (!find)
            return int(QDialog::Rejected);
        EXPECT_EQ(d->parentWidget(), f);
        find->ComboBox1->setCurrentIndex(find->ComboBox1->findText(u8("档案名称")));
        find->ComboBox2->setCurrentIndex(find->ComboBox2->findText(u8("相似")));
        find->TextEdit->setText(u8("合同"));
        find->DownButton->click();
        find->SureButton->click();
        return find->result();
    });
    sortBy(2); // 按档案名称排序
    click(f->button_find);
    EXPECT_EQ(sql(), u8("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE  WHERE (ARCHIVE_NAME Like  '%合同%') ORDER BY ARCHIVE_NAME"));
    EXPECT_EQ(listed(), QStringList{"A1"});
    EXPECT_EQ(f->Vel3DLabel1->Caption(), u8("查找条件： 档案名称 相似 合同"));

    // Another node keeps the condition and the order, without asking again.
    select("002");
    EXPECT_EQ(sql(), u8("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE  WHERE (ARCHIVE_NAME Like  '%合同%') AND  "
                        "SUBSTRING(ARCHIVE_TYPE_ID  FROM 1  FOR  3) = '002' ORDER BY ARCHIVE_NAME"));
    EXPECT_TRUE(listed().isEmpty());

    // "全部数据" empties the condition; a closed sort chooser sorts by number.
    findAllData();
    sortBy(0);
    click(f->button_find);
    EXPECT_EQ(listed(), QStringList{"A3"});
    EXPECT_TRUE(sql().endsWith(" ORDER BY ARCHIVE_ID"));
    EXPECT_EQ(f->Vel3DLabel1->Caption(), u8("查找条件：全部数据"));
}

// 增加F5 opens the editor once: after 保存F8 and 关闭F12 there the window is
// back in browse with the one new record, and no second editor follows.
TEST_F(ArchiveFormTest, F5OpensTheEditorOnceAndF12AfterASaveClosesIt)
{
    TArchiveForm *f = open();
    ASSERT_TRUE(select("001001"));
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    f->DBGrid1->setFocus();
    int editors = 0;
    // Something shown while the editor is up puts an application filter of
    // its own in place (a help window does; so does a real modal run).
    QObject lateFilter;
    auto edit = [&](QDialog *d) {
        ++editors;
        qApp->installEventFilter(&lateFilter);
        auto *editor = qobject_cast<TEditArchivesForm *>(d);
        if (!editor)
            return int(QDialog::Rejected);
        d->show();
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        QTest::keyClicks(editor->VelDBEdit41(), "W-009");
        editor->Fields()->plainEditor("ARCHIVE_NAME")->setFocus();
        typeText(editor->Fields()->plainEditor("ARCHIVE_NAME"), u8("借款合同"));
        QTest::keyClick(d->focusWidget(), Qt::Key_F8);
        EXPECT_EQ(f->Query->State(), DataSetState::Browse);
        QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_F12);
        EXPECT_FALSE(d->isVisible());
        return d->result();
    };
    prompts.onDialog(edit);
    prompts.onDialog(edit); // a second editor, if one came, would be counted
    // No stale entries stand ahead of the window's key filter, as in a
    // program that has just started.
    QObject compact;
    qApp->installEventFilter(&compact);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    EXPECT_EQ(editors, 1);
    EXPECT_EQ(f->Query->State(), DataSetState::Browse);
    EXPECT_EQ(listed().size(), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE"), 4);
}

// After the find (F10) and the sort chooser close, the keyboard is back in the
// archive window: its F-keys work at once.
TEST_F(ArchiveFormTest, TheKeyboardComesBackAfterTheFindAndSortDialogs)
{
    TArchiveForm *f = open(false);
    ASSERT_TRUE(select("001"));
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    f->DBGrid1->setFocus();
    ASSERT_TRUE(f->button_find->isEnabled());
    QStringList served;
    auto shown = [&served](QDialog *d) {
        d->show();
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        served << (d->parentWidget() ? d->parentWidget()->window()->objectName() : QStringLiteral("-"));
    };
    // F10, all data, sort option `option`; `between` is made active as the
    // find dialog closes (null: nothing is).
    auto findAndSort = [&](int option, QWidget *between) {
        served.clear();
        prompts.onDialog([&, between](QDialog *d) {
            shown(d);
            qobject_cast<TVelFindForm *>(d)->AllDataButton->click();
            if (between) {
                between->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(between));
            }
            return d->result();
        });
        prompts.onDialog([&, option](QDialog *d) {
            shown(d);
            auto *chooser = qobject_cast<SelectItemDialog *>(d);
            chooser->RadioGroup->setItemIndex(option - 1);
            chooser->Button_ok->click();
            return d->result();
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
        EXPECT_EQ(served, QStringList({"ArchiveForm", "ArchiveForm"}));
        EXPECT_TRUE(QTest::qWaitForWindowActive(f, 1000));
        EXPECT_EQ(QApplication::activeWindow(), f);
        EXPECT_EQ(QApplication::focusWidget(), f->DBGrid1);
    };
    findAndSort(2, nullptr);
    EXPECT_EQ(listed().size(), 2);

    // The window manager may make another window active as the find dialog
    // closes, before the archive window is active again: the sort chooser
    // still serves the archive window, which has the keyboard afterwards.
    QWidget other;
    other.setObjectName("OtherWindow");
    other.show();
    findAndSort(1, &other);
}

// A question and then a refusal (F7, 是, the failed delete's message): each
// box serves the archive window, and afterwards the keyboard is on its grid
// again, even when the window manager made another window active as the
// question closed.
TEST_F(ArchiveFormTest, AfterAQuestionAndARefusalTheKeyboardIsBackOnTheGrid)
{
    TArchiveForm *f = open();
    ASSERT_TRUE(select("001001"));
    QWidget mainWindow;
    mainWindow.setObjectName("MainForm");
    mainWindow.show();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    f->DBGrid1->setFocus();
    db().exec("CREATE TRIGGER KEEP BEFORE DELETE ON VEL_ARCHIVE_MASTER_TABLE BEGIN SELECT RAISE(ABORT, 'kept'); END");
    UserPrompts::setMessageHandler({}); // the real boxes from here on

    // The user at each box as it comes up: 是 to the question, 确定 to the refusal.
    QStringList served;
    QPointer<QMessageBox> answered;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == answered || !box->isVisible())
            return;
        answered = box;
        served << (box->parentWidget() ? box->parentWidget()->objectName() : QStringLiteral("-"));
        if (box->button(QMessageBox::Yes)) {
            EXPECT_EQ(box->text(), u8("请确认是否删除 ?"));
            box->done(QMessageBox::Yes);
            mainWindow.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
        } else {
            EXPECT_EQ(box->text(), u8("数据删除过程发生错误"));
            box->done(QMessageBox::Ok);
        }
    });
    user.start(10);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F7);
    user.stop();
    db().exec("DROP TRIGGER KEEP");

    EXPECT_EQ(served, QStringList({"ArchiveForm", "ArchiveForm"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), 1);
    EXPECT_TRUE(QTest::qWaitForWindowActive(f, 1000));
    EXPECT_EQ(QApplication::activeWindow(), f);
    EXPECT_EQ(QApplication::focusWidget(), f->DBGrid1);
}

// The record editor opened from the grid (F5 or F6) and closed with F12 after
// a save or a cancel leaves the keyboard on the grid, which was disabled
// while the record was edited.
TEST_F(ArchiveFormTest, TheKeyboardIsBackOnTheGridAfterTheEditor)
{
    TArchiveForm *f = open();
    ASSERT_TRUE(select("001001"));
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    for (const Qt::Key key : {Qt::Key_F5, Qt::Key_F6}) {
        SCOPED_TRACE(key == Qt::Key_F5 ? "F5, F8, F12" : "F6, F9, F12");
        f->DBGrid1->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), f->DBGrid1);
        prompts.onDialog([&](QDialog *d) {
            auto *editor = qobject_cast<TEditArchivesForm *>(d);
            EXPECT_NE(editor, nullptr);
            if (!editor)
                return int(QDialog::Rejected);
            d->show();
            d->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            EXPECT_FALSE(f->DBGrid1->isEnabled());
            if (key == Qt::Key_F5) {
                EXPECT_EQ(f->Query->State(), DataSetState::Insert);
                editor->VelDBEdit41()->setFocus();
                typeText(editor->VelDBEdit41(), "W-010");
                editor->Fields()->plainEditor("ARCHIVE_NAME")->setFocus();
                typeText(editor->Fields()->plainEditor("ARCHIVE_NAME"), u8("借款合同"));
                QTest::keyClick(d->focusWidget(), Qt::Key_F8);
                // What is stored is what the editor showed.
                EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = 'W-010'"), 1);
            } else {
                EXPECT_EQ(f->Query->State(), DataSetState::Edit);
                QTest::keyClick(d->focusWidget(), Qt::Key_F9);
            }
            EXPECT_EQ(f->Query->State(), DataSetState::Browse);
            QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_F12);
            EXPECT_FALSE(d->isVisible());
            return d->result();
        });
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_TRUE(QTest::qWaitForWindowActive(f, 1000));
        EXPECT_EQ(QApplication::focusWidget(), f->DBGrid1);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME = '借款合同'"), 1);
}

// Enter in the list shows the current record whole, as a double click does
// (a browse-only user reads there a number the list shows as ###); the
// keyboard is back on the list afterwards.
TEST_F(ArchiveFormTest, EnterInTheListShowsTheWholeRecord)
{
    TArchiveForm *f = open();
    ASSERT_TRUE(select("001"));
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    ASSERT_TRUE(f->Query->Locate("ARCHIVE_RECORD_ID", "A2"));
    f->DBGrid1->setFocus();
    QString shown;
    prompts.onDialog([&](QDialog *d) {
        auto *editor = qobject_cast<TEditArchivesForm *>(d);
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return int(QDialog::Rejected);
        d->show();
        // Shown, not edited.
        EXPECT_EQ(f->Query->State(), DataSetState::Browse);
        shown = qobject_cast<QLineEdit *>(editor->VelDBEdit41())->text();
        d->hide();
        return int(QDialog::Rejected);
    });
    QTest::keyClick(f->DBGrid1, Qt::Key_Return);
    EXPECT_EQ(shown, f->Query->FieldByName("ARCHIVE_ID").AsString());
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), f->DBGrid1);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

// The list opens with its current cell off the hidden record id: Down,
// PageDown and Up move the record from the first key on.
TEST_F(ArchiveFormTest, TheArrowsMoveTheRecordAsSoonAsTheListOpens)
{
    TArchiveForm *f = open();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    ASSERT_TRUE(f->DBGrid1->isColumnHidden(f->DBGrid1->ColumnOfField("ARCHIVE_RECORD_ID")));
    testing_support::expectArrowsMoveAtOnce(f->DBGrid1, *f->Query);
}

TEST_F(ArchiveFormTest, AnEmptyTypeTableListsNothingAndRefusesTheEditor)
{
    db().exec("DELETE FROM VEL_ARCHIVE_TYPE_TABLE");
    TArchiveForm *f = open(false);
    EXPECT_EQ(f->Vel3DLabel1->Caption(), u8("查找条件：不显示资料"));
    EXPECT_TRUE(listed().isEmpty());
    const QString refusal = u8("必须先关闭这个窗口，然后打开“档案类别录入编辑”窗口输入档案类别资料");
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(f->button_add), static_cast<QAbstractButton *>(f->button_edit)}) {
        prompts.clear();
        click(b);
        EXPECT_EQ(prompts.texts(), QStringList{refusal});
    }
    prompts.clear();
    f->DBGrid1DblClick();
    EXPECT_EQ(prompts.texts(), QStringList{refusal});
}

TEST_F(ArchiveFormTest, TheDefinitionsAreSeededAndShapeFieldsSortsAndPrintFields)
{
    TArchiveForm *f = open();
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_ARCHIVE_FIELD_TABLE"), 6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_ARCHIVE_FIELD_TABLE WHERE FIELD_ITERATION IS NOT NULL AND FIELD_ITERATION <> 0"), 0);
    const std::vector<TFieldsData> &fields = *f->FieldsData;
    ASSERT_GE(fields.size(), 7u);
    EXPECT_EQ(fields[0].FieldName, "ARCHIVE_TYPE_NAME");
    EXPECT_EQ(fields[0].FooterKind, u8("合计"));
    EXPECT_EQ(fields[1].FieldName, "ARCHIVE_ID");
    EXPECT_EQ(fields[1].FooterKind, "@Count");
    EXPECT_EQ(fields.back().FieldName, "ARCHIVE_TYPE_ID");
    EXPECT_FALSE(fields.back().Visible);
    EXPECT_EQ(f->SortCaptions.size(), 6);
    EXPECT_EQ(f->ListPrintFields->size(), f->RecordPrintFields->size());
    EXPECT_TRUE((*f->ListPrintFields)[1].IsMaster && (*f->ListPrintFields)[1].IsDetail);
    EXPECT_TRUE((*f->RecordPrintFields)[1].IsMaster && !(*f->RecordPrintFields)[1].IsDetail);
    EXPECT_EQ(ArchiveIdCaption, u8("档案编号"));
    // Archive number and record id; seeded rows carry no repetition rule.
    ASSERT_EQ(f->CheckRules->size(), 2u);
    EXPECT_EQ(f->CheckRules->front().Message, u8("档案编号重复"));
    EXPECT_EQ(f->CheckRules->back().Message, u8("纪录编号重复"));
}

// Definitions that cannot be seeded: the fixed fields stand in.
TEST_F(ArchiveFormTest, WithoutDefinitionsTheFixedFieldsStandInWithTheirOwnFlags)
{
    db().exec("CREATE TRIGGER NO_SEED BEFORE INSERT ON SYS_ARCHIVE_FIELD_TABLE BEGIN SELECT RAISE(ABORT, 'no'); END");
    TArchiveForm *f = open();
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYS_ARCHIVE_FIELD_TABLE"), 0);
    const std::vector<TFieldsData> &fields = *f->FieldsData;
    ASSERT_GE(fields.size(), 7u);
    const QStringList fixed{"ARCHIVE_ID", "ARCHIVE_NAME", "DATE_FIELD1", "TEXT_FIELD1", "TEXT_FIELD2", "TEXT_NOTE"};
    EXPECT_EQ(fields[0].FooterKind, u8("合计"));
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(fields[std::size_t(i)].FieldName, fixed[i - 1]);
        EXPECT_TRUE(fields[std::size_t(i)].FooterKind.isEmpty()) << i;
        const TPrintFields &list = (*f->ListPrintFields)[std::size_t(i)];
        const TPrintFields &record = (*f->RecordPrintFields)[std::size_t(i)];
        EXPECT_EQ(list.FieldName, fixed[i - 1]);
        EXPECT_TRUE(!list.IsMaster && list.IsDetail) << i;
        EXPECT_TRUE(record.IsMaster && !record.IsDetail) << i;
    }
    for (const TFieldsData &e : fields)
        EXPECT_NE(e.FooterKind, "@Count") << e.FieldName.toStdString();
    EXPECT_TRUE(f->DBGrid1->FooterText(f->DBGrid1->ColumnOfField("ARCHIVE_ID")).isEmpty());
}

TEST_F(ArchiveFormTest, ANumberFieldSumsAndAFieldNotOfferedForSortingIsLeftOut)
{
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
                 "FIELD_WIDTH, FIELD_DISPLAY_WIDTH, FIELD_ORDER, FIELD_ORDER_TYPE, FIELD_ITERATION) VALUES "
                 "('ARCHIVE_ID', '编号', 'String', 'T', 30, 20, 1, '是', 0), "
                 "('ARCHIVE_NAME', '题名', 'String', 'T', 180, 60, 2, '否', 1), "
                 "('NUMBER_FIELD1', '页数', 'Float', 'T', 0, 8, 3, '是', 1), "
                 "('DATE_FIELD1', '日期', 'Date', 'D', 0, 10, 4, '是', 1)"));
    ArchiveIdScope = 3;
    TArchiveForm *f = open();
    EXPECT_EQ(f->SortCaptions, (QStringList{u8("编号"), u8("页数"), u8("日期")}));
    EXPECT_EQ((*f->FieldsData)[3].FooterKind, "@Sum");
    // Scope 3: no archive-number rule; only the text field repeats; the record id last.
    ASSERT_EQ(f->CheckRules->size(), 2u);
    EXPECT_EQ(f->CheckRules->front().Message, u8("题名重复,是否保存"));
    EXPECT_TRUE(f->CheckRules->front().WarnOnly);
    // The grid follows the definitions' order after the type name.
    QStringList shown;
    for (int c = 0; c < f->DBGrid1->ColumnCount(); ++c)
        if (!f->DBGrid1->isColumnHidden(c))
            shown << f->DBGrid1->ColumnFieldName(c);
    EXPECT_EQ(shown.mid(0, 5), (QStringList{"ARCHIVE_TYPE_NAME", "ARCHIVE_ID", "ARCHIVE_NAME", "NUMBER_FIELD1", "DATE_FIELD1"}));
}

// A number wider than its column is marked in the list, never cut into
// another number; hovering shows it whole, and so does the editor.
TEST_F(ArchiveFormTest, ANumberTooWideForItsColumnShowsWholeOnHoverAndInTheEditor)
{
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
                 "FIELD_WIDTH, FIELD_DISPLAY_WIDTH, FIELD_ORDER, FIELD_ORDER_TYPE, FIELD_ITERATION) VALUES "
                 "('ARCHIVE_ID', '编号', 'String', 'T', 30, 20, 1, '是', 0), "
                 "('ARCHIVE_NAME', '题名', 'String', 'T', 180, 60, 2, '否', 1), "
                 "('NUMBER_FIELD1', '页数', 'Float', 'T', 0, 8, 3, '否', 1)"));
    db().exec("UPDATE VEL_ARCHIVE_MASTER_TABLE SET NUMBER_FIELD1 = -123456789012345 WHERE ARCHIVE_RECORD_ID = 'A1'");
    ArchiveIdScope = 3;
    TArchiveForm *f = open();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    ASSERT_TRUE(f->Query->Locate("ARCHIVE_RECORD_ID", "A1"));
    TVelNDBGrid *grid = f->DBGrid1;
    const QModelIndex cell = grid->model()->index(f->Query->RecNo() - 1, grid->ColumnOfField("NUMBER_FIELD1"));
    ASSERT_TRUE(cell.isValid());
    EXPECT_EQ(grid->CutCellText(cell), QStringLiteral("-123456789012345"));

    const QPoint at = grid->visualRect(cell).center();
    QHelpEvent hover(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &hover);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("-123456789012345"));
    QToolTip::hideText();

    grid->setFocus();
    QString edited;
    prompts.onDialog([&](QDialog *d) {
        auto *editor = qobject_cast<TEditArchivesForm *>(d);
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return int(QDialog::Rejected);
        d->show();
        QLineEdit *number = editor->Fields()->plainEditor("NUMBER_FIELD1");
        EXPECT_NE(number, nullptr);
        if (number)
            edited = number->text();
        QTest::keyClick(d, Qt::Key_F12);
        return d->result();
    });
    QTest::keyClick(grid, Qt::Key_F6);
    EXPECT_EQ(edited, QStringLiteral("-123456789012345"));
}

TEST_F(ArchiveFormTest, TheDateReminderPresetsTheConditionInsteadOfTheFind)
{
    form = TVelBaseForm::Create<TArchiveForm>();
    TArchiveForm::PresetCondition(form, u8("查找条件：(档案日期 - 2024年03月15日) 小于等于 30"),
                                  "((NOT(DATE_FIELD1 IS NULL)) AND (DATE_FIELD1 <= '04/14/2024'))");
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(listed(), (QStringList{"A2", "A1"}));
    EXPECT_EQ(form->Vel3DLabel1->Caption(), u8("查找条件：(档案日期 - 2024年03月15日) 小于等于 30"));
    EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(ArchiveFormTest, PrintGoesThroughTheReportDialogOfTheWindowsGroup)
{
    TArchiveForm *f = open();
    TSelectPrintTableForm *seen = nullptr;
    prompts.onDialog([&](QDialog *d) {
        seen = qobject_cast<TSelectPrintTableForm *>(d);
        EXPECT_NE(seen, nullptr);
        if (!seen)
            return int(QDialog::Rejected);
        EXPECT_EQ(d->parentWidget(), f);
        EXPECT_EQ(seen->GPRINT_INDEX, "ArchiveForm");
        EXPECT_EQ(seen->MasterDataSetLine, "M,ArchiveForm.Query");
        EXPECT_EQ(seen->PrintKind, 1);
        EXPECT_EQ(seen->PrintFilePath, DatabaseFolder);
        EXPECT_TRUE(seen->PrintTableName.isEmpty());
        EXPECT_TRUE(seen->ExcelNumbered);
        EXPECT_TRUE(seen->Button_Excel->isEnabled());
        EXPECT_EQ(seen->MasterPrintFields, f->ListPrintFields);
        EXPECT_EQ(seen->ExcelColumns->front().Name, "ARCHIVE_TYPE_NAME");
        EXPECT_EQ(seen->ExcelFooters->at(1).Caption, u8("合计"));
        return int(QDialog::Rejected);
    });
    click(f->button_print);
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(listed().size(), 3); // the list is back as it was
}

TEST_F(ArchiveFormTest, TheLendingButtonOpensTheLendingsOfTheCurrentRecord)
{
    db().exec("INSERT INTO VEL_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME) VALUES "
              "('L1', 'A1', 'x'), ('L2', 'A2', 'y'), ('L3', 'A2', 'z')");
    TArchiveForm *f = open();
    ASSERT_TRUE(f->Query->Locate("ARCHIVE_RECORD_ID", "A2"));
    TSelectArchivesLendForm *seen = nullptr;
    QStringList lendings;
    prompts.onDialog([&](QDialog *d) {
        seen = qobject_cast<TSelectArchivesLendForm *>(d);
        EXPECT_NE(seen, nullptr);
        if (!seen)
            return int(QDialog::Rejected);
        EXPECT_EQ(d->parentWidget(), f);
        EXPECT_FALSE(f->SpeedButton2->isEnabled());
        EXPECT_EQ(seen->MasterDataSet, f->Query);
        EXPECT_EQ(seen->PrintFields, f->RecordPrintFields);
        d->show();
        QApplication::processEvents();
        for (int r = 0; r < seen->Query->RecordCount(); ++r)
            lendings << seen->Query->textAt(r, seen->Query->FindField("LEND_ID"));
        d->hide();
        return int(QDialog::Rejected);
    });
    click(f->SpeedButton2);
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(lendings, (QStringList{"L2", "L3"}));
    EXPECT_TRUE(f->SpeedButton2->isEnabled());
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

// Two users: u01 browses only, u02 holds every right. The 资料 right gates
// the documents and pictures (档案电子文档, 档案图片资料), also after the
// query changed state; the details and lendings follow the list alone.
TEST_F(ArchiveFormTest, RightsHoldTheButtons)
{
    setRights(false, false);
    setRights(true, true, "u02");
    TArchiveForm *f = open();
    EXPECT_FALSE(f->button_add->isEnabled());
    EXPECT_FALSE(f->button_save->isEnabled()); // 批处理
    EXPECT_FALSE(f->button_cancel->isEnabled()); // 移动
    EXPECT_FALSE(f->button_close->isEnabled()); // 快速查找
    auto listButtons = [&f] { // by reference: the second user's form replaces the first below
        QString out;
        for (QToolButton *b : {f->SpeedButton1, f->SpeedButton2, f->SpeedButton3, f->SpeedButton4})
            out += b->isEnabled() ? QLatin1Char('+') : QLatin1Char('-');
        return out;
    };
    EXPECT_EQ(listButtons(), "++--"); // 明细, 借阅 on; 电子文档, 图片 off
    f->Query->Edit();
    f->Query->Cancel();
    EXPECT_EQ(listButtons(), "++--");
    EXPECT_FALSE(f->Button_Other->isVisibleTo(f)); // administrators only

    delete form;
    form = nullptr;
    CurrentUserID = "u02";
    CurrentUserIsAdmin = true;
    f = open();
    EXPECT_TRUE(f->button_add->isEnabled());
    EXPECT_TRUE(f->button_save->isEnabled());
    EXPECT_TRUE(f->button_close->isEnabled());
    EXPECT_EQ(listButtons(), "++++");
    EXPECT_TRUE(f->Button_Other->isVisibleTo(f));
}

TEST_F(ArchiveFormTest, DocumentAndPictureButtonsOpenTheListsOfTheCurrentRecord)
{
    TArchiveForm *f = open();
    select("001001");
    ASSERT_EQ(listed(), QStringList{"A1"});
    for (QToolButton *button : {f->SpeedButton3, f->SpeedButton4}) {
        QString seen;
        prompts.onDialog([&](QDialog *d) {
            auto *list = qobject_cast<TAttachmentListForm *>(d);
            EXPECT_NE(list, nullptr);
            if (!list)
                return int(QDialog::Rejected);
            seen = d->windowTitle();
            EXPECT_EQ(d->parentWidget(), f);
            EXPECT_EQ(list->MasterDataSet, f->Query);
            EXPECT_TRUE(list->Rights.Add);
            EXPECT_FALSE(button->isEnabled()); // off while its list is open
            d->show();
            EXPECT_EQ(list->Label240->text(), u8("档案编号: W-003  档案名称: 采购合同"));
            d->hide();
            return int(QDialog::Rejected);
        });
        click(button);
        EXPECT_EQ(seen, button == f->SpeedButton3 ? u8("档案电子文档保存浏览窗口") : u8("档案图片保存浏览窗口"));
        EXPECT_TRUE(button->isEnabled());
    }
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

// A list button pressed with Space or Enter, its list closed with F12: the
// keyboard is back on that button (off while its list ran), not on the next
// one, so the key opens the same list again.
TEST_F(ArchiveFormTest, AfterAListClosedWithF12TheKeyboardIsBackOnItsButton)
{
    KeyboardFocus::install();
    TArchiveForm *f = open();
    select("001001");
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return})
    for (QToolButton *button : {f->SpeedButton1, f->SpeedButton2, f->SpeedButton3, f->SpeedButton4}) {
        SCOPED_TRACE(button->objectName().toStdString() + (key == Qt::Key_Space ? " Space" : " Enter"));
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), button);
        bool closed = false;
        prompts.onDialog([&](QDialog *d) {
            return runModal(d, [&] {
                d->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(d));
                pressKey(Qt::Key_F12);
                closed = !d->isVisible();
            });
        });
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_TRUE(closed);
        EXPECT_TRUE(QTest::qWaitForWindowActive(f, 1000));
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), button);
        EXPECT_NE(KeyboardFocus::markOn(button), nullptr);
    }
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

TEST_F(ArchiveFormTest, QuickFindComparesValuesAsTheirTypesAndQuotesText)
{
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
                 "FIELD_WIDTH, FIELD_DISPLAY_WIDTH, FIELD_ORDER, FIELD_ORDER_TYPE) VALUES "
                 "('ARCHIVE_ID', '档案编号', 'String', 'T', 30, 20, 1, '是'), "
                 "('ARCHIVE_NAME', '档案名称', 'String', 'T', 180, 60, 2, '是'), "
                 "('DATE_FIELD1', '档案日期', 'Date', 'D', 0, 10, 5, '是'), "
                 "('NUMBER_FIELD1', '页数', 'Float', 'T', 0, 8, 3, '是')"));
    TArchiveForm *f = open();
    struct Case
    {
        const char *field;
        const char *value;
        QStringList found;
        const char *message; // shown by the quick find, if any
    };
    const Case cases[] = {
        {"档案名称", "O'Brien 公文", {"A2"}, nullptr},
        {"档案名称", "x' OR '1'='1", {}, "没有找到查找条件：档案名称 等于 x' OR '1'='1 的档案记录"},
        {"档案日期", "2024-03-01", {"A1"}, nullptr},
        {"档案日期", "2024-3-1x", {"A1"}, "错误的日期格式,正确的日期格式如2000年8月8日是:“2000-08-08”"},
        {"页数", "12.5", {"A1"}, nullptr},
        {"页数", "1 OR 1=1", {"A1"}, "错误的数值,正确的数值如:“100.5”"},
        {"没有这个字段", "1", {"A1"}, "在档案字段数据库里没有字段名称是：没有这个字段 的字段，请重新选择查找字段"},
    };
    for (const Case &c : cases) {
        prompts.clear();
        prompts.onDialog([&](QDialog *d) {
            auto *quick = qobject_cast<TSelectFindArchivesForm *>(d);
            EXPECT_NE(quick, nullptr);
            if (!quick)
                return int(QDialog::Rejected);
            EXPECT_EQ(d->parentWidget(), f);
            quick->VelComboEdit1->setText(u8(c.field));
            quick->YearEdit->setText(u8(c.value));
            QTest::keyClick(quick->YearEdit, Qt::Key_Return);
            if (quick->result() != QDialog::Accepted)
                quick->reject(); // refused: the user closes it
            return quick->result();
        });
        click(f->button_close);
        EXPECT_EQ(listed(), c.found) << c.field << " " << c.value;
        EXPECT_EQ(prompts.texts(), c.message ? QStringList{u8(c.message)} : QStringList()) << c.value;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE"), 3);
    // Under a type node the type condition is added; the caption shows the find.
    select("002");
    prompts.onDialog([&](QDialog *d) {
        auto *quick = static_cast<TSelectFindArchivesForm *>(d);
        quick->VelComboEdit1->setText(u8("档案名称"));
        quick->YearEdit->setText(u8("  采购合同 "));
        quick->Button_ok->click();
        return quick->result();
    });
    click(f->button_close);
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(f->Vel3DLabel1->Caption(), u8("查找条件：档案名称 等于 采购合同"));
    EXPECT_TRUE(sql().endsWith(u8("(ARCHIVE_NAME = '采购合同') AND  SUBSTRING(ARCHIVE_TYPE_ID  FROM 1  FOR  3) = '002'")))
        << sql().toStdString();
}

// Quick find starts in the field the user must fill first: the find field
// while none is remembered, else the value; mid-screen either way.
TEST_F(ArchiveFormTest, QuickFindStartsInTheFieldToFillFirst)
{
    TArchiveForm *f = open();
    for (const char *remembered : {"", "档案名称"}) {
        db().exec("DELETE FROM SYS_ID_TABLE WHERE NAME_ID = :N", {{"N", u8("查找字段")}});
        if (*remembered)
            db().exec("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES (:N, :V)",
                      {{"N", u8("查找字段")}, {"V", u8(remembered)}});
        QString focused;
        prompts.onDialog([&](QDialog *d) {
            d->show();
            QApplication::processEvents();
            if (QWidget *w = d->focusWidget())
                focused = w->objectName();
            const QRect screen = d->screen()->availableGeometry();
            EXPECT_LE((d->frameGeometry().center() - screen.center()).manhattanLength(), 2);
            return int(QDialog::Rejected);
        });
        click(f->button_close);
        EXPECT_EQ(focused, *remembered ? "YearEdit" : "VelComboEdit1") << remembered;
    }
}

TEST_F(ArchiveFormTest, TheReminderFieldWithoutADateFieldIsSwitchedOff)
{
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_ORDER) VALUES "
                 "('ARCHIVE_ID', '档案编号', 'String', 1)"));
    db().exec(u8("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('提醒字段', 'DATE_FIELD1')"));
    CurrentUserIsAdmin = true;
    TArchiveForm *f = open();
    prompts.onDialog([](QDialog *d) {
        auto *menu = qobject_cast<TSelectItemQueryForm *>(d);
        EXPECT_NE(menu, nullptr);
        if (!menu)
            return int(QDialog::Rejected);
        EXPECT_EQ(menu->RadioGroup->Items(), (QStringList{u8("设置档案字段"), u8("设置档案提醒字段")}));
        menu->RadioGroup->setItemIndex(1);
        menu->Button_ok->click();
        return menu->result();
    });
    click(f->Button_Other);
    EXPECT_EQ(prompts.texts(), QStringList{u8("档案字段没有日期字段,不能设置提醒字段")});
    EXPECT_EQ(db().scalar(u8("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = '提醒字段'")).toString(), u8("否"));
}

TEST_F(ArchiveFormTest, StandardFindInQuickFindOpensTheFindDialog)
{
    TArchiveForm *f = open();
    prompts.onDialog([](QDialog *d) {
        auto *quick = qobject_cast<TSelectFindArchivesForm *>(d);
        EXPECT_NE(quick, nullptr);
        if (!quick)
            return int(QDialog::Rejected);
        quick->Button_Find->click();
        return d->result();
    });
    bool findShown = false;
    prompts.onDialog([&](QDialog *d) {
        findShown = qobject_cast<TVelFindForm *>(d) != nullptr;
        return int(QDialog::Rejected);
    });
    click(f->button_close);
    EXPECT_TRUE(findShown);
}

// ---- batch and single jobs -------------------------------------------------------------

class ArchiveJobsTest : public ArchiveFormTest
{
protected:
    void SetUp() override
    {
        ArchiveFormTest::SetUp();
        // A1 owns two details, a lending, a document and a picture, and its
        // first detail a document and a picture; A2 a lending and a document.
        db().exec("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_RECORD_ID) VALUES "
                  "('A1', 'C1'), ('A1', 'C2'), ('A3', 'C3')");
        db().exec("INSERT INTO VEL_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID) VALUES ('L1', 'A1'), ('L2', 'A2')");
        db().exec(u8("INSERT INTO VEL_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, FILE_TITLE_NAME) VALUES "
                     "('F1', 'A1', '合同.doc'), ('F2', 'A2', '公文.pdf'), ('F9', 'A1', '')"));
        db().exec(u8("INSERT INTO VEL_MARCHIVE_MASTER_PICTURE_TABLE (ARCHIVE_RECORD_ID, PICTURE_RECORD_ID, PICTURE_TITLE_NAME) "
                     "VALUES ('A1', 'B1', '封面.jpg')"));
        db().exec(u8("INSERT INTO VEL_DARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, DETAIL_RECORD_ID, FILE_TITLE_NAME) VALUES "
                     "('G1', 'C1', '附件.doc'), ('G3', 'C3', '凭证.doc')"));
        db().exec(u8("INSERT INTO VEL_DARCHIVE_MASTER_PICTURE_TABLE (DETAIL_RECORD_ID, PICTURE_RECORD_ID, PICTURE_TITLE_NAME) "
                     "VALUES ('C1', 'D1', '图.jpg')"));
        QDir().mkpath(folder());
        for (const char *name : {"F1", "F2", "F9", "B1", "G1", "G3", "D1"}) {
            QFile file(folder() + '/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("body");
        }
    }
    QString folder() const { return dbFolder() + "/DataFile"; }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
    // Every row that hangs on an archive record, as table:id.
    QStringList owned()
    {
        QStringList out;
        const struct
        {
            const char *table, *id;
        } tables[] = {{"VEL_ARCHIVE_DETAIL_TABLE", "DETAIL_RECORD_ID"},  {"VEL_ARCHIVE_LEND_TABLE", "LEND_ID"},
                      {"VEL_MARCHIVE_MASTER_FILE_TABLE", "FILE_RECORD_ID"}, {"VEL_MARCHIVE_MASTER_PICTURE_TABLE", "PICTURE_RECORD_ID"},
                      {"VEL_DARCHIVE_MASTER_FILE_TABLE", "FILE_RECORD_ID"}, {"VEL_DARCHIVE_MASTER_PICTURE_TABLE", "PICTURE_RECORD_ID"}};
        for (const auto &t : tables) {
            auto st = db().prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(t.id, t.table));
            while (st->step())
                out << st->value(0).toString();
        }
        return out;
    }
    // The batch menu: backup question, then item n of "批量移动"/"批量删除".
    void batchMenu(int n)
    {
        prompts.answer(QMessageBox::Yes);
        prompts.onDialog([n](QDialog *d) {
            auto *menu = qobject_cast<TSelectItemQueryForm *>(d);
            EXPECT_NE(menu, nullptr);
            if (!menu)
                return int(QDialog::Rejected);
            EXPECT_EQ(menu->RadioGroup->Items(), (QStringList{u8("批量移动"), u8("批量删除")}));
            menu->RadioGroup->setItemIndex(n - 1);
            menu->Button_ok->click();
            return menu->result();
        });
    }
    // The type picker: chooses `id`, or closes for "".
    void pickType(const QString &id)
    {
        prompts.onDialog([this, id](QDialog *d) {
            auto *picker = qobject_cast<TSelectArchivesTypeForm *>(d);
            EXPECT_NE(picker, nullptr);
            if (!picker || id.isEmpty())
                return int(QDialog::Rejected);
            EXPECT_EQ(d->parentWidget(), form);
            SelectArchiveTypeNode(*picker->VelTreeView, id);
            picker->Button_ok->click();
            return picker->result();
        });
    }
    QString typeOf(const char *record)
    {
        return db().scalar(QStringLiteral("SELECT ARCHIVE_TYPE_ID || '|' || IFNULL(EDIT_NAME, '-') FROM "
                                          "VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = '%1'").arg(record))
            .toString();
    }
};

TEST_F(ArchiveJobsTest, BatchMoveMovesEveryListedRecord)
{
    TArchiveForm *f = open();
    select("001");
    // Declining the backup question or closing the picker changes nothing.
    prompts.answer(QMessageBox::No);
    click(f->button_save);
    batchMenu(1);
    pickType("");
    click(f->button_save);
    EXPECT_EQ(typeOf("A1"), "001001|-");

    batchMenu(1);
    pickType("002");
    click(f->button_save);
    EXPECT_EQ(typeOf("A1"), u8("002|张三"));
    EXPECT_EQ(typeOf("A2"), u8("002|张三"));
    EXPECT_EQ(typeOf("A3"), "002|-");
    // Moved out of the selected node: the list is empty now.
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_FALSE(f->BatchRunning());
}

// A record whose UPDATE the engine refuses stays where it was; the others are
// moved, in groups committed before the busy window is served, and the clerk
// is told how many stayed.
TEST_F(ArchiveJobsTest, BatchMoveLeavesARefusedRecordAndMovesTheOthers)
{
    db().exec("CREATE TRIGGER REFUSE_A2 BEFORE UPDATE ON VEL_ARCHIVE_MASTER_TABLE"
              " WHEN OLD.ARCHIVE_RECORD_ID = 'A2' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    TArchiveForm *f = open();
    select("001");
    batchMenu(1);
    pickType("002");
    click(f->button_save);
    EXPECT_EQ(typeOf("A1"), u8("002|张三"));
    EXPECT_EQ(typeOf("A2"), "001002|-");
    EXPECT_EQ(typeOf("A3"), "002|-");
    ASSERT_FALSE(prompts.texts().isEmpty());
    EXPECT_EQ(prompts.texts().back(), u8("档案记录移动过程发生错误\n1条档案记录没有移动"));
    EXPECT_EQ(db().transactionDepth(), 0);
    EXPECT_EQ(listed(), QStringList{"A2"});
}

// 移动F9 pressed on the list: once the record has moved the keyboard is on
// the list again (it was off while the record was edited).
TEST_F(ArchiveJobsTest, MoveOfTheCurrentRecord)
{
    TArchiveForm *f = open();
    select("001001");
    // Esc in the picker, after the arrows reached another type, moves nothing.
    const QStringList before = testing_support::databaseContent(db().filePath());
    bool closed = false;
    prompts.onDialog([&](QDialog *d) {
        auto *picker = qobject_cast<TSelectArchivesTypeForm *>(d);
        EXPECT_NE(picker, nullptr);
        if (!picker)
            return int(QDialog::Rejected);
        return runModal(d, [&] {
            d->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            picker->VelTreeView->setFocus();
            SelectArchiveTypeNode(*picker->VelTreeView, "002");
            pressKey(Qt::Key_Down);
            pressKey(Qt::Key_Escape);
            closed = !d->isVisible();
        });
    });
    click(f->button_cancel);
    EXPECT_TRUE(closed);
    EXPECT_EQ(testing_support::databaseContent(db().filePath()), before);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();

    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    f->DBGrid1->setFocus();
    pickType("001002");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
    EXPECT_EQ(typeOf("A1"), u8("001002|张三"));
    EXPECT_EQ(f->Query->State(), DataSetState::Browse);
    EXPECT_EQ(QApplication::focusWidget(), f->DBGrid1);
}

TEST_F(ArchiveJobsTest, BatchDeleteRemovesRecordsWithAllTheyOwnAndTheirFilesAfterCommit)
{
    // The lending of A2 cannot be deleted: A2 must stay whole, files and all.
    db().exec("CREATE TRIGGER KEEP_L2 BEFORE DELETE ON VEL_ARCHIVE_LEND_TABLE WHEN OLD.LEND_ID = 'L2' "
              "BEGIN SELECT RAISE(ABORT, 'kept'); END");
    TArchiveForm *f = open();
    select("001");
    batchMenu(2);
    prompts.answer(QMessageBox::Yes); // "是否开始删除"
    click(f->button_save);
    // The list runs by archive number: A2 (W-001) comes first and stops the
    // job at its lendings.
    EXPECT_EQ(prompts.lastText(), u8("该档案借阅记录删除过程发生错误"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE"), 3);
    EXPECT_EQ(files(), (QStringList{"B1", "D1", "F1", "F2", "F9", "G1", "G3"}));

    db().exec("DROP TRIGGER KEEP_L2");
    prompts.clear();
    batchMenu(2);
    prompts.answer(QMessageBox::Yes);
    click(f->button_save);
    EXPECT_TRUE(prompts.texts().filter(u8("删除过程发生错误")).isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE"), 1);
    // A3's detail and its document stay; A1's and A2's rows are gone.
    EXPECT_EQ(owned(), (QStringList{"C3", "G3"}));
    EXPECT_EQ(files(), (QStringList{"F9", "G3"})); // F9's row had no title
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_FALSE(f->BatchRunning());
}

TEST_F(ArchiveJobsTest, BatchDeleteKeepsTheRecordsOfItsGroupBeforeARefusedOneAndNothingOfALostGroup)
{
    TArchiveForm *f = open();
    f->BatchGroups = {CommitGroups::Limits::DefaultRecords, 0}; // groups end by their records only
    select("001");
    // The whole list is one group whose commit does not happen: SQLite
    // refuses it, or another program's read lock outlasts the wait. Every
    // record and every file stays, and the user is told what is so.
    testing_support::OtherReader reader(db().filePath());
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        // Another program starts reading as the job begins and keeps its
        // lock past the commit; or SQLite turns the commit into a rollback.
        QTimer otherProgram;
        otherProgram.setSingleShot(true);
        QObject::connect(&otherProgram, &QTimer::timeout, [&] { reader.hold(); });
        if (locked)
            otherProgram.start(0);
        else
            sqlite3_commit_hook(db().handle(), [](void *) { return 1; }, nullptr);
        prompts.clear();
        batchMenu(2);
        prompts.answer(QMessageBox::Yes);
        click(f->button_save);
        sqlite3_commit_hook(db().handle(), nullptr, nullptr);
        if (locked)
            reader.release();
        const QString told = prompts.lastText();
        EXPECT_TRUE(told.startsWith(u8("该档案记录删除过程发生错误\n"))) << told.toStdString();
        EXPECT_TRUE(told.endsWith(u8("已删除0条档案记录；最后一组的2条档案记录没有删除，恢复原样"))) << told.toStdString();
        EXPECT_EQ(db().transactionDepth(), 0);
        EXPECT_EQ(reader.value("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE"), "3");
        EXPECT_EQ(files(), (QStringList{"B1", "D1", "F1", "F2", "F9", "G1", "G3"}));
        EXPECT_EQ(listed().size(), 2);
        EXPECT_FALSE(f->BatchRunning());
    }

    // A1, second in the list, cannot lose its lending: A2 before it in the
    // same group stays deleted with its file, A1 stays whole.
    db().exec("CREATE TRIGGER KEEP_L1 BEFORE DELETE ON VEL_ARCHIVE_LEND_TABLE WHEN OLD.LEND_ID = 'L1' "
              "BEGIN SELECT RAISE(ABORT, 'kept'); END");
    prompts.clear();
    batchMenu(2);
    prompts.answer(QMessageBox::Yes);
    click(f->button_save);
    EXPECT_EQ(prompts.lastText(), u8("该档案借阅记录删除过程发生错误"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A2'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_LEND_TABLE WHERE LEND_ID = 'L1'"), 1);
    EXPECT_EQ(files(), (QStringList{"B1", "D1", "F1", "F9", "G1", "G3"}));
    EXPECT_EQ(db().transactionDepth(), 0);
    EXPECT_FALSE(f->BatchRunning());
}

TEST_F(ArchiveJobsTest, BatchDeleteEndedMidGroupTellsTheStepEndsEverythingAndLeavesTheWindowWhole)
{
    TArchiveForm *f = open();
    f->BatchGroups = {CommitGroups::Limits::DefaultRecords, 0};
    select("001");
    // A2 is deleted in the group; then SQLite ends the group's transaction
    // while A1's lending is deleted (as on a full disk).
    db().exec("CREATE TRIGGER END_L1 BEFORE DELETE ON VEL_ARCHIVE_LEND_TABLE WHEN OLD.LEND_ID = 'L1' "
              "BEGIN SELECT RAISE(ROLLBACK, 'ended'); END");
    const QStringList allRows = owned();
    batchMenu(2);
    prompts.answer(QMessageBox::Yes);
    click(f->button_save);
    db().exec("DROP TRIGGER END_L1");
    const QString told = prompts.lastText();
    EXPECT_TRUE(told.startsWith(u8("该档案借阅记录删除过程发生错误\n"))) << told.toStdString();
    EXPECT_TRUE(told.endsWith(u8("已删除0条档案记录；最后一组的1条档案记录没有删除，恢复原样"))) << told.toStdString();
    EXPECT_EQ(db().transactionDepth(), 0);
    EXPECT_FALSE(db().transactionLost());
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE"), 3);
    EXPECT_EQ(owned(), allRows);
    EXPECT_EQ(files(), (QStringList{"B1", "D1", "F1", "F2", "F9", "G1", "G3"}));
    EXPECT_FALSE(f->BatchRunning());
    EXPECT_FALSE(f->VelThread->Active());
    EXPECT_EQ(listed().size(), 2) << "the list is read again";

    // The register and the window work on: a single delete takes what A1 owns.
    ASSERT_TRUE(f->Query->Locate("ARCHIVE_RECORD_ID", "A1"));
    prompts.clear();
    prompts.answer(QMessageBox::Yes);
    click(f->button_delete);
    EXPECT_EQ(prompts.texts(), QStringList{u8("请确认是否删除 ?")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_LEND_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), 0);
}

TEST_F(ArchiveJobsTest, SingleDeleteTakesWhatTheRecordOwnsOrLeavesItWhole)
{
    // Attachments of a detail record deleted earlier: the next single delete
    // sweeps them with the record's own.
    db().exec(u8("INSERT INTO VEL_DARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, DETAIL_RECORD_ID, FILE_TITLE_NAME) "
                 "VALUES ('G7', 'CX', '旧.doc')"));
    db().exec(u8("INSERT INTO VEL_DARCHIVE_MASTER_PICTURE_TABLE (DETAIL_RECORD_ID, PICTURE_RECORD_ID, PICTURE_TITLE_NAME) "
                 "VALUES ('CY', 'D7', '旧.jpg')"));
    for (const char *name : {"G7", "D7"}) {
        QFile file(folder() + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QStringList allRows = owned();
    const QStringList allFiles = files();
    TArchiveForm *f = open();
    select("001001");
    const QString title = DetailTitle;
    const auto restoreTitle = qScopeGuard([title] { DetailTitle = title; });
    DetailTitle = u8("卷内文件");
    // Whichever step fails, its own message shows and nothing is deleted.
    const struct
    {
        const char *table;
        const char *message;
    } failures[] = {
        {"VEL_MARCHIVE_MASTER_FILE_TABLE", "该档案的电子文档记录删除过程发生错误"},
        {"VEL_MARCHIVE_MASTER_PICTURE_TABLE", "该档案的图片资料删除过程发生错误"},
        {"VEL_ARCHIVE_DETAIL_TABLE", "该档案的卷内文件删除过程发生错误"},
        {"VEL_DARCHIVE_MASTER_FILE_TABLE", "该档案的卷内文件的电子文档记录删除过程发生错误"},
        {"VEL_DARCHIVE_MASTER_PICTURE_TABLE", "该档案的卷内文件的图片资料删除过程发生错误"},
        {"VEL_ARCHIVE_LEND_TABLE", "该档案借阅记录删除过程发生错误"},
        {"VEL_ARCHIVE_MASTER_TABLE", nullptr}, // the record's own row: the query's message
    };
    for (const auto &c : failures) {
        db().exec(QStringLiteral("CREATE TRIGGER KEEP BEFORE DELETE ON %1 BEGIN SELECT RAISE(ABORT, 'kept'); END")
                      .arg(c.table));
        prompts.clear();
        prompts.answer(QMessageBox::Yes);
        click(f->button_delete);
        db().exec("DROP TRIGGER KEEP");
        if (c.message) {
            EXPECT_EQ(prompts.texts(), (QStringList{u8("请确认是否删除 ?"), u8(c.message)})) << c.table;
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), 1) << c.table;
        EXPECT_EQ(owned(), allRows) << c.table;
        EXPECT_EQ(files(), allFiles) << c.table;
        EXPECT_EQ(f->Query->FieldByName("ARCHIVE_RECORD_ID").AsString(), "A1") << c.table;
    }

    prompts.clear();
    prompts.answer(QMessageBox::Yes);
    click(f->button_delete);
    EXPECT_EQ(prompts.texts(), QStringList{u8("请确认是否删除 ?")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'"), 0);
    EXPECT_EQ(owned(), (QStringList{"C3", "L2", "F2", "G3"}));
    EXPECT_EQ(files(), (QStringList{"F2", "F9", "G3"}));
    EXPECT_TRUE(listed().isEmpty());
}

// 增加 opens the record editor over the window's own query and rules: the
// record it adds is in the list and in the table, numbered in the scope of
// the selected type, and the scope stays with the window's rules.
// A register longer than the first page: the record edited to a number that
// sorts after every record read so far is listed once, at its place.
TEST_F(ArchiveFormTest, ARecordRenumberedPastTheRowsReadIsListedOnce)
{
    inTransaction(db(), [&] {
        for (int i = 1; i <= 150; ++i)
            db().exec(u8("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, "
                         "ARCHIVE_NAME) VALUES (:R, '001001', :N, '合同')"),
                      {{"R", QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0'))},
                       {"N", QStringLiteral("W-1%1").arg(i, 3, 10, QLatin1Char('0'))}});
    });
    TArchiveForm *f = open();
    // The whole register: read in the order of the number's index.
    f->VelTreeView->setCurrentItem(f->VelTreeView->RootNode);
    ASSERT_LT(f->Query->RowsRead(), f->Query->RecordCount());
    ASSERT_EQ(f->Query->FieldByName("ARCHIVE_RECORD_ID").AsString(), "A3"); // K-002
    prompts.onDialog([&](QDialog *d) {
        auto *editor = qobject_cast<TEditArchivesForm *>(d);
        EXPECT_NE(editor, nullptr);
        auto *number = editor ? qobject_cast<QLineEdit *>(editor->VelDBEdit41()) : nullptr;
        EXPECT_NE(number, nullptr);
        if (!number)
            return int(QDialog::Rejected);
        d->show();
        QApplication::processEvents();
        EXPECT_EQ(f->Query->State(), DataSetState::Edit);
        number->setFocus();
        number->selectAll();
        QTest::keyClicks(number, "W-9999");
        QTest::keyClick(d->focusWidget(), Qt::Key_F8);
        EXPECT_EQ(f->Query->State(), DataSetState::Browse);
        QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_F12);
        return d->result();
    });
    click(f->button_edit);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.lastText().toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = 'W-9999'"), 1);
    const QStringList ids = listed();
    EXPECT_EQ(ids.size(), 153);
    EXPECT_EQ(ids.count("A3"), 1);
    EXPECT_EQ(ids.first(), "A3"); // where it was read; the list is not sorted again
    EXPECT_EQ(ids.last(), "R150");
    EXPECT_EQ(f->Query->RecordCount(), 153);
}

TEST_F(ArchiveFormTest, TheEditorAddsToTheWindowsQuery)
{
    ArchiveIdScope = 2;
    TArchiveForm *f = open();
    ASSERT_TRUE(select("001001"));
    ASSERT_EQ(listed(), QStringList{"A1"});
    prompts.onDialog([&](QDialog *d) {
        auto *editor = qobject_cast<TEditArchivesForm *>(d);
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return int(QDialog::Rejected);
        EXPECT_EQ(d->parentWidget(), f);
        d->show();
        QApplication::processEvents();
        EXPECT_EQ(f->Query->State(), DataSetState::Insert);
        EXPECT_EQ(editor->Label24->text(), u8("文书 合同"));
        QTest::keyClicks(editor->VelDBEdit41(), "W-003");
        editor->Fields()->plainEditor("ARCHIVE_NAME")->setFocus();
        typeText(editor->Fields()->plainEditor("ARCHIVE_NAME"), u8("借款合同"));
        QTest::keyClick(d->focusWidget(), Qt::Key_F8);
        EXPECT_EQ(prompts.lastText(), u8("档案编号重复")); // A1 has it, in the same type
        auto *number = qobject_cast<QLineEdit *>(editor->VelDBEdit41());
        EXPECT_NE(number, nullptr);
        if (!number)
            return int(QDialog::Rejected);
        number->setFocus();
        number->selectAll();
        QTest::keyClicks(number, "W-004");
        QTest::keyClick(d->focusWidget(), Qt::Key_F8);
        EXPECT_EQ(f->Query->State(), DataSetState::Browse);
        d->close();
        return d->result();
    });
    click(f->button_add);
    EXPECT_EQ(listed().size(), 2);
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = 'W-004' AND "
                       "ARCHIVE_TYPE_ID = '001001' AND ARCHIVE_NAME = '借款合同' AND CREATE_NAME = '张三'")),
              1);
    EXPECT_EQ((*f->CheckRules)[0].SqlSuffix, " AND ARCHIVE_TYPE_ID = '001001'");

    // A double click opens it on the current record without an edit.
    prompts.onDialog([&](QDialog *d) {
        d->show();
        EXPECT_EQ(f->Query->State(), DataSetState::Browse);
        d->close();
        return d->result();
    });
    f->DBGrid1DblClick();
    ArchiveIdScope = 0;
}

} // namespace

namespace {

// 设 置: the field designer and the reminder setting, as an administrator
// uses them from the archive window.
class ArchiveSettingsTest : public ArchiveFormTest
{
protected:
    // The chooser "操作选择": item n.
    void chooseSetting(int n)
    {
        prompts.onDialog([n](QDialog *d) {
            auto *menu = qobject_cast<TSelectItemQueryForm *>(d);
            EXPECT_NE(menu, nullptr);
            if (!menu)
                return int(QDialog::Rejected);
            EXPECT_EQ(d->windowTitle(), u8("操作选择"));
            menu->RadioGroup->setItemIndex(n - 1);
            menu->Button_ok->click();
            return menu->result();
        });
    }
    QStringList shownColumns() const
    {
        QStringList shown;
        for (int c = 0; c < form->DBGrid1->ColumnCount(); ++c)
            if (!form->DBGrid1->isColumnHidden(c))
                shown << form->DBGrid1->ColumnFieldName(c);
        return shown;
    }
};

TEST_F(ArchiveSettingsTest, AFieldDefinedInTheDesignerShowsInTheListAtOnce)
{
    CurrentUserIsAdmin = true;
    TArchiveForm *f = open();
    select("001");
    ASSERT_FALSE(shownColumns().contains("TEXT_FIELD3"));

    chooseSetting(1);
    prompts.onDialog([f](QDialog *d) {
        auto *designer = qobject_cast<TSetArchiveFieldForm *>(d);
        EXPECT_NE(designer, nullptr);
        if (!designer)
            return int(QDialog::Rejected);
        EXPECT_EQ(d->parentWidget(), f); // over the archive window
        return runModal(d, [designer] {
            QTest::mouseClick(designer->SpeedButton(9), Qt::LeftButton);
            QTest::mouseClick(designer->Button_Close, Qt::LeftButton);
        });
    });
    prompts.onDialog([](QDialog *d) {
        return runModal(d, [d] {
            auto *slot = static_cast<TSelectArchiveFieldForm *>(d);
            slot->VelEdit1->setText(u8("卷号"));
            slot->VelComboBox1->setCurrentText(u8("3字符字段"));
            slot->Button_ok->click();
        });
    });
    click(f->Button_Other);

    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_TRUE(shownColumns().contains("TEXT_FIELD3"));
    EXPECT_EQ(f->Query->FieldByName("TEXT_FIELD3").DisplayLabel(), u8("卷号"));
    EXPECT_EQ(listed(), (QStringList{"A2", "A1"}));

    // The record editor, opened on the window's definitions as the window
    // opens it, lays the new field out in slot 9.
    std::unique_ptr<TEditArchivesForm> editor(TVelBaseForm::Create<TEditArchivesForm>(f));
    editor->EditDataSet = f->Query;
    editor->FieldQuery = f->QyFieldName;
    editor->CheckRules = f->Query->CheckData();
    editor->InsertRules = f->Query->InsertData();
    editor->TypeId = "001";
    editor->show();
    EXPECT_EQ(editor->Fields()->layout().caption(9).text, u8("卷号"));
    EXPECT_EQ(editor->Fields()->plainEditor("TEXT_FIELD3")->geometry().topLeft(), QPoint(63, 50));
    EXPECT_TRUE(editor->Fields()->plainEditor("TEXT_FIELD3")->isVisibleTo(editor.get()));
    editor->hide();
}

// 设 置 pressed with the mouse, 设置档案提醒字段 chosen, the reminder dialog
// closed with Esc: the keyboard is on 设 置 again, marked, and its key works.
TEST_F(ArchiveSettingsTest, AfterADialogOpenedWithTheMouseTheKeyboardIsOnItsButton)
{
    KeyboardFocus::install();
    CurrentUserIsAdmin = true;
    TArchiveForm *f = open();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    f->DBGrid1->setFocus();
    chooseSetting(2);
    prompts.onDialog([](QDialog *d) {
        return runModal(d, [d] {
            EXPECT_NE(qobject_cast<TSetArchivesDatePromptForm *>(d), nullptr);
            d->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            pressKey(Qt::Key_Escape);
            EXPECT_FALSE(d->isVisible());
        });
    });
    QTest::mouseClick(f->Button_Other, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitForWindowActive(f, 1000));
    EXPECT_EQ(QApplication::focusWidget(), f->Button_Other);
    EXPECT_NE(KeyboardFocus::markOn(f->Button_Other), nullptr);
    // Space presses it again, as the mark promises.
    chooseSetting(1);
    prompts.onDialog([](QDialog *d) { return runModal(d, [d] { d->reject(); }); });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitForWindowActive(f, 1000));
    EXPECT_EQ(QApplication::focusWidget(), f->Button_Other);
}

TEST_F(ArchiveSettingsTest, TheReminderSettingTakesEffectAtOnce)
{
    CurrentUserIsAdmin = true;
    TArchiveForm *f = open();
    chooseSetting(2);
    prompts.onDialog([](QDialog *d) {
        return runModal(d, [d] {
            auto *r = qobject_cast<TSetArchivesDatePromptForm *>(d);
            ASSERT_NE(r, nullptr);
            r->VelDBComboBox1->setCurrentText(u8("档案日期"));
            r->VelEdit1->setText("15");
            r->Button_ok->click();
        });
    });
    click(f->Button_Other);
    EXPECT_EQ(ReminderField, "DATE_FIELD1");
    EXPECT_EQ(ReminderDays, 15);
}

} // namespace

// The editor opened (F6) on a record another program changed since the list
// read it shows the record as the file holds it, and its save (F8) keeps that
// change of another field; a field another program changes while the editor
// is open is refused on F8, its value kept, and the editor stays in its edit.
TEST_F(ArchiveFormTest, TheEditorStartsFromTheFileAndNeverSavesOverAnotherProgramsChange)
{
    TArchiveForm *f = open();
    ASSERT_TRUE(select("001001"));
    ASSERT_EQ(listed(), QStringList{"A1"});
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    const auto other = [&](const char *sql) { testing_support::otherProgramCommits(db().filePath(), u8(sql)); };
    other("UPDATE VEL_ARCHIVE_MASTER_TABLE SET NUMBER_FIELD1 = 77 WHERE ARCHIVE_RECORD_ID = 'A1'");
    for (const bool clash : {false, true}) {
        SCOPED_TRACE(clash ? "the same field changed meanwhile" : "another field changed");
        f->DBGrid1->setFocus();
        prompts.onDialog([&](QDialog *d) {
            auto *editor = qobject_cast<TEditArchivesForm *>(d);
            EXPECT_NE(editor, nullptr);
            if (!editor)
                return int(QDialog::Rejected);
            d->show();
            d->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            EXPECT_EQ(f->Query->State(), DataSetState::Edit);
            EXPECT_EQ(f->Query->FieldByName("NUMBER_FIELD1").AsString(), "77");
            if (clash)
                other("UPDATE VEL_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = '他人的合同' WHERE ARCHIVE_RECORD_ID = 'A1'");
            QLineEdit *name = editor->Fields()->plainEditor("ARCHIVE_NAME");
            name->setFocus();
            name->selectAll();
            typeText(name, clash ? u8("我的合同") : u8("改过的合同"));
            QTest::keyClick(d->focusWidget(), Qt::Key_F8);
            if (clash) {
                EXPECT_TRUE(prompts.lastText().startsWith(u8("该记录已被其它用户修改或在其它窗口被修改"))) << prompts.lastText().toStdString();
                EXPECT_EQ(f->Query->State(), DataSetState::Edit);
                QTest::keyClick(d->focusWidget(), Qt::Key_F9);
            }
            EXPECT_EQ(f->Query->State(), DataSetState::Browse);
            QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_F12);
            return d->result();
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        EXPECT_EQ(db().scalar("SELECT NUMBER_FIELD1 FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'").toInt(), 77);
        EXPECT_EQ(db().scalar("SELECT ARCHIVE_NAME FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'").toString(),
                  clash ? u8("他人的合同") : u8("改过的合同"));
    }
}
