// The archive-type editor as its user sees it: the tree, adding types under a
// node (ids from the parent's id), renaming, deleting with its refusals, the
// order-number check, and the printed list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "definitions/ArchiveTypeForm.h"
#include "framework/KeyTyping.h"
#include "framework/SelectItemForm.h"
#include "framework/VelDBEdit.h"
#include "framework/VelRadioGroup.h"
#include "framework/VelTreeView.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/SilentAbort.h"
#include "reports/PrevForm.h"
#include "support/TestSupport.h"

using testing_support::PromptRecorder;

namespace {

using testing_support::click;
using testing_support::u8;

// Each test starts from the rows seeded in SetUp and opens at most one form through open(); the
// message boxes and dialogs it raises are caught by prompts.
class ArchiveTypeFormTest : public testing_support::SignedInTest
{
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        // A fixed session date lets the expected creation and edit dates be written as %1 and
        // matched against stored(), which keeps only the first 10 characters of each value.
        SessionDate = "2024-03-15";
        // The table is emptied first, so user u01's rights are exactly those of the one row
        // inserted next.
        db().exec("DELETE FROM SYS_RIGHT_TABLE");
        db().exec(u8("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, ADD_RIGHT, BROWSE_RIGHT, PRINT_RIGHT) "
                     "VALUES ('u01', 1, 1, '是', '是', '是')"));
        // 文书 (001) with three children, the second deleted long ago is absent
        // here: 001001, 001003; 会计 (002) used by an archive record.
        db().exec(u8("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID, NOTE) VALUES "
                     "('001', 1, '文书', 'G001', '文书档案'), ('002', 2, '会计', 'G001', NULL), "
                     "('001001', 1, '合同', '001', NULL), ('001003', 2, '公文', '001', '收发文')"));
        // This archive record points at 002, which is why deleting 002 is refused in
        // DeletingIsRefusedForTheRootParentsAndUsedTypes.
        db().exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID) VALUES ('A1', '002')");
    }
    void TearDown() override
    {
        // OpenPreview is static and the print fixture sets it to a lambda that captures this
        // fixture, so it must be cleared before the fixture is destroyed.
        TArchiveTypeForm::OpenPreview = nullptr;
        // form is still null if the test never called open(); deleting a null pointer does
        // nothing.
        delete form;
        SignedInTest::TearDown();
    }

    TArchiveTypeForm *open()
    {
        form = TVelBaseForm::Create<TArchiveTypeForm>();
        form->show();
        // Lets the events queued by show() run before the test inspects or clicks the form.
        QApplication::processEvents();
        return form;
    }
    // Expands the path to the node of `id` and selects it (the root for "").
    QTreeWidgetItem *select(const QString &id)
    {
        // Ids grow by three digits per level, so "001003" is found as "001" under the root and
        // then "001003" under that. An empty id skips the loop and selects the root.
        TVelTreeView *tree = form->VelTreeView;
        QTreeWidgetItem *node = tree->RootNode;
        // Each ancestor is expanded before its children are searched, because an unexpanded node
        // holds only a "temp" placeholder child.
        tree->expandItem(node);
        for (int len = 3; len <= id.size(); len += 3) {
            QTreeWidgetItem *next = nullptr;
            for (int i = 0; i < node->childCount(); ++i)
                if (tree->GetNodeId(node->child(i)) == id.left(len))
                    next = node->child(i);
            // Names the missing prefix, so a failure shows which level was not found.
            EXPECT_NE(next, nullptr) << id.left(len).toStdString();
            if (!next)
                return nullptr;
            node = next;
            // The target node itself is not expanded, so its children stay unloaded; the
            // placeholder and delete tests depend on this.
            if (len < id.size())
                tree->expandItem(node);
        }
        tree->setCurrentItem(node);
        return node;
    }
    // Returns the column-0 captions of the direct children, so an unexpanded node gives {"temp"}.
    QStringList captions(QTreeWidgetItem *node) const
    {
        QStringList out;
        for (int i = 0; i < node->childCount(); ++i)
            out << node->child(i)->text(0);
        return out;
    }
    void type(TVelDBEdit *edit, const QString &text)
    {
        edit->setFocus();
        // Selecting everything first makes the typed text replace the editor's contents instead of
        // being inserted into them.
        edit->selectAll();
        typeText(edit, text);
    }
    // Adds a type named `name` under the selected node and saves it.
    void addType(const QString &name)
    {
        // Relies on a node already being selected; the name goes into VelDBEdit1 before the save.
        click(form->button_add);
        type(form->VelDBEdit1, name);
        click(form->button_save);
    }
    // id|order|name|parent|creator|created|editor|edited of every type, by id.
    QStringList stored()
    {
        QStringList out;
        // Rows are ordered by id so the result list has a fixed order.
        auto st = db().prepare("SELECT ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID, CREATE_NAME, CREATE_DATE, "
                               "EDIT_NAME, EDIT_DATE FROM VEL_ARCHIVE_TYPE_TABLE ORDER BY ARCHIVE_TYPE_ID");
        while (st->step()) {
            QStringList cells;
            for (int i = 0; i < 8; ++i)
                cells << (st->isNull(i) ? QStringLiteral("-") : st->value(i).toString().left(10));
            out << cells.join('|');
        }
        return out;
    }
    bool typeExists(const QString &id)
    {
        auto st = db().prepare("SELECT 1 FROM VEL_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = :I");
        st->bind("I", id);
        // step() returns true only when the query yields a row, which means the id exists.
        return st->step();
    }

    TArchiveTypeForm *form = nullptr;
    // Records the text of each message shown and supplies the answers set by answer() and
    // onDialog().
    PromptRecorder prompts;
};

TEST_F(ArchiveTypeFormTest, AddingUnderTheRootAndUnderATypeNumbersFromTheParent)
{
    TArchiveTypeForm *f = open();
    EXPECT_EQ(f->windowTitle(), u8("档案类别录入编辑窗口"));
    // "G001" is the PRIOR_ID of the top-level types, so it serves as the root's type id.
    EXPECT_EQ(f->CurrentTypeId, "G001");
    select("");
    addType(u8("人事"));
    // A top-level type: three digits after the greatest, order after the last sibling.
    EXPECT_TRUE(stored().contains(u8("003|3|人事|G001|张三|%1|-|-").arg(SessionDate))) << stored().join('\n').toStdString();
    EXPECT_EQ(captions(f->VelTreeView->RootNode), (QStringList{u8("文书"), u8("会计"), u8("人事")}));
    // Saving unlocks the tree panel again; it is disabled while a row is being added or edited.
    EXPECT_TRUE(f->Panel4->isEnabled());

    // Under 文书: the suffix follows the greatest one (003), not the count.
    QTreeWidgetItem *wenshu = select("001");
    addType(u8("档案"));
    EXPECT_TRUE(stored().contains(u8("001004|3|档案|001|张三|%1|-|-").arg(SessionDate))) << stored().join('\n').toStdString();
    // The node was never expanded: the new type shows when it is.
    EXPECT_EQ(captions(wenshu), QStringList{"temp"});
    form->VelTreeView->expandItem(wenshu);
    EXPECT_EQ(captions(wenshu), (QStringList{u8("合同"), u8("公文"), u8("档案")}));
    // Under an expanded node it is added at once.
    addType(u8("照片"));
    EXPECT_EQ(captions(wenshu), (QStringList{u8("合同"), u8("公文"), u8("档案"), u8("照片")}));

    // The first child of a leaf gets its id followed by 001.
    select("001001");
    addType(u8("采购"));
    // 001001 has no children, so its first child gets 001001 followed by 001.
    EXPECT_TRUE(typeExists("001001001"));
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

// After 增加F5 the keyboard is in the first field, its filled-in number
// selected: a clerk types on without touching the mouse.
TEST_F(ArchiveTypeFormTest, AddingPutsTheKeyboardInTheFirstField)
{
    TArchiveTypeForm *f = open();
    f->activateWindow();
    // QApplication::focusWidget and the key clicks below only reflect keyboard focus once the
    // window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    select("");
    QTest::keyClick(f->VelTreeView, Qt::Key_F5);
    ASSERT_EQ(f->Query->State(), DataSetState::Insert);
    ASSERT_EQ(QApplication::focusWidget(), f->VelDBEdit3);
    // The whole prefilled order number is selected, so the "7" typed next replaces it instead of
    // being appended; that is why the stored order is 7 rather than 3.
    EXPECT_EQ(f->VelDBEdit3->selectedText(), f->VelDBEdit3->text());
    QTest::keyClicks(f->VelDBEdit3, "7");
    QTest::keyClick(f->VelDBEdit3, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f->VelDBEdit1);
    typeText(f->VelDBEdit1, u8("人事"));
    // F8 saves, as shown by the state returning to Browse.
    QTest::keyClick(f->VelDBEdit1, Qt::Key_F8);
    EXPECT_EQ(f->Query->State(), DataSetState::Browse);
    EXPECT_TRUE(stored().contains(u8("003|7|人事|G001|张三|%1|-|-").arg(SessionDate))) << stored().join('\n').toStdString();
}

// After 编辑F6 too the keyboard is in the first field, so that what the
// clerk types goes into the type being edited.
TEST_F(ArchiveTypeFormTest, EditingPutsTheKeyboardInTheFirstField)
{
    TArchiveTypeForm *f = open();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    select("001001");
    // The F6 key click goes to the tree, so the tree needs focus for the shortcut to be handled.
    f->VelTreeView->setFocus();
    QTest::keyClick(f->VelTreeView, Qt::Key_F6);
    ASSERT_EQ(f->Query->State(), DataSetState::Edit);
    ASSERT_EQ(QApplication::focusWidget(), f->VelDBEdit3);
    QTest::keyClick(f->VelDBEdit3, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f->VelDBEdit1);
    f->VelDBEdit1->selectAll();
    typeText(f->VelDBEdit1, u8("协议"));
    QTest::keyClick(f->VelDBEdit1, Qt::Key_F8);
    EXPECT_EQ(f->Query->State(), DataSetState::Browse);
    EXPECT_EQ(db().scalar("SELECT ARCHIVE_TYPE_NAME FROM VEL_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = '001001'").toString(),
              u8("协议"));
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

// 修改人员, 修改日期, 建档人员 and 建档日期 stay read-only while adding and
// editing: what is typed there never reaches the row.
TEST_F(ArchiveTypeFormTest, TheAuditEditorsAreReadOnlyInEveryState)
{
    TArchiveTypeForm *f = open();
    auto audit = [f] {
        QList<TVelDBEdit *> out;
        for (const char *name : {"VelDBEdit4", "VelDBEdit5", "VelDBEdit6", "VelDBEdit7"})
            out << f->findChild<TVelDBEdit *>(QLatin1String(name));
        return out;
    };
    auto expectReadOnly = [&](const char *state) {
        for (TVelDBEdit *e : audit()) {
            // An ASSERT inside the lambda returns only from the lambda, so the test still goes on
            // to the next state.
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(e->isReadOnly()) << state << ' ' << e->objectName().toStdString();
        }
    };
    select("");
    expectReadOnly("browsing");
    click(f->button_add);
    ASSERT_EQ(f->Query->State(), DataSetState::Insert);
    expectReadOnly("adding");
    type(f->VelDBEdit1, u8("人事"));
    for (TVelDBEdit *e : audit()) {
        e->setFocus();
        // Typing "XX" into each audit editor; the query below shows that none of it reached the
        // row.
        QTest::keyClicks(e, "XX");
    }
    click(f->button_save);
    ASSERT_EQ(f->Query->State(), DataSetState::Browse);
    // The edit stamps are still NULL and the creator is the signed-in user, not the typed text.
    EXPECT_EQ(db().scalar(u8("SELECT IFNULL(EDIT_NAME, '-') || '|' || IFNULL(EDIT_DATE, '-') || '|' || CREATE_NAME"
                             " FROM VEL_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_NAME = '人事'"))
                  .toString(),
              u8("-|-|张三"));
    // The new top-level type was given id 003, after 001 and 002.
    select("003");
    click(f->button_edit);
    ASSERT_EQ(f->Query->State(), DataSetState::Edit);
    expectReadOnly("editing");
    click(f->button_cancel);
    expectReadOnly("browsing again");
}

TEST_F(ArchiveTypeFormTest, TheTreeIsLockedWhileEditingAndCancelLeavesNothing)
{
    TArchiveTypeForm *f = open();
    select("002");
    click(f->button_add);
    // Adding locks the tree panel until a save or cancel.
    EXPECT_FALSE(f->Panel4->isEnabled());
    click(f->button_cancel);
    EXPECT_TRUE(f->Panel4->isEnabled());
    EXPECT_FALSE(typeExists("002001"));
    // Only the four seeded rows are left after the cancel.
    EXPECT_EQ(stored().size(), 4);
}

TEST_F(ArchiveTypeFormTest, AddingIsRefusedBelowTheFifthLevelAndWhenTheIdsRunOut)
{
    // Builds a chain down to the fifth level under 001001 and fills 002's greatest three-digit
    // suffix with 999.
    db().exec(u8("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID) VALUES "
                 "('001001001', 1, '三级', '001001'), ('001001001001', 1, '四级', '001001001'), "
                 "('001001001001001', 1, '五级', '001001001001'), ('002999', 1, '满', '002')"));
    TArchiveTypeForm *f = open();
    QTreeWidgetItem *level5 = select("001001001001001");
    ASSERT_NE(level5, nullptr);
    // A fourth-level node lists its children without expand buttons.
    EXPECT_EQ(level5->childCount(), 0);
    click(f->button_add);
    EXPECT_EQ(prompts.lastText(), u8("挡案类别只能有5级"));
    // The panel stays enabled, so the refused add never entered insert mode.
    EXPECT_TRUE(f->Panel4->isEnabled());

    // Under 002 the greatest suffix is 999: a new id would wrap to a used one.
    prompts.clear();
    select("002");
    click(f->button_add);
    ASSERT_FALSE(prompts.texts().isEmpty());
    EXPECT_EQ(prompts.texts().first(), u8("记录编号字段的编号已达到最大值，不能再增加新的编号"));
    EXPECT_TRUE(f->Panel4->isEnabled());
    EXPECT_FALSE(typeExists("002000"));
    // Eight rows: the four seeded ones plus the four inserted by this test.
    EXPECT_EQ(stored().size(), 8);
}

TEST_F(ArchiveTypeFormTest, RenamingFollowsInTheTreeAndStampsTheEditor)
{
    TArchiveTypeForm *f = open();
    QTreeWidgetItem *node = select("001003");
    // Selecting a node loads its row into the editors, including its NOTE.
    EXPECT_EQ(f->VelDBEdit1->text(), u8("公文"));
    EXPECT_EQ(f->VelDBEdit2->text(), u8("收发文"));
    click(f->button_edit);
    type(f->VelDBEdit1, u8("来文"));
    click(f->button_save);
    // The edit stamps are filled in while the creator stays NULL, as it was in the seeded row.
    EXPECT_TRUE(stored().contains(u8("001003|2|来文|001|-|-|张三|%1").arg(SessionDate))) << stored().join('\n').toStdString();
    // Both the visible caption and the name the tree keeps for the node follow the rename.
    EXPECT_EQ(node->text(0), u8("来文"));
    EXPECT_EQ(f->VelTreeView->GetNodeName(node), u8("来文"));

    // The root is not a row: editing it does nothing.
    select("");
    click(f->button_edit);
    EXPECT_TRUE(f->Panel4->isEnabled());
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

TEST_F(ArchiveTypeFormTest, ARepeatedOrderNumberAmongSiblingsIsRefused)
{
    TArchiveTypeForm *f = open();
    select("001003");
    click(f->button_edit);
    type(f->VelDBEdit3, "1"); // 合同 already has 1 under 001
    click(f->button_save);
    EXPECT_EQ(prompts.lastText(), u8("序号重复"));
    EXPECT_FALSE(f->Panel4->isEnabled()); // still in edit
    click(f->button_cancel);
    // After the cancel, the stored row still has its original order 2 and no edit stamps.
    EXPECT_TRUE(stored().contains(u8("001003|2|公文|001|-|-|-|-")));

    // The same number under another parent is accepted.
    prompts.clear();
    // 002 (parent G001) and then 001001 (parent 001) are both given order 7; the check compares
    // only siblings with the same parent, so both saves succeed.
    select("002");
    click(f->button_edit);
    type(f->VelDBEdit3, "7");
    click(f->button_save);
    select("001001");
    click(f->button_edit);
    type(f->VelDBEdit3, "7");
    click(f->button_save);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
    EXPECT_TRUE(stored().contains(u8("001001|7|合同|001|-|-|张三|%1").arg(SessionDate)));
}

TEST_F(ArchiveTypeFormTest, DeletingIsRefusedForTheRootParentsAndUsedTypes)
{
    TArchiveTypeForm *f = open();
    struct Case
    {
        const char *id;
        const char *message;
    };
    const Case cases[] = {
        {"", "根节点不能删除"},
        {"001", "请先删除该挡案类别的下级档案类别"}, // children not loaded yet
        {"002", "档案数据库中有对该档案类别的档案记录，该档案类别不能删除"},
    };
    // Each refusal must show exactly one message and leave the same node selected.
    for (const Case &c : cases) {
        prompts.clear();
        QTreeWidgetItem *node = select(c.id);
        click(f->button_delete);
        EXPECT_EQ(prompts.texts(), QStringList{u8(c.message)}) << c.id;
        EXPECT_EQ(f->VelTreeView->currentItem(), node);
    }
    EXPECT_EQ(stored().size(), 4);

    // Children loaded in the tree refuse as well.
    prompts.clear();
    // Selecting 001001 expands 001, so 001's children are loaded when it is selected again.
    select("001001");
    select("001");
    click(f->button_delete);
    EXPECT_EQ(prompts.lastText(), u8("请先删除该挡案类别的下级档案类别"));
    EXPECT_EQ(stored().size(), 4);
}

TEST_F(ArchiveTypeFormTest, DeletingAChildAddedElsewhereSinceTheNodeWasLoadedIsRefused)
{
    TArchiveTypeForm *f = open();
    // The child is inserted straight into the table after selection, so the tree has not loaded
    // it.
    select("001001");
    db().exec(u8("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID) VALUES "
                 "('001001001', 1, '新增', '001001')"));
    click(f->button_delete);
    EXPECT_EQ(prompts.lastText(), u8("请先删除该挡案类别的下级档案类别"));
    EXPECT_TRUE(typeExists("001001"));
}

TEST_F(ArchiveTypeFormTest, DeletingAnUnusedLeafRemovesRowAndNodeAndIdsAreNotReused)
{
    TArchiveTypeForm *f = open();
    QTreeWidgetItem *wenshu = select("001");
    // Selecting 001003 expands 001, so wenshu now holds its two real children.
    select("001003");
    // Declining the confirmation keeps everything.
    prompts.answer(QMessageBox::No);
    click(f->button_delete);
    EXPECT_EQ(prompts.lastText(), u8("请确认是否删除 ?"));
    EXPECT_TRUE(typeExists("001003"));
    EXPECT_EQ(wenshu->childCount(), 2);

    prompts.answer(QMessageBox::Yes);
    click(f->button_delete);
    EXPECT_FALSE(typeExists("001003"));
    // Only the row and the node of 001003 are removed; 001001 stays under 001.
    EXPECT_EQ(captions(wenshu), QStringList{u8("合同")});

    // With 001001 left, the next child is 001002; a freed id below a larger
    // sibling stays unused.
    select("001");
    addType(u8("新类"));
    EXPECT_TRUE(typeExists("001002"));
}

TEST_F(ArchiveTypeFormTest, ValuesWithQuotesStayValues)
{
    open();
    select("");
    // The quote is stored as part of the name, and the new type gets id 003 with order 3.
    addType(u8("O'Brien"));
    EXPECT_TRUE(stored().contains(u8("003|3|O'Brien|G001|张三|%1|-|-").arg(SessionDate))) << stored().join('\n').toStdString();
    QTreeWidgetItem *node = select("003");
    ASSERT_NE(node, nullptr);
    addType(u8("子'类"));
    // The first child of 003 gets 003001, and its caption keeps the quote.
    EXPECT_TRUE(typeExists("003001"));
    EXPECT_EQ(captions(node), QStringList{u8("子'类")});
}

TEST_F(ArchiveTypeFormTest, WithoutASelectedNodeAddEditAndDeleteAskForOne)
{
    TArchiveTypeForm *f = open();
    select("001");
    // Clearing the current item leaves no node and resets the type id to the root's.
    f->VelTreeView->setCurrentItem(nullptr);
    EXPECT_EQ(f->CurrentNode, nullptr);
    EXPECT_EQ(f->CurrentTypeId, "G001");
    for (QToolButton *b : {f->button_add, f->button_edit, f->button_delete}) {
        prompts.clear();
        click(b);
        EXPECT_EQ(prompts.texts(), QStringList{u8("必须选择一个节点")}) << b->objectName().toStdString();
    }
    // None of the three refused actions locked the tree or changed the table.
    EXPECT_TRUE(f->Panel4->isEnabled());
    EXPECT_EQ(stored().size(), 4);
}

TEST_F(ArchiveTypeFormTest, NumberPaddingFollowsTheSiblingCount)
{
    struct Case
    {
        int digits, number;
        const char *padding;
    };
    // The table pins the padding: with 2 or 3 digits the number is padded to that many characters,
    // e.g. (3, 9) gives two spaces and (3, 100) none; with 1 or 4 digits none is added.
    const Case cases[] = {{1, 5, ""}, {2, 9, " "}, {2, 10, ""}, {3, 9, "  "}, {3, 99, " "}, {3, 100, ""}, {4, 5, ""}};
    for (const Case &c : cases)
        EXPECT_EQ(TArchiveTypeForm::NumberPadding(c.digits, c.number), QLatin1String(c.padding))
            << c.digits << ' ' << c.number;
}

class ArchiveTypePrintTest : public ArchiveTypeFormTest
{
protected:
    // Prints with the chooser's item `choice` (0: closed) and returns the rows.
    QStringList print(int choice)
    {
        rows.clear();
        previews = 0;
        // Replaces the real preview: it counts calls, keeps the numbered flag, and collects
        // NODE_NAME|NOTE from every QyPrint row.
        TArchiveTypeForm::OpenPreview = [this](TArchiveTypeForm &f, bool numbered) {
            ++previews;
            this->numbered = numbered;
            for (f.QyPrint->First(); !f.QyPrint->Eof(); f.QyPrint->Next())
                rows << f.QyPrint->FieldByName("NODE_NAME").AsString() + '|' + f.QyPrint->FieldByName("NOTE").AsString();
        };
        // Choice 0 closes the chooser. Any other value selects radio item choice-1, sets Choice
        // and accepts; a dialog that is not a SelectItemDialog is closed.
        prompts.onDialog([this, choice](QDialog *d) {
            chooser = d->windowTitle();
            auto *items = dynamic_cast<SelectItemDialog *>(d);
            if (choice == 0 || !items)
                return int(QDialog::Rejected);
            items->RadioGroup->setItemIndex(choice - 1);
            items->Choice = choice;
            return int(QDialog::Accepted);
        });
        click(form->button_print);
        return rows;
    }
    QStringList rows;
    int previews = 0;
    bool numbered = false;
    QString chooser;
};

TEST_F(ArchiveTypePrintTest, FromTheRootTheWholeTreeFromATypeItsSubtree)
{
    open();
    select("");
    // Choice 2 sets numbered and indents children by two spaces without item numbers; the root
    // itself is not a row, so the list starts at the top-level types.
    EXPECT_EQ(print(2), (QStringList{u8("文书|文书档案"), u8("  合同|"), u8("  公文|收发文"), u8("会计|")}));
    EXPECT_TRUE(numbered);
    EXPECT_EQ(chooser, u8("打印选择窗口"));
    select("001");
    // Choice 1 puts "1." and "2." before the children's names and leaves numbered false; a type's
    // list starts with the type itself.
    EXPECT_EQ(print(1), (QStringList{u8("文书|文书档案"), u8("  1.合同|"), u8("  2.公文|收发文")}));
    EXPECT_FALSE(numbered);
    // Closing the chooser prints nothing.
    print(0);
    EXPECT_EQ(previews, 0);
}

TEST_F(ArchiveTypePrintTest, TwelveSiblingsArePaddedToTwoDigits)
{
    // Adds 002001 to 002012, with ids padded to three digits with zeros and orders and names 1 to
    // 12.
    for (int i = 1; i <= 12; ++i)
        db().exec(QStringLiteral("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, "
                                 "PRIOR_ID) VALUES ('002%1', %2, 'T%2', '002')")
                      .arg(i, 3, 10, QLatin1Char('0'))
                      .arg(i));
    open();
    select("002");
    const QStringList list = print(1);
    // Thirteen rows: 002 itself followed by its twelve children.
    ASSERT_EQ(list.size(), 13);
    // With twelve siblings the numbers are padded to two digits, so 1 to 9 get a space after the
    // dot and 10 to 12 none.
    EXPECT_EQ(list.at(1), "  1. T1|");
    EXPECT_EQ(list.at(9), "  9. T9|");
    EXPECT_EQ(list.at(10), "  10.T10|");
    EXPECT_EQ(list.at(12), "  12.T12|");
}

} // namespace

namespace {

// The real preview: the list goes to a preview window with its Excel columns.
TEST_F(ArchiveTypePrintTest, TheListOpensInThePreviewWindow)
{
    // OpenPreview is left unset here, so printing opens the real preview window.
    open();
    select("");
    prompts.onDialog([](QDialog *d) {
        auto *items = dynamic_cast<SelectItemDialog *>(d);
        EXPECT_NE(items, nullptr);
        if (!items)
            return int(QDialog::Rejected);
        // Item index 1 with Choice 2 is the same selection as print(2).
        items->RadioGroup->setItemIndex(1);
        items->Choice = 2;
        return int(QDialog::Accepted);
    });
    click(form->button_print);
    ASSERT_FALSE(PrevForm.isNull());
    EXPECT_TRUE(PrevForm->Button_Excel->isVisibleTo(PrevForm));
    EXPECT_TRUE(PrevForm->ExcelNumbered);
    ASSERT_EQ(PrevForm->ExcelColumns->size(), 2u);
    EXPECT_EQ(PrevForm->ExcelColumns->at(0).Name, "NODE_NAME");
    // Four rows: 文书, its two children, and 会计.
    EXPECT_EQ(form->QyPrint->RecordCount(), 4);
    // The rows stay in the cache: the table itself never holds one.
    auto st = Database::instance().prepare("SELECT COUNT(*) FROM VEL_ARCHIVE_NODE_NAME_TABLE");
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->value(0).toInt(), 0);
    // Deleting the preview window keeps it from outliving this test.
    delete PrevForm.data();
}

} // namespace
