/*
 * Tests the archive-type tree view and the picker dialog built around it, against a type table in
 * a database that each test opens in its own temporary folder. Rows are added with PRIOR_ID
 * pointing at the parent's id; the picker's tree then loads the root and its first level, and
 * loads deeper levels only when a node is expanded. Each loaded node carries a record in a list
 * that starts at DataHead and is linked both ways through Next and Prior, which the helpers count
 * and the tests check after adds and deletes. Later tests drive a bare tree through its level
 * statements, its restriction statements and its change callback.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "core/VelCommonFunUnit.h"
#include "framework/ArchivePickers.h"
#include "framework/KeyboardFocus.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/VelTreeView.h"
#include "platform/DataEngine.h"
#include "support/TestSupport.h"

namespace {

using testing_support::u8;

// Database::instance() is one shared object, so every test opens it before building any form and
// closes it afterwards; forms built in a test body therefore always read this test's rows.
class TypeTreeTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since the database is opened inside its folder.
        TempFolderTest::SetUp();
        Database::instance().open(dbFolder());
    }
    void TearDown() override
    {
        // Closed before the base fixture tears down, so nothing is left open in the folder and the
        // next test starts from an empty table.
        Database::instance().close();
        TempFolderTest::TearDown();
    }
    Database &db() { return Database::instance(); }
    // PRIOR_ID names the parent row; siblings are expected to show in ORDER_ID order, so order
    // defaults to 1 for single children.
    void addType(const QString &id, const QString &name, const QString &prior, int order = 1)
    {
        db().exec("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID) "
                  "VALUES (:I, :O, :N, :P)",
                  {{"I", id}, {"O", order}, {"N", name}, {"P", prior}});
    }
    // 001 文书 (with 001001 合同 and 001002 报告), 002 科技 (leaf).
    void addSmallTree()
    {
        // Inserted in the reverse of the expected display order, so the assertions show that the
        // order comes from ORDER_ID, not from insertion.
        addType("002", u8("科技"), "G001", 2);
        addType("001", u8("文书"), "G001", 1);
        addType("001002", u8("报告"), "001", 2);
        addType("001001", u8("合同"), "001", 1);
    }
    // Only direct children are listed; an unloaded parent shows its placeholder as the single
    // caption "temp".
    static QStringList captions(QTreeWidgetItem *node)
    {
        QStringList out;
        for (int i = 0; i < node->childCount(); ++i)
            out << node->child(i)->text(0);
        return out;
    }
    // Follows Next from DataHead until null, so a tree with no records counts 0.
    static int records(const TVelTreeView &tree)
    {
        int n = 0;
        for (const TTreeData *r = tree.DataHead; r; r = r->Next)
            ++n;
        return n;
    }
};

TEST_F(TypeTreeTest, PickerLoadsTheFirstLevelAndLaterLevelsOnExpansion)
{
    addSmallTree();
    TSelectArchivesTypeForm form;
    TVelTreeView *tree = form.VelTreeView;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->RootNode;
    EXPECT_EQ(root->text(0), u8("档案类别"));
    EXPECT_EQ(tree->GetNodeId(root), "G001");
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(tree->ImageIndex(root), TVelTreeView::ImageExpanded);
    EXPECT_EQ(tree->currentItem(), root);
    EXPECT_EQ(form.TypeId, "G001");
    EXPECT_EQ(form.TypeName, u8("档案类别"));

    // Ordered by ORDER_ID; 文书 has a placeholder, 科技 none.
    EXPECT_EQ(captions(root), (QStringList{u8("文书"), u8("科技")}));
    QTreeWidgetItem *docs = root->child(0);
    QTreeWidgetItem *tech = root->child(1);
    // A parent that has rows but was never expanded holds one "temp" child so the view draws an
    // expander; 科技 has no rows under it and holds nothing.
    EXPECT_EQ(captions(docs), QStringList{"temp"});
    EXPECT_EQ(tree->ImageIndex(docs), TVelTreeView::ImageCollapsed);
    EXPECT_EQ(tech->childCount(), 0);
    EXPECT_EQ(tree->ImageIndex(tech), TVelTreeView::ImageLeaf);

    tree->expandItem(docs);
    EXPECT_EQ(captions(docs), (QStringList{u8("合同"), u8("报告")}));
    EXPECT_EQ(tree->GetNodeId(docs->child(1)), "001002");
    EXPECT_EQ(tree->GetNodeName(docs->child(1)), u8("报告"));
    EXPECT_EQ(tree->ImageIndex(docs), TVelTreeView::ImageExpanded);
    // Five records: the root, 文书, 科技, 合同 and 报告, one for each loaded node; the placeholder has
    // none.
    EXPECT_EQ(records(*tree), 5);

    // Selecting a node tells the picker its id and name.
    tree->setCurrentItem(docs->child(0));
    EXPECT_EQ(form.TypeId, "001001");
    EXPECT_EQ(form.TypeName, u8("合同"));
    tree->collapseItem(docs);
    EXPECT_EQ(tree->ImageIndex(docs), TVelTreeView::ImageCollapsed);
}

TEST_F(TypeTreeTest, EmptyTableLeavesTheRootWithoutChildren)
{
    TSelectArchivesTypeForm form;
    QTreeWidgetItem *root = form.VelTreeView->RootNode;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->childCount(), 0);
}

// After the table is renamed every statement on it fails, so expansions that pass prove that nodes
// already loaded, the root included, are not read again.
TEST_F(TypeTreeTest, SecondExpansionRunsNoStatement)
{
    addSmallTree();
    TSelectArchivesTypeForm form;
    TVelTreeView *tree = form.VelTreeView;
    QTreeWidgetItem *docs = tree->RootNode->child(0);
    tree->expandItem(docs);
    tree->collapseItem(docs);
    tree->collapseItem(tree->RootNode);
    // Any statement on the type table would fail from now on.
    db().exec("ALTER TABLE VEL_ARCHIVE_TYPE_TABLE RENAME TO GONE");
    EXPECT_NO_THROW(tree->expandItem(tree->RootNode));
    EXPECT_NO_THROW(tree->expandItem(docs));
    EXPECT_EQ(captions(docs), (QStringList{u8("合同"), u8("报告")}));
}

// The program's own expansion hands the error to its caller; the user's
// (through the view) is told it. Neither unwinds through Qt's view.
TEST_F(TypeTreeTest, ExpansionErrorsReachTheCallerOrAreTold)
{
    // 图纸 gives 科技 an unloaded child, so expanding 科技 must run a statement and meet the renamed
    // table.
    addSmallTree();
    addType("002001", u8("图纸"), "002");
    TSelectArchivesTypeForm form;
    TVelTreeView *tree = form.VelTreeView;
    QTreeWidgetItem *docs = tree->RootNode->child(0);
    QTreeWidgetItem *tech = tree->RootNode->child(1);
    ASSERT_TRUE(docs && tech);
    db().exec("ALTER TABLE VEL_ARCHIVE_TYPE_TABLE RENAME TO GONE");
    testing_support::PromptRecorder prompts;
    // A direct ExpandNode call throws to its caller and prompts nothing; the same failure through
    // expandItem below is shown to the user instead.
    EXPECT_THROW(tree->ExpandNode(docs), EngineError);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();
    tree->expandItem(tech);
    EXPECT_TRUE(prompts.texts().contains(u8("数据库操作错误"))) << prompts.texts().join('|').toStdString();
}

// Six nested rows exist, but the fifth level is shown as a leaf with no placeholder even though a
// sixth row lies under it.
TEST_F(TypeTreeTest, FifthLevelNodesNeverShowAsExpandable)
{
    QString id, prior = "G001";
    // Each id extends its parent's by "001": level 3 gets "001001001" with prior "001001".
    for (int level = 1; level <= 6; ++level) {
        id += "001";
        addType(id, QStringLiteral("L%1").arg(level), prior);
        prior = id;
    }
    TSelectArchivesTypeForm form;
    TVelTreeView *tree = form.VelTreeView;
    QTreeWidgetItem *node = tree->RootNode;
    // Levels one to four each show the placeholder until expanded, which loads the next level.
    for (int level = 1; level <= 4; ++level) {
        ASSERT_EQ(node->childCount(), 1) << level;
        node = node->child(0);
        EXPECT_EQ(captions(node), QStringList{"temp"}) << level;
        tree->expandItem(node);
    }
    ASSERT_EQ(node->childCount(), 1);
    QTreeWidgetItem *fifth = node->child(0);
    EXPECT_EQ(fifth->text(0), "L5");
    EXPECT_EQ(fifth->childCount(), 0);
    EXPECT_EQ(tree->ImageIndex(fifth), TVelTreeView::ImageLeaf);
}

// AddNode only inserts under a node whose children are loaded, or under a leaf; a node still
// holding its placeholder gets nothing.
TEST_F(TypeTreeTest, AddNodeOnlyUnderLoadedNodes)
{
    addSmallTree();
    TSelectArchivesTypeForm form;
    TVelTreeView *tree = form.VelTreeView;
    QTreeWidgetItem *docs = tree->RootNode->child(0);
    QTreeWidgetItem *tech = tree->RootNode->child(1);
    const int before = records(*tree);

    // Never expanded: nothing added, the row shows on the first expansion.
    EXPECT_EQ(tree->AddNode(docs, u8("新"), "001003"), nullptr);
    EXPECT_EQ(captions(docs), QStringList{"temp"});
    EXPECT_EQ(records(*tree), before);

    // Under a leaf: added, the leaf expanded and shown as a parent.
    QTreeWidgetItem *added = tree->AddNode(tech, u8("图纸"), "002001");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->parent(), tech);
    EXPECT_TRUE(tech->isExpanded());
    EXPECT_EQ(tree->ImageIndex(tech), TVelTreeView::ImageCollapsed);
    EXPECT_EQ(tree->GetNodeId(added), "002001");
    EXPECT_EQ(records(*tree), before + 1);
    // The new record is put at the head of the list, not after its siblings' records.
    EXPECT_EQ(tree->DataHead, TVelTreeView::NodeData(added));
}

// DeleteNode refuses a node with children unless forced; a forced delete removes the subtree and
// each record under it.
TEST_F(TypeTreeTest, DeleteNodeRefusesParentsUnlessForced)
{
    addSmallTree();
    TSelectArchivesTypeForm form;
    TVelTreeView *tree = form.VelTreeView;
    QTreeWidgetItem *docs = tree->RootNode->child(0);
    tree->expandItem(docs);
    ASSERT_EQ(records(*tree), 5);

    testing_support::PromptRecorder prompts;
    EXPECT_FALSE(tree->DeleteNode(docs, false));
    EXPECT_EQ(prompts.lastText(), u8("请先删除该节点的子节点"));
    EXPECT_EQ(docs->childCount(), 2);
    // A null node is refused even when forced.
    EXPECT_FALSE(tree->DeleteNode(nullptr, true));

    // A leaf goes with its record; the records stay linked both ways.
    EXPECT_TRUE(tree->DeleteNode(docs->child(0), false));
    EXPECT_EQ(captions(docs), QStringList{u8("报告")});
    EXPECT_EQ(records(*tree), 4);
    // After an unlink in the middle, each record's Next must still point back through Prior.
    for (const TTreeData *r = tree->DataHead; r && r->Next; r = r->Next)
        EXPECT_EQ(r->Next->Prior, r);

    // Forced: the whole subtree and its records go.
    EXPECT_TRUE(tree->DeleteNode(docs, true));
    EXPECT_EQ(captions(tree->RootNode), QStringList{u8("科技")});
    // 5 records less 合同, then 文书 with 报告, leaves the root and 科技.
    EXPECT_EQ(records(*tree), 2);
    // The head record's Prior must be cleared so the list has no link before DataHead.
    EXPECT_EQ(tree->DataHead->Prior, nullptr);
}

TEST_F(TypeTreeTest, NodeTextsByIdAndNames)
{
    addSmallTree();
    TSelectArchivesTypeForm form;
    TVelTreeView *tree = form.VelTreeView;
    QTreeWidgetItem *tech = tree->RootNode->child(1);
    // A second node with the same id "002" under the root, so renaming by id can be seen to reach
    // every node carrying it.
    QTreeWidgetItem *copy = tree->AddNode(tree->RootNode, u8("科技"), "002");
    ASSERT_NE(copy, nullptr);
    tree->SetNodeTextById("002", u8("科技档案"));
    EXPECT_EQ(tech->text(0), u8("科技档案"));
    EXPECT_EQ(copy->text(0), u8("科技档案"));
    EXPECT_EQ(tree->RootNode->child(0)->text(0), u8("文书"));
    // The record keeps the name as read until the window stores another.
    EXPECT_EQ(tree->GetNodeName(tech), u8("科技"));
    tree->SetNodeName(tech, u8("科技档案"));
    EXPECT_EQ(tree->GetNodeName(tech), u8("科技档案"));
    EXPECT_EQ(tree->GetNodeId(nullptr), "");
    // The placeholder has no record, so its name reads as empty.
    EXPECT_EQ(tree->GetNodeName(tree->RootNode->child(0)->child(0)), ""); // placeholder
}

TEST_F(TypeTreeTest, BareTreeSlotsPaddingSuffixAndRestriction)
{
    addSmallTree();
    addType("001003", "7", "001", 3);
    TVelTreeView tree;
    testing_support::PromptRecorder prompts;
    // Without RootId and RootName BuildRoot prompts and builds no top-level item.
    tree.HookEvents();
    tree.BuildRoot();
    EXPECT_EQ(prompts.lastText(), u8("没有节点ID或没有节点名称，不能建立节点"));
    EXPECT_EQ(tree.topLevelItemCount(), 0);

    tree.RootId = "001";
    tree.RootName = u8("文书");
    tree.DataBaseName = "VelArchivesDataBase";
    // Level 0 loads children with the key appended between the two statement parts, kind "C" (the
    // numeric "N" kind is tested below), suffix "类" and width 3.
    tree.SetLevelSql(0, "SELECT ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME FROM VEL_ARCHIVE_TYPE_TABLE WHERE PRIOR_ID = ",
                     " ORDER BY ORDER_ID", "C", u8("类"), 3);
    tree.SetLevelSql(1, "", "", "A", "", 0);
    // At the root's level the test runs; while it finds a row, nothing is restricted.
    tree.RIGHT_LEVEL = 0;
    tree.RIGHT_SQL1 = "SELECT ARCHIVE_TYPE_ID FROM VEL_ARCHIVE_TYPE_TABLE WHERE PRIOR_ID = ";
    tree.RIGHT_SQL2 = "ARCHIVE_TYPE_NAME <> '7'";
    tree.BuildRoot();
    EXPECT_EQ(tree.SelectColor(), TVelTreeView::DefaultSelectColor());
    ASSERT_NE(tree.RootNode, nullptr);
    // Names padded to 3 with zeros (cut when longer), then the suffix.
    EXPECT_EQ(captions(tree.RootNode), (QStringList{u8("0合同类"), u8("0报告类"), u8("007类")}));

    // This test query finds no row, so RIGHT_SQL2 now filters the children and drops the row named
    // '7'; three records remain: the root and two children.
    tree.RIGHT_SQL1 = "SELECT ARCHIVE_TYPE_ID FROM VEL_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = 'X' AND PRIOR_ID = ";
    tree.BuildRoot();
    EXPECT_EQ(captions(tree.RootNode), (QStringList{u8("0合同类"), u8("0报告类")}));
    EXPECT_EQ(records(tree), 3);

    // Screen readers call the tree by its root; a new root renames it, a
    // name the window gave stays.
    EXPECT_EQ(tree.accessibleName(), u8("文书"));
    tree.RootName = u8("科技");
    tree.BuildRoot();
    EXPECT_EQ(tree.accessibleName(), u8("科技"));
    tree.setAccessibleName(u8("档案类别"));
    tree.BuildRoot();
    EXPECT_EQ(tree.accessibleName(), u8("档案类别"));
}

// With kind "N" the key is put into the statement unquoted and compared with ORDER_ID.
TEST_F(TypeTreeTest, UnquotedKeysMustBeNumbers)
{
    addSmallTree();
    TVelTreeView tree;
    tree.HookEvents();
    tree.DataBaseName = "VelArchivesDataBase";
    tree.SetLevelSql(0, "SELECT ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME FROM VEL_ARCHIVE_TYPE_TABLE WHERE ORDER_ID = ",
                     " ORDER BY ARCHIVE_TYPE_ID", "N", "", 0);
    tree.SetLevelSql(1, "", "", "A", "", 0);
    tree.RootName = "x";
    const struct {
        const char *rootId;
        QStringList children;
    } cases[] = {
        {"2", {u8("报告"), u8("科技")}},
        {"1 OR 1=1", {}},
    };
    for (const auto &c : cases) {
        // Key "2" matches 报告 and 科技, which share ORDER_ID 2 and sort by id; "1 OR 1=1" is not a
        // number, so the root gets no children.
        tree.RootId = c.rootId;
        tree.BuildRoot();
        ASSERT_NE(tree.RootNode, nullptr);
        EXPECT_EQ(captions(tree.RootNode), c.children) << c.rootId;
    }
}

// OK with the root current prompts and keeps the picker open; Esc rejects it without a prompt.
TEST_F(TypeTreeTest, PickerRefusesTheRootAndAcceptsAType)
{
    addSmallTree();
    TSelectArchivesTypeForm form;
    form.show();
    testing_support::PromptRecorder prompts;
    QTest::mouseClick(form.Button_ok, Qt::LeftButton);
    EXPECT_EQ(prompts.lastText(), u8("必须选择一个档案类别节点"));
    EXPECT_TRUE(form.isVisible());
    // Esc leaves without choosing, even with a type current.
    prompts.clear();
    form.VelTreeView->setCurrentItem(form.VelTreeView->RootNode->child(1));
    QTest::keyClick(form.VelTreeView, Qt::Key_Escape);
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());

    form.show();
    form.VelTreeView->setCurrentItem(form.VelTreeView->RootNode->child(1));
    QTest::mouseClick(form.Button_ok, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.TypeId, "002");
    EXPECT_EQ(form.TypeName, u8("科技"));
}

// Each use of the picker starts on its tree, marked, whatever the last use
// left focused, in the middle of the screen; Enter on a node chooses it.
TEST_F(TypeTreeTest, PickerStartsOnItsTreeMidScreenAndEnterChooses)
{
    addSmallTree();
    // Installed once before the loop, so both uses of the picker are checked for the focus mark on
    // the tree.
    KeyboardFocus::install();
    TSelectArchivesTypeForm form;
    testing_support::PromptRecorder prompts;
    for (int use = 0; use < 2; ++use) {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        EXPECT_TRUE(form.VelTreeView->hasFocus()) << "use " << use;
        EXPECT_NE(KeyboardFocus::markOn(form.VelTreeView), nullptr) << "use " << use;
        const QRect screen = form.screen()->availableGeometry();
        // One pixel of slack allows for halving an odd width or height when centring.
        EXPECT_LE(std::abs(form.frameGeometry().center().x() - screen.center().x()), 1);
        EXPECT_LE(std::abs(form.frameGeometry().center().y() - screen.center().y()), 1);

        // The root is no choice: the picker stays.
        form.VelTreeView->setCurrentItem(form.VelTreeView->RootNode);
        QTest::keyClick(form.VelTreeView, Qt::Key_Return);
        EXPECT_EQ(prompts.lastText(), u8("必须选择一个档案类别节点"));
        ASSERT_TRUE(form.isVisible());

        // child(use) picks 文书 on the first use and 科技 on the second, so the chosen id changes
        // between uses.
        form.VelTreeView->setCurrentItem(form.VelTreeView->RootNode->child(use));
        QTest::keyClick(form.VelTreeView, Qt::Key_Enter);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.TypeId, use == 0 ? "001" : "002");
        // The next use finds the focus left on 关闭.
        form.Button_Close->setFocus();
    }
    // Enter on 关闭 closes without a choice.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.Button_Close->setFocus();
    QTest::keyClick(form.Button_Close, Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(TypeTreeTest, SelectArchiveTypeGivesNameAndCondition)
{
    addSmallTree();
    TSelectArchivesTypeForm form;
    testing_support::PromptRecorder prompts;
    QString value = "typed", id;
    // Closed: nothing changes.
    EXPECT_TRUE(SelectArchiveType(&form, value, id, "A"));
    EXPECT_EQ(value, "typed");
    EXPECT_EQ(id, "");

    // The hook replaces running the dialog: it expands 文书, picks 报告, presses OK and hands back the
    // dialog's result.
    prompts.onDialog([](QDialog *d) {
        auto *picker = static_cast<TSelectArchivesTypeForm *>(d);
        QTreeWidgetItem *docs = picker->VelTreeView->RootNode->child(0);
        picker->VelTreeView->expandItem(docs);
        picker->VelTreeView->setCurrentItem(docs->child(1));
        picker->Button_ok->click();
        return picker->result();
    });
    // A choice returns false and fills value with the type name and id with a condition on alias
    // "A".
    EXPECT_FALSE(SelectArchiveType(&form, value, id, "A"));
    EXPECT_EQ(value, u8("报告"));
    // The condition compares the first 6 characters of the id, the length of "001002", so a type
    // also matches every type below it.
    EXPECT_EQ(id, " SUBSTRING(A.ARCHIVE_TYPE_ID  FROM 1  FOR  6) = '001002'");
}

TEST_F(TypeTreeTest, FirstChangeAfterLoadingIsSwallowedAndTheSelectionHasItsColour)
{
    addSmallTree();
    TSelectArchivesTypeForm form;
    TVelTreeView *tree = form.VelTreeView;
    int changes = 0;
    // SavedOnChange counts each change of the current item that reaches the window.
    tree->SavedOnChange = [&](QTreeWidgetItem *) { ++changes; };
    tree->SetColor = true;
    tree->setCurrentItem(tree->RootNode->child(0));
    EXPECT_EQ(changes, 0);
    // SetColor is cleared by the swallowed change, so the next change is passed on and counted.
    EXPECT_FALSE(tree->SetColor);
    tree->setCurrentItem(tree->RootNode->child(1));
    EXPECT_EQ(changes, 1);

    // The selected row is painted blue ($C08000) also without the focus.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Focus moves to 关闭 so the sample shows the selection colour of a tree without the focus.
    form.Button_Close->setFocus();
    const QRect row = tree->visualItemRect(tree->RootNode->child(1));
    const QImage shot = tree->viewport()->grab().toImage();
    // Sampled two pixels inside the row's right edge, clear of the caption text.
    EXPECT_EQ(QColor(shot.pixel(row.right() - 2, row.center().y())), TVelTreeView::DefaultSelectColor());
}

TEST_F(TypeTreeTest, AFailingMoveIsToldAndTheKeyStillMoves)
{
    // What the window opens for a node fails: the clerk is told, and the
    // key that moved on has moved on.
    addSmallTree();
    TSelectArchivesTypeForm form;
    TVelTreeView *tree = form.VelTreeView;
    tree->setCurrentItem(tree->RootNode->child(0));
    // The callback throws on the move made by the key press below.
    tree->SavedOnChange = [&](QTreeWidgetItem *) { throw EngineError(u8("档案类型读取失败"), 0, 0); };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    tree->setFocus();
    testing_support::PromptRecorder prompts;
    QTest::keyClick(tree, Qt::Key_Down);
    // The current item has still moved to 科技, and the thrown message reaches the user as a prompt.
    EXPECT_EQ(tree->currentItem(), tree->RootNode->child(1));
    EXPECT_TRUE(prompts.texts().join('|').contains(u8("档案类型读取失败"))) << prompts.texts().join('|').toStdString();
}

} // namespace
