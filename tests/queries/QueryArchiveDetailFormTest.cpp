// The archive-detail query window as its user works it: the first find and
// sort question, the statements it runs for a type, a condition and an
// order, the find button, the strip buttons and printing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "framework/FindFormDialog.h"
#include "framework/KeyTyping.h"
#include "framework/SelectItemForm.h"
#include "framework/SelectForm.h"
#include "framework/SelectItemQueryForm.h"
#include "framework/Vel3DLabel.h"
#include "framework/VelComboEdit.h"
#include "framework/VelEdit.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelRadioGroup.h"
#include "framework/VelTreeView.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/SqlQuery.h"

#include <QScopeGuard>
#include <map>
#include "queries/QueryArchiveDetailForm.h"
#include "queries/ShowArchivesForm.h"
#include "records/EditArchivesDetailForm.h"
#include "records/SelectArchivesDetailForm.h"
#include "framework/RunModal.h"
#include "framework/VelDBEdit.h"
#include "reports/PreviewForm.h"
#include "reports/ReportPageView.h"
#include "reports/SelectPrintTableForm.h"
#include "reports/VelExcel.h"
#include "queries/QueriesFixture.h"
#include "support/GridArrows.h"

using testing_support::PromptRecorder;

namespace {

const QString Head = u8("SELECT A.*,B.ARCHIVE_TYPE_ID,B.ARCHIVE_ID,B.ARCHIVE_NAME  FROM VEL_ARCHIVE_DETAIL_TABLE "
                        "A,VEL_ARCHIVE_MASTER_TABLE B WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID ");

// A condition the user enters in the find dialog: field, relation, value.
struct Condition
{
    const char *field;
    const char *relation;
    const char *value;
};

class QueryArchiveDetailFormTest : public QueriesFixture<TQueryArchiveDetailForm>
{
protected:
    void SetUp() override
    {
        QueriesFixture::SetUp();
        DetailTitle = u8("档案明细资料");
        DetailQueryTitle = DetailTitle + u8("查询管理");
        setRights(true);
        db().exec(u8("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME) "
                     "VALUES ('A1', '001002', 'WS-1', '租赁合同'), ('A2', '002', 'KJ-1', '凭证'), "
                     "('A3', '001', 'WS-2', '通知')"));
        db().exec(u8("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_RECORD_ID, DETAIL_ARCHIVE_ID, "
                     "DETAIL_ARCHIVE_NAME, DETAIL_TEXT_FIELD1, DETAIL_NUMBER_FIELD1) VALUES "
                     "('A1', 'C1', 'D-3', '正本', '秘密', 3), ('A1', 'C2', 'D-1', '副本', 'O''Neil', 2), "
                     "('A2', 'C3', 'D-2', '凭单', '秘密', 5), ('A3', 'C4', 'D-4', '附件', '公开', 1), "
                     // a detail whose archive is gone is not listed
                     "('A9', 'C5', 'D-0', '孤儿', '公开', 1)"));
    }

    void setRights(bool currency)
    {
        db().exec("DELETE FROM SYS_RIGHT_TABLE");
        db().exec(QStringLiteral("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, BROWSE_RIGHT, "
                                 "PRINT_RIGHT, CURRENCY_RIGHT) VALUES ('u01', 1, 3, '%1', '%1', '%2')")
                      .arg(u8("是"), currency ? u8("是") : u8("否")));
    }
    void defineDetails(bool sortable)
    {
        const QString yes = sortable ? u8("'是'") : QStringLiteral("NULL");
        db().exec(u8("INSERT INTO SYS_ARCHIVE_DETAIL_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, "
                     "FIELD_DISPLAY_WIDTH, FIELD_FIND_TYPE, FIELD_ORDER_TYPE, FIELD_ORDER) VALUES "
                     "('DETAIL_ARCHIVE_ID', '资料编号', 'String', 20, 'T', %1, 1), "
                     "('DETAIL_TEXT_FIELD1', '密级', 'String', 10, 'DT', NULL, 2), "
                     "('DETAIL_ARCHIVE_NAME', '资料名称', 'String', 30, 'T', %1, 3), "
                     "('DETAIL_NUMBER_FIELD1', '页数', 'Float', 8, 'T', NULL, 4)")
                      .arg(yes));
    }

    // ---- the user at the modal windows --------------------------------------------------
    // The field-set chooser: 1 detail fields, 2 archive fields, 0 closed.
    void chooseFieldSet(int answer)
    {
        prompts.onDialog([answer](QDialog *d) {
            auto *chooser = static_cast<SelectItemDialog *>(d);
            if (answer == 0) {
                if (auto *query = qobject_cast<TSelectItemQueryForm *>(chooser))
                    query->Button_Close->click();
                else
                    chooser->reject();
                return chooser->result();
            }
            chooser->RadioGroup->setItemIndex(answer - 1);
            chooser->Button_ok->click();
            return chooser->result();
        });
    }
    // The find dialog: the conditions are added one by one (joined by
    // "并且"), then OK; none given: "全部数据"; `cancel`: closed.
    void find(QList<Condition> conditions, bool cancel = false)
    {
        prompts.onDialog([this, conditions, cancel](QDialog *d) {
            auto *window = static_cast<TVelFindForm *>(d);
            seenFindFields.clear();
            for (int i = 0; i < window->ComboBox1->count(); ++i)
                seenFindFields << window->ComboBox1->itemText(i);
            seenFindLines = window->ListBox1->count();
            if (cancel) {
                d->reject();
                return d->result();
            }
            if (conditions.isEmpty()) {
                window->AllDataButton->click();
                return d->result();
            }
            bool first = true;
            for (const Condition &c : conditions) {
                window->ComboBox1->setCurrentIndex(window->ComboBox1->findText(u8(c.field)));
                window->ComboBox2->setCurrentIndex(window->ComboBox2->findText(u8(c.relation)));
                QLineEdit *box = window->TextEdit->isVisibleTo(window) ? static_cast<QLineEdit *>(window->TextEdit)
                                                                       : static_cast<QLineEdit *>(window->DateEdit);
                box->clear();
                box->insert(u8(c.value));
                if (!first)
                    window->AndButton->click();
                first = false;
                window->DownButton->click();
            }
            window->SureButton->click();
            return d->result();
        });
    }
    // The sort chooser: option n (1-based), 0 closed.
    void sortBy(int n)
    {
        prompts.onDialog([this, n](QDialog *d) {
            auto *chooser = static_cast<SelectItemDialog *>(d);
            seenSortOptions = chooser->RadioGroup->Items();
            if (n == 0) {
                chooser->reject();
                return chooser->result();
            }
            chooser->RadioGroup->setItemIndex(n - 1);
            chooser->Button_ok->click();
            return chooser->result();
        });
    }

    TQueryArchiveDetailForm *open()
    {
        form = TVelBaseForm::Create<TQueryArchiveDetailForm>();
        form->show();
        QApplication::processEvents();
        return form;
    }
    QTreeWidgetItem *node(const QString &id)
    {
        TVelTreeView *tree = form->VelTreeView;
        QTreeWidgetItem *at = tree->RootNode;
        tree->expandItem(at);
        for (int len = 3; len <= id.size(); len += 3) {
            QTreeWidgetItem *next = nullptr;
            for (int i = 0; i < at->childCount(); ++i)
                if (tree->GetNodeId(at->child(i)) == id.left(len))
                    next = at->child(i);
            if (!next)
                return nullptr;
            at = next;
            tree->expandItem(at);
        }
        return at;
    }
    // DETAIL_RECORD_ID of the listed rows, in list order.
    QStringList rows() const
    {
        QStringList out;
        if (!form->Query->Active())
            return out;
        for (form->Query->First(); !form->Query->Eof(); form->Query->Next())
            out << form->Query->FieldByName("DETAIL_RECORD_ID").AsString();
        form->Query->First();
        return out;
    }
    // A key pressed where the user's focus is.
    void press(Qt::Key key)
    {
        QWidget *target = form->focusWidget() ? form->focusWidget() : form;
        QTest::keyClick(target, key);
    }
    QString sql() const { return form->Query->SQL().text().trimmed(); }
    QString label() const { return form->Vel3DLabel1->Caption(); }

    PromptRecorder prompts;
    QStringList seenFindFields;
    QStringList seenSortOptions;
    int seenFindLines = -1;
};

TEST_F(QueryArchiveDetailFormTest, FirstShowFindsByDetailFieldsAndSortsByTheChosenField)
{
    defineDetails(true);
    chooseFieldSet(1);
    find({{"密级", "等于", "秘密"}});
    sortBy(2);
    open();

    EXPECT_EQ(form->windowTitle(), u8("档案明细资料查询窗口"));
    EXPECT_EQ(seenSortOptions, QStringList({u8("按资料编号排序"), u8("按资料名称排序")}));
    EXPECT_EQ(sql(), Head + u8(" AND (A.DETAIL_TEXT_FIELD1 =  '秘密') ORDER BY DETAIL_ARCHIVE_NAME"));
    EXPECT_EQ(rows(), QStringList({"C3", "C1"})); // 凭单, 正本 in GBK order
    EXPECT_EQ(label(), u8("查找条件： 密级 等于 秘密"));
    EXPECT_EQ(form->FindFieldSet, 1);
    // The detail fields are searchable with the audit columns; not the archive's.
    EXPECT_TRUE(seenFindFields.contains(u8("页数")));
    EXPECT_TRUE(seenFindFields.contains(u8("建档人员")));
    EXPECT_FALSE(seenFindFields.contains(u8("档案编号")));

    // Defined columns come first in slot order; the ids are not shown.
    QStringList columns;
    for (int i = 0; i < form->DBGrid1->ColumnCount(); ++i) {
        const int column = form->DBGrid1->ColumnAtIndex(i);
        if (form->DBGrid1->ColumnVisible(column))
            columns << form->DBGrid1->ColumnFieldName(column);
    }
    EXPECT_EQ(columns.mid(0, 6), QStringList({"DETAIL_ARCHIVE_ID", "DETAIL_TEXT_FIELD1", "DETAIL_ARCHIVE_NAME",
                                              "DETAIL_NUMBER_FIELD1", "ARCHIVE_ID", "ARCHIVE_NAME"}));
    for (const char *hidden : {"ARCHIVE_RECORD_ID", "DETAIL_RECORD_ID", "ARCHIVE_TYPE_ID"})
        EXPECT_FALSE(columns.contains(QLatin1String(hidden))) << hidden;
    const auto &fields = *form->FieldsData;
    auto pages = std::find_if(fields.begin(), fields.end(),
                              [](const TFieldsData &f) { return f.FieldName == "DETAIL_NUMBER_FIELD1"; });
    ASSERT_NE(pages, fields.end());
    EXPECT_EQ(pages->FooterKind, "@Sum");
    EXPECT_EQ(pages->TableAlias, "A");
}

// The list is read-only, also for a user with every right: the keys of the
// buttons the window hides (增加 to 取消) do nothing, and the list's data set
// refuses changes of its own.
TEST_F(QueryArchiveDetailFormTest, TheKeysOfTheHiddenButtonsDoNothing)
{
    db().exec(u8("UPDATE SYS_RIGHT_TABLE SET ADD_RIGHT = '是', VERIFY_RIGHT = '是'"));
    CurrentUserIsAdmin = true;
    chooseFieldSet(1);
    find({});
    open();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    form->DBGrid1->setFocus();
    const QStringList listed = rows();
    ASSERT_EQ(listed.size(), 4);
    for (const Qt::Key key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8, Qt::Key_F9}) {
        SCOPED_TRACE(key - Qt::Key_F1 + 1);
        press(key);
        EXPECT_EQ(form->Query->State(), DataSetState::Browse);
        EXPECT_EQ(QApplication::focusWidget(), form->DBGrid1);
    }
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_EQ(rows(), listed);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE").toInt(), 5);
    EXPECT_TRUE(form->Query->ReadOnly());
}

// The list hides its ids: the arrows still move the detail from the first
// key on.
TEST_F(QueryArchiveDetailFormTest, TheArrowsMoveTheDetailAsSoonAsTheListOpens)
{
    chooseFieldSet(1);
    find({});
    open();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    testing_support::expectArrowsMoveAtOnce(form->DBGrid1, *form->Query);
}

TEST_F(QueryArchiveDetailFormTest, TheTypeOfTheSelectedNodeRestrictsTheListToItsSubtree)
{
    chooseFieldSet(1);
    find({}); // 全部数据
    open();
    // No field is marked for sorting: no question, the default order.
    EXPECT_EQ(sql(), Head + " ORDER BY DETAIL_ARCHIVE_ID");
    EXPECT_EQ(rows(), QStringList({"C2", "C3", "C1", "C4"}));
    EXPECT_EQ(label(), u8("查找条件：全部数据"));

    const struct
    {
        const char *id;
        const char *condition;
        QStringList rows;
    } cases[] = {
        {"001", " AND  SUBSTRING(B.ARCHIVE_TYPE_ID  FROM 1  FOR  3) = '001'", {"C2", "C1", "C4"}},
        {"001002", " AND  SUBSTRING(B.ARCHIVE_TYPE_ID  FROM 1  FOR  6) = '001002'", {"C2", "C1"}},
        {"002", " AND  SUBSTRING(B.ARCHIVE_TYPE_ID  FROM 1  FOR  3) = '002'", {"C3"}},
    };
    for (const auto &c : cases) {
        QTreeWidgetItem *item = node(c.id);
        ASSERT_NE(item, nullptr) << c.id;
        form->VelTreeView->setCurrentItem(item);
        EXPECT_EQ(sql(), Head + c.condition + " ORDER BY DETAIL_ARCHIVE_ID") << c.id;
        EXPECT_EQ(rows(), c.rows) << c.id;
        EXPECT_EQ(form->SelectedTypeName, form->VelTreeView->GetNodeName(item));
    }
    form->VelTreeView->setCurrentItem(form->VelTreeView->RootNode);
    EXPECT_EQ(sql(), Head + " ORDER BY DETAIL_ARCHIVE_ID");
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();
}

TEST_F(QueryArchiveDetailFormTest, ArchiveFieldConditionsAndQuotedValuesGoIntoTheStatement)
{
    defineDetails(false);
    // Closing the first chooser takes the archive fields.
    chooseFieldSet(0);
    find({{"档案编号", "相似", "WS"}});
    open();
    EXPECT_EQ(form->FindFieldSet, 2);
    EXPECT_TRUE(seenFindFields.contains(u8("档案名称")));
    EXPECT_FALSE(seenFindFields.contains(u8("资料名称")));
    EXPECT_EQ(sql(), Head + " AND (B.ARCHIVE_ID Like  '%WS%') ORDER BY DETAIL_ARCHIVE_ID");
    EXPECT_EQ(rows(), QStringList({"C2", "C1", "C4"}));

    // 查找F10 on the detail fields: a value with a quote stays a value.
    chooseFieldSet(1);
    find({{"密级", "等于", "O'Neil"}, {"资料编号", "相似", "D"}});
    press(Qt::Key_F10);
    EXPECT_EQ(sql(),
              Head + " AND (A.DETAIL_TEXT_FIELD1 =  'O''Neil' and A.DETAIL_ARCHIVE_ID Like  '%D%') ORDER BY DETAIL_ARCHIVE_ID");
    EXPECT_EQ(rows(), QStringList({"C2"}));

    // The same set again keeps the conditions; cancelling changes nothing.
    chooseFieldSet(1);
    find({}, true);
    form->button_find->click();
    EXPECT_EQ(seenFindLines, 2);
    EXPECT_EQ(rows(), QStringList({"C2"}));
    EXPECT_EQ(label(), u8("查找条件： 密级 等于 O'Neil 并且 资料编号 相似 D"));
    // Switching sets clears them; a closed chooser does nothing at all.
    chooseFieldSet(2);
    find({}, true);
    form->button_find->click();
    EXPECT_EQ(seenFindLines, 0);
    chooseFieldSet(0);
    form->button_find->click();
    EXPECT_EQ(rows(), QStringList({"C2"}));
}

TEST_F(QueryArchiveDetailFormTest, AValuePickedFromTheCodeListIsQuotedIntoTheCondition)
{
    defineDetails(false);
    db().exec(u8("INSERT INTO VEL_DETAIL_TEXT_FIELD1_TABLE (DETAIL_TEXT_FIELD1) VALUES ('秘密'), ('O''Neil')"));
    QStringList offered;
    chooseFieldSet(1);
    prompts.onDialog([](QDialog *d) {
        auto *window = static_cast<TVelFindForm *>(d);
        window->ComboBox1->setCurrentIndex(window->ComboBox1->findText(u8("密级")));
        window->ComboBox2->setCurrentIndex(window->ComboBox2->findText(u8("等于")));
        window->DateEdit->setText("Ne");
        window->ValueButtonClick(); // the pick list, filtered by the typed text
        EXPECT_EQ(window->DateEdit->text(), "O'Neil");
        window->DownButton->click();
        window->SureButton->click();
        return d->result();
    });
    prompts.onDialog([&offered](QDialog *d) {
        auto *list = static_cast<TSelectForm *>(d);
        for (list->Query_Select->First(); !list->Query_Select->Eof(); list->Query_Select->Next())
            offered << list->Query_Select->Fields(0)->AsString();
        list->Query_Select->First();
        list->Button_OK->click();
        return d->result();
    });
    open();
    EXPECT_EQ(offered, QStringList({"O'Neil"}));
    EXPECT_EQ(sql(), Head + " AND (A.DETAIL_TEXT_FIELD1 =  'O''Neil') ORDER BY DETAIL_ARCHIVE_ID");
    EXPECT_EQ(rows(), QStringList({"C2"}));
}

TEST_F(QueryArchiveDetailFormTest, CancellingTheFirstFindShowsNoRowsAndAnEmptyTableIsSeeded)
{
    chooseFieldSet(1);
    find({}, true);
    open();
    EXPECT_EQ(label(), u8("查找条件：不显示资料"));
    EXPECT_EQ(sql(), Head + " AND A.DETAIL_RECORD_ID = 'DETAIL_RECORD_ID' ORDER BY DETAIL_ARCHIVE_ID");
    EXPECT_TRUE(rows().isEmpty());

    // The three default detail rows were written; their columns come first.
    auto st = db().prepare("SELECT FIELD_NAME FROM SYS_ARCHIVE_DETAIL_FIELD_TABLE ORDER BY FIELD_ORDER");
    QStringList stored;
    while (st->step())
        stored << st->value(0).toString();
    EXPECT_EQ(stored, QStringList({"DETAIL_ARCHIVE_ID", "DETAIL_ARCHIVE_NAME", "DETAIL_TEXT_NOTE"}));
    EXPECT_EQ(form->Query->FieldByName("DETAIL_TEXT_NOTE").Index(), 3);

    // The strip buttons refuse an empty list.
    prompts.clear();
    for (QPushButton *b : {form->SpeedButton1, form->SpeedButton2, form->SpeedButton3})
        QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(prompts.texts(), QStringList({u8("没有档案明细资料,不能显示档案资料"),
                                            u8("没有档案明细资料,不能有档案明细资料电子文档"),
                                            u8("没有档案明细资料,不能有档案明细资料图片资料")}));
}

TEST_F(QueryArchiveDetailFormTest, TheArchiveButtonShowsTheRowsRecordInTheViewer)
{
    chooseFieldSet(1);
    find({});
    open();
    EXPECT_TRUE(form->SpeedButton2->isEnabled());
    ASSERT_TRUE(form->Query->Locate("DETAIL_RECORD_ID", "C3"));

    QString recordId, typeId, path;
    bool currency = false;
    QWidget *parent = nullptr;
    prompts.onDialog([&](QDialog *d) {
        auto *viewer = qobject_cast<TShowArchivesForm *>(d);
        EXPECT_NE(viewer, nullptr);
        if (!viewer)
            return 0;
        recordId = viewer->ArchiveRecordId;
        typeId = viewer->ArchiveTypeId;
        currency = viewer->Rights.Currency;
        parent = viewer->parentWidget();
        viewer->show();
        QApplication::processEvents();
        path = viewer->Label24->text();
        return 0;
    });
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(recordId, "A2");
    EXPECT_EQ(typeId, "002");
    EXPECT_TRUE(currency);
    EXPECT_EQ(parent, form);
    EXPECT_EQ(path, u8("会计"));

    // Without the currency right the document and picture buttons are off.
    delete form;
    form = nullptr;
    setRights(false);
    chooseFieldSet(1);
    find({});
    open();
    EXPECT_FALSE(form->SpeedButton2->isEnabled());
    EXPECT_FALSE(form->SpeedButton3->isEnabled());
}

TEST_F(QueryArchiveDetailFormTest, PrintingHandsTheListToTheReportDialog)
{
    defineDetails(false);
    chooseFieldSet(1);
    find({});
    open();
    ASSERT_TRUE(form->button_print->isEnabled());

    TSelectPrintTableForm *seen = nullptr;
    QStringList excel, printed;
    bool suspended = false;
    prompts.onDialog([&](QDialog *d) {
        seen = qobject_cast<TSelectPrintTableForm *>(d);
        EXPECT_NE(seen, nullptr);
        if (!seen)
            return 0;
        EXPECT_EQ(seen->parentWidget(), form);
        EXPECT_EQ(seen->GPRINT_INDEX, "QueryArchiveDetail");
        EXPECT_EQ(seen->PrintKind, 1);
        EXPECT_EQ(seen->PrintKindCaption1, u8("设置档案明细资料查询报表(单表报表模版)"));
        EXPECT_EQ(seen->PrintFilePath, DatabaseFolder);
        EXPECT_TRUE(seen->PrintTableName.isEmpty());
        EXPECT_TRUE(seen->MasterDataSetLine.isEmpty());
        EXPECT_TRUE(seen->ExcelNumbered);
        EXPECT_TRUE(seen->Button_Excel->isEnabled());
        EXPECT_EQ(seen->VelExcel->DataSet, form->Query);
        EXPECT_EQ(seen->VelExcel->ReportName, u8("档案明细资料查询"));
        EXPECT_EQ(seen->CallerQuery, form->Query);
        EXPECT_EQ(seen->ExcelColumns->size(), 48u);
        for (const TExcelFieldName &c : *seen->ExcelColumns)
            if (!c.Name.isEmpty())
                excel << c.Name + "=" + c.Caption;
        for (const TPrintFields &p : *seen->MasterPrintFields)
            if (!p.FieldName.isEmpty() && p.DataSetAlias == "D" && p.IsDetail && !p.IsMaster)
                printed << p.FieldName;
        suspended = form->Query->ControlsDisabled();
        return 0;
    });
    press(Qt::Key_F11);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(excel, QStringList({u8("ARCHIVE_ID=档案编号"), u8("ARCHIVE_NAME=档案名称"), u8("DETAIL_ARCHIVE_ID=资料编号"),
                                  u8("DETAIL_TEXT_FIELD1=密级"), u8("DETAIL_ARCHIVE_NAME=资料名称"),
                                  u8("DETAIL_NUMBER_FIELD1=页数")}));
    EXPECT_EQ(printed.size(), 6);
    EXPECT_TRUE(suspended);
    EXPECT_FALSE(form->Query->ControlsDisabled());
}

TEST_F(QueryArchiveDetailFormTest, ATemplateOfTheGroupPreviewsTheListedRows)
{
    FixedReportCanvas canvas;
    ScopedScreenCanvas screen{&canvas};
    CompanyName = u8("档案室");
    DatabaseFolder = dbFolder();
    defineDetails(false);
    db().exec("INSERT INTO SYS_PRINT_NAME_TABLE (PRINT_INDEX, PRINT_NAME, PRINT_TYPE, PRINT_ID) "
              "VALUES ('QueryArchiveDetail', 'list', 'M', 'QD0001')");
    QFile body(filePath("QD0001"));
    ASSERT_TRUE(body.open(QIODevice::WriteOnly));
    body.write(runtime_test::templateBytes({{"<单位名称>"}, {"`序号", "[资料名称]", "[档案编号]"}}));
    body.close();
    chooseFieldSet(1);
    find({{"密级", "等于", "秘密"}});
    open();

    QStringList page;
    prompts.onDialog([&](QDialog *d) {
        auto *dialog = qobject_cast<TSelectPrintTableForm *>(d);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return 0;
        dialog->show();
        QApplication::processEvents();
        dialog->Button_Pre->click();
        return 0;
    });
    prompts.onDialog([&](QDialog *d) {
        if (auto *preview = qobject_cast<TPreviewForm *>(d))
            page = runtime_test::lineTexts(preview->ReportControl1()->Lines());
        return 0;
    });
    press(Qt::Key_F11);
    EXPECT_EQ(page, QStringList({u8("档案室"), u8("1|凭单|KJ-1"), u8("2|正本|WS-1")}))
        << prompts.texts().join('|').toStdString();
}

} // namespace

// The query lists what it found when it opened while another window renumbers
// and deletes details of the same register: a renumbered detail keeps its
// place with its new number, a deleted one is dropped when met, read or not,
// and the walk, the count, the grid and the 页数 footer agree with SQL over
// the details listed.
TEST_F(QueryArchiveDetailFormTest, TheListStaysAsItOpenedWhileAnotherWindowRenumbersAndDeletesDetails)
{
    defineDetails(true);
    // Read as a list of the usual size, then as a large one (the join read
    // without its order, then the details in the order).
    const auto restore = qScopeGuard([] { SqlQuery::setLargeListRows(100000); });
    for (const std::size_t large : {std::size_t(100000), std::size_t(1)}) {
        SCOPED_TRACE(large);
        SqlQuery::setLargeListRows(large);
        delete form;
        form = nullptr;
        db().exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE WHERE DETAIL_RECORD_ID LIKE 'E%'");
        inTransaction(db(), [&] {
            auto st = db().prepare("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_RECORD_ID, "
                                   "DETAIL_ARCHIVE_ID, DETAIL_NUMBER_FIELD1) VALUES ('A2', :ID, :NO, :PAGES)");
            for (int i = 1; i <= 300; ++i) {
                st->reset();
                st->bind("ID", QStringLiteral("E%1").arg(i, 3, 10, QLatin1Char('0')));
                st->bind("NO", QStringLiteral("E-%1").arg(i, 3, 10, QLatin1Char('0')));
                st->bind("PAGES", i + 0.5);
                st->step();
            }
        });
        chooseFieldSet(1);
        find({});
        sortBy(1); // 按资料编号排序
        open();
        ASSERT_EQ(form->Query->RecordCount(), 304);
        ASSERT_LT(form->Query->RowsRead(), 304);
        QStringList before;
        auto st = db().prepare("SELECT A.DETAIL_RECORD_ID FROM VEL_ARCHIVE_DETAIL_TABLE A, VEL_ARCHIVE_MASTER_TABLE B "
                               "WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID ORDER BY A.DETAIL_ARCHIVE_ID");
        while (st->step())
            before << st->value(0).toString();
        st.reset();

        // The other window: E050 (read) renumbered after every detail, E250 (not
        // read) before every detail; two details read and four not deleted.
        db().exec("UPDATE VEL_ARCHIVE_DETAIL_TABLE SET DETAIL_ARCHIVE_ID = 'Z-999' WHERE DETAIL_RECORD_ID = 'E050'");
        db().exec("UPDATE VEL_ARCHIVE_DETAIL_TABLE SET DETAIL_ARCHIVE_ID = 'A-000' WHERE DETAIL_RECORD_ID = 'E250'");
        const QStringList deleted = {"E010", "E020", "E200", "E210", "E220", "E230"};
        db().exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE WHERE DETAIL_RECORD_ID IN ('" + deleted.join("','") + "')");

        // The user drags the scroll bar to the end, then a job walks the list.
        TVelNDBGrid *grid = form->DBGrid1;
        grid->scrollToBottom();
        grid->viewport()->repaint();
        QApplication::processEvents();
        QStringList expected = before;
        for (const QString &id : deleted)
            expected.removeOne(id);
        EXPECT_EQ(rows(), expected);
        QApplication::processEvents();
        EXPECT_EQ(form->Query->RecordCount(), expected.size());
        EXPECT_EQ(grid->model()->rowCount(), expected.size());
        const Field *id = &form->Query->FieldByName("DETAIL_RECORD_ID");
        for (int row = 0; row < form->Query->RecordCount(); ++row)
            ASSERT_EQ(form->Query->textAt(row, id), expected[row]) << row; // no blank rows
        form->Query->Locate("DETAIL_RECORD_ID", "E250");
        EXPECT_EQ(form->Query->FieldByName("DETAIL_ARCHIVE_ID").AsString(), "A-000");
        const double pages = db().scalar("SELECT TOTAL(DETAIL_NUMBER_FIELD1) FROM VEL_ARCHIVE_DETAIL_TABLE WHERE "
                                         "DETAIL_RECORD_ID IN ('" + expected.join("','") + "')")
                                 .toDouble();
        EXPECT_DOUBLE_EQ(grid->FooterText(grid->ColumnOfField("DETAIL_NUMBER_FIELD1")).remove(',').toDouble(), pages);
    }
}

// ---- the list beside the detail list writing ------------------------------------------------

namespace {

// The detail query open beside the detail list (档案明细资料) over the archive
// records, which adds, edits and deletes details as its user does.
class DetailQueryBesideTheDetailList : public QueryArchiveDetailFormTest
{
protected:
    void SetUp() override
    {
        QueryArchiveDetailFormTest::SetUp();
        defineDetails(true);
        db().exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE");
    }
    void TearDown() override
    {
        delete list.data();
        delete master;
        QueryArchiveDetailFormTest::TearDown();
    }
    // `n` details of A1, numbered 0001 up, their rowids 1 up; 页数 i + 0.25.
    void addDetails(int n)
    {
        inTransaction(db(), [&] {
            auto st = db().prepare("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_RECORD_ID, "
                                   "DETAIL_ARCHIVE_ID, DETAIL_NUMBER_FIELD1) VALUES ('A1', :ID, :NO, :PAGES)");
            for (int i = 1; i <= n; ++i) {
                st->reset();
                st->bind("ID", QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')));
                st->bind("NO", QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
                st->bind("PAGES", i + 0.25);
                st->step();
            }
        });
    }
    // The query on every detail, in 资料编号 order.
    void openQuery()
    {
        chooseFieldSet(1);
        find({});
        sortBy(1);
        open();
    }
    // The detail list over the archive record `archive`, with the detail
    // `detail` current.
    TSelectArchivesDetailForm *openList(const QString &archive, const QString &detail)
    {
        if (!master) {
            master = new SqlQuery;
            master->SQL().setText("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID");
            master->Open();
        }
        EXPECT_TRUE(master->Locate("ARCHIVE_RECORD_ID", archive));
        delete list.data();
        list = TVelAppPopForm::Create<TSelectArchivesDetailForm>();
        list->MasterDataSet = master;
        TProgramRights rights;
        rights.Add = rights.Edit = rights.Delete = rights.Browse = rights.Print = rights.Currency = true;
        list->Rights = rights;
        list->show();
        QApplication::processEvents();
        if (!detail.isEmpty()) {
            EXPECT_TRUE(list->Query->Locate("DETAIL_RECORD_ID", detail));
        }
        return list.data();
    }
    // In the detail list: 删除F7 of its current detail, confirmed.
    void deleteInList()
    {
        prompts.answer(QMessageBox::Yes);
        QTest::keyClick(list->DBGrid, Qt::Key_F7);
    }
    // In the detail list: its editor, opened by `button`, sets the number
    // (a new detail) and 页数, and saves.
    void editInList(QPushButton *button, const QString &number, const QString &pages)
    {
        prompts.onDialog([number, pages](QDialog *d) {
            return runModal(d, [d, number, pages] {
                auto *editor = qobject_cast<TEditArchivesDetailForm *>(d);
                ASSERT_NE(editor, nullptr);
                for (TVelDBEdit *box : editor->findChildren<TVelDBEdit *>()) {
                    const QString text = box->DataField() == "DETAIL_ARCHIVE_ID"       ? number
                                         : box->DataField() == "DETAIL_NUMBER_FIELD1" ? pages
                                                                                        : QString();
                    if (text.isEmpty())
                        continue;
                    box->setFocus();
                    box->selectAll();
                    QTest::keyClicks(box, text);
                }
                editor->button_save->click();
                editor->button_close->click();
            });
        });
        button->click();
    }
    // Back in the query: its grid painted from the top to the bottom, as
    // the user scrolls it, and the events handled.
    void scrollQuery()
    {
        TVelNDBGrid *grid = form->DBGrid1;
        grid->scrollToTop();
        grid->viewport()->repaint();
        grid->scrollToBottom();
        grid->viewport()->repaint();
        QApplication::processEvents();
    }
    // What the query shows agrees with SQLite: every row is the statement's
    // row for its record, each listed once; the count and the 页数 footer
    // are those of the rows shown. Returns the record ids listed.
    QStringList expectRowsAsTheStatementGivesThem()
    {
        // The statement's rows by detail record id, each as "name=value" of
        // the fields the query shows (a name's first column).
        TVelQuery *q = form->Query;
        std::map<QString, QStringList> answer;
        auto st = db().prepare(q->SQL().text());
        while (st->step()) {
            QStringList cells;
            QString id;
            for (int f = 0; f < q->FieldCount(); ++f) {
                const QString name = q->Fields(f)->FieldName();
                for (int i = 0; i < st->columnCount(); ++i)
                    if (st->columnName(i) == name) {
                        cells << name + '=' + st->value(i).toString();
                        break;
                    }
            }
            for (int i = 0; i < st->columnCount(); ++i)
                if (st->columnName(i) == "DETAIL_RECORD_ID")
                    id = st->value(i).toString();
            answer[id] = cells;
        }
        const int current = q->RecNo();
        QStringList ids;
        for (q->First(); !q->Eof(); q->Next()) {
            const QString id = q->FieldByName("DETAIL_RECORD_ID").AsString();
            QStringList cells;
            for (int f = 0; f < q->FieldCount(); ++f)
                cells << q->Fields(f)->FieldName() + '=' + q->Fields(f)->Value().toString();
            EXPECT_FALSE(ids.contains(id)) << "listed twice: " << id.toStdString();
            EXPECT_EQ(answer.count(id), 1u) << "not in the statement's answer: " << id.toStdString();
            if (answer.count(id)) {
                EXPECT_EQ(cells, answer[id]) << id.toStdString();
            }
            ids << id;
        }
        q->setRecNo(current);
        EXPECT_EQ(q->RecordCount(), ids.size());
        TVelNDBGrid *grid = form->DBGrid1;
        EXPECT_EQ(grid->model()->rowCount(), ids.size());
        const double pages = db().scalar("SELECT TOTAL(DETAIL_NUMBER_FIELD1) FROM VEL_ARCHIVE_DETAIL_TABLE WHERE "
                                         "DETAIL_RECORD_ID IN ('" + ids.join("','") + "')")
                                 .toDouble();
        EXPECT_DOUBLE_EQ(grid->FooterText(grid->ColumnOfField("DETAIL_NUMBER_FIELD1")).remove(',').toDouble(), pages);
        return ids;
    }

    SqlQuery *master = nullptr;
    QPointer<TSelectArchivesDetailForm> list;
};

} // namespace

// The detail list deletes the newest detail (the largest rowid) and adds one;
// SQLite gives the new row the rowid that is free again. The query neither
// lists the new detail in the old one's place nor pairs it with the old one's
// archive record: it drops the deleted detail when it meets it.
TEST_F(DetailQueryBesideTheDetailList, ARowidHandedOutAgainNamesNoListedRecord)
{
    for (const char *archive : {"A2", "A1"}) { // the new detail of another record, then of the same
        SCOPED_TRACE(archive);
        delete form;
        form = nullptr;
        db().exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE");
        addDetails(150);
        openQuery();
        ASSERT_EQ(form->Query->RecordCount(), 150);
        openList("A1", "C0150");
        deleteInList();
        openList(archive, QString());
        editInList(list->button_add, "9001", "600");
        ASSERT_EQ(db().scalar("SELECT rowid FROM VEL_ARCHIVE_DETAIL_TABLE WHERE DETAIL_ARCHIVE_ID = '9001'").toInt(), 150);

        form->activateWindow();
        scrollQuery();
        const QStringList ids = expectRowsAsTheStatementGivesThem();
        EXPECT_EQ(ids.size(), 149);
        EXPECT_FALSE(ids.contains("C0150"));
        EXPECT_EQ(ids.last(), "C0149");
    }
}

// The detail list sets 页数 of a detail the query has not read yet: once the
// user scrolls to it, the footer adds up the rows as they show.
TEST_F(DetailQueryBesideTheDetailList, AFooterAddsUpRowsChangedBeforeTheyWereRead)
{
    addDetails(131);
    openQuery();
    ASSERT_LE(form->Query->RowsRead(), 100);
    openList("A1", "C0120");
    editInList(list->button_edit, QString(), "39");
    ASSERT_EQ(db().scalar("SELECT DETAIL_NUMBER_FIELD1 FROM VEL_ARCHIVE_DETAIL_TABLE WHERE DETAIL_RECORD_ID = 'C0120'").toDouble(), 39);

    form->activateWindow();
    scrollQuery();
    EXPECT_EQ(expectRowsAsTheStatementGivesThem().size(), 131);
}

// The detail list deletes the query's current detail: once the query meets
// it, the count and the footer leave it out, it shows nothing of it, and the
// detail that moves into its place is current; a list whose only detail went
// is empty.
TEST_F(DetailQueryBesideTheDetailList, TheCurrentRecordDeletedElsewhereLeavesTheList)
{
    const struct
    {
        int details;
        const char *current;
        const char *next; // current afterwards; "" for none
    } cases[] = {{5, "C0003", "C0004"}, {5, "C0005", "C0004"}, {1, "C0001", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.current);
        delete form;
        form = nullptr;
        db().exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE");
        addDetails(c.details);
        openQuery();
        ASSERT_TRUE(form->Query->Locate("DETAIL_RECORD_ID", c.current));
        openList("A1", c.current);
        deleteInList();

        form->activateWindow();
        scrollQuery();
        const QStringList ids = expectRowsAsTheStatementGivesThem();
        EXPECT_EQ(ids.size(), c.details - 1);
        EXPECT_EQ(form->Query->FieldByName("DETAIL_RECORD_ID").AsString(), QString::fromLatin1(c.next));
        EXPECT_EQ(form->Query->IsEmpty(), c.details == 1);
        EXPECT_EQ(form->DBGrid1->currentIndex().row(), form->Query->RecNo() - 1);
    }
}

// The detail list deletes every detail of the record (批量删除) while the
// query lists them, its current detail among them: whichever of the query's
// record buttons the user presses first, the program goes on, and the query
// shows what SQLite answers: nothing.
TEST_F(DetailQueryBesideTheDetailList, EveryListedDetailDeletedByTheDetailListLeavesAnEmptyQuery)
{
    const struct
    {
        const char *name;
        std::vector<QToolButton *TQueryArchiveDetailForm::*> buttons;
    } orders[] = {
        {"首 尾 前 后", {&TQueryArchiveDetailForm::button_First, &TQueryArchiveDetailForm::button_Last,
                         &TQueryArchiveDetailForm::button_Prior, &TQueryArchiveDetailForm::button_next}},
        {"后 前 尾 首", {&TQueryArchiveDetailForm::button_next, &TQueryArchiveDetailForm::button_Prior,
                         &TQueryArchiveDetailForm::button_Last, &TQueryArchiveDetailForm::button_First}},
    };
    for (const auto &order : orders) {
        SCOPED_TRACE(order.name);
        delete form;
        form = nullptr;
        db().exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE");
        addDetails(130);
        openQuery();
        ASSERT_EQ(form->Query->RecordCount(), 130);
        form->Query->setRecNo(120);
        form->Query->setRecNo(60);
        openList("A1", "C0001");
        prompts.answer(QMessageBox::Yes);
        list->Button_AllDelete->click();
        ASSERT_EQ(db().scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE").toInt(), 0);
        EXPECT_TRUE(prompts.lastText().startsWith(u8("数据删除完成：已删除列表中的"))) << prompts.lastText().toStdString();

        form->activateWindow();
        for (QToolButton *TQueryArchiveDetailForm::*button : order.buttons) {
            (form->*button)->click();
            EXPECT_TRUE(form->Query->IsEmpty());
            EXPECT_EQ(form->Query->RecNo(), 0);
        }
        scrollQuery();
        EXPECT_EQ(expectRowsAsTheStatementGivesThem(), QStringList());
    }
}

// Another program deletes the newest detail and adds one, which SQLite
// puts under the freed rowid: the query does not show the new detail in
// the deleted one's place, nor count it; it drops the deleted one.
TEST_F(DetailQueryBesideTheDetailList, ARowidTakenAgainByAnotherProgramNamesNoListedRecord)
{
    addDetails(150);
    openQuery();
    ASSERT_EQ(form->Query->RecordCount(), 150);
    ASSERT_LT(form->Query->RowsRead(), 150);
    {
        Database other;
        other.open(QFileInfo(db().filePath()).absolutePath());
        other.exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE WHERE rowid = (SELECT max(rowid) FROM VEL_ARCHIVE_DETAIL_TABLE)");
        other.exec("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_RECORD_ID, DETAIL_ARCHIVE_ID, "
                   "DETAIL_NUMBER_FIELD1) VALUES ('A1', 'C9001', '0000', 600)");
        other.close();
    }
    ASSERT_EQ(db().scalar("SELECT rowid FROM VEL_ARCHIVE_DETAIL_TABLE WHERE DETAIL_RECORD_ID = 'C9001'").toInt(), 150);

    scrollQuery();
    const QStringList ids = expectRowsAsTheStatementGivesThem();
    EXPECT_EQ(ids.size(), 149);
    EXPECT_FALSE(ids.contains("C9001"));
    EXPECT_FALSE(ids.contains("C0150"));
    EXPECT_EQ(ids.last(), "C0149");
}
