// The routines that drive widgets for the common routines: a combo box
// filled from a query and the locks of the main-menu groups.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "core/VelFun.h"
#include "framework/WindowRoutines.h"
#include "platform/DataEngine.h"
#include "platform/DataSetErrors.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

const QString DB = QStringLiteral("VelArchivesDataBase");

class ComboFromQuery : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        Database::instance().open(dbFolder());
        Database::instance().exec("CREATE TABLE T (ID INTEGER, NAME VARCHAR(20))");
        Database::instance().exec("INSERT INTO T VALUES (1, '张三')");
        Database::instance().exec("INSERT INTO T VALUES (2, NULL)");
    }
    void TearDown() override
    {
        Database::instance().close();
        TempFolderTest::TearDown();
    }
};

TEST_F(ComboFromQuery, ListsEveryRowAndLeavesTheComboOnAnError)
{
    Database::instance().exec("INSERT INTO T VALUES (3, '李四')");
    QComboBox combo;
    combo.addItem("old");
    auto q = OpenSql(DB, "SELECT ID, NAME FROM T ORDER BY ID");
    q->Last(); // the walk starts from the first row wherever the query stands
    FillComboFromQuery(&combo, *q, "NAME");
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    EXPECT_EQ(items, (QStringList{"张三", "", "李四"}));
    EXPECT_TRUE(q->Eof());
    EXPECT_FALSE(q->ControlsDisabled());

    EXPECT_THROW(FillComboFromQuery(&combo, *q, "MISSING"), DataSetError);
    EXPECT_FALSE(q->ControlsDisabled());
    EXPECT_EQ(combo.count(), 3); // left as it was
}

// A main menu and tool bar with items of every group.
struct MenuFixture
{
    QMenuBar bar;
    QToolBar tools;
    QMap<int, QAction *> items, buttons;
    QAction *untagged;
    MenuFixture()
    {
        QMenu *m = bar.addMenu("档案管理");
        for (int tag : {100, 200, 300, 10, 20}) {
            QAction *a = m->addAction(QString::number(tag));
            a->setProperty("Tag", tag);
            items[tag] = a;
            QAction *b = tools.addAction(QString::number(tag));
            b->setProperty("Tag", tag);
            buttons[tag] = b;
        }
        untagged = m->addAction("0");
    }
    QString enabledItems() const
    {
        QStringList out;
        for (auto it = items.begin(); it != items.end(); ++it)
            if (it.value()->isEnabled())
                out << "m" + QString::number(it.key());
        for (auto it = buttons.begin(); it != buttons.end(); ++it)
            if (it.value()->isEnabled())
                out << "b" + QString::number(it.key());
        return out.join(' ');
    }
};

TEST(MenuGroups, NestedLocksOpenOnlyWithTheLastWindow)
{
    MenuFixture f;
    int detail = 0, master = 0;
    const QString all = "m10 m20 m100 m200 m300 b10 b20 b100 b200 b300";

    EnableMenuGroup(&f.tools, &f.bar, false, false, detail, master); // first master window
    EXPECT_EQ(f.enabledItems(), "m10 m20 m200 b10 b20 b200");
    EnableMenuGroup(&f.tools, &f.bar, false, false, detail, master); // second
    EXPECT_EQ(master, 2);
    EnableMenuGroup(&f.tools, &f.bar, true, false, detail, master); // one closes
    EXPECT_EQ(f.enabledItems(), "m10 m20 m200 b10 b20 b200");
    EnableMenuGroup(&f.tools, &f.bar, true, false, detail, master); // the last closes
    EXPECT_EQ(f.enabledItems(), all);
    EXPECT_EQ(master, 0);

    // Detail kind: menu items 200 and 300, buttons 200 only.
    EnableMenuGroup(&f.tools, &f.bar, false, true, detail, master);
    EXPECT_EQ(f.enabledItems(), "m10 m20 m100 b10 b20 b100 b300");
    EnableMenuGroup(&f.tools, &f.bar, true, true, detail, master);
    EXPECT_EQ(f.enabledItems(), all);
    EXPECT_TRUE(f.untagged->isEnabled());

    // Sub-menu groups: 10 (master) and 20 (detail), each with 300.
    int subDetail = 0, subMaster = 0;
    EnableSubMenuGroup(&f.tools, &f.bar, false, false, subDetail, subMaster);
    EXPECT_EQ(f.enabledItems(), "m20 m100 m200 b20 b100 b200");
    EnableSubMenuGroup(&f.tools, &f.bar, true, false, subDetail, subMaster);
    EXPECT_EQ(f.enabledItems(), all);

    // No menu: nothing happens, the counter stays.
    EnableMenuGroup(&f.tools, nullptr, false, false, detail, master);
    EXPECT_EQ(master, 0);
}

TEST(MenuGroups, AWindowDestroyedBeforeItsFirstShowDoesNotUnbalanceTheCounter)
{
    MenuFixture f;
    int detail = 0, master = 0;
    EnableMenuGroup(&f.tools, &f.bar, true, false, detail, master); // destroyed, never shown
    EXPECT_EQ(master, 0);
    // The next window's lock still takes effect at once.
    EnableMenuGroup(&f.tools, &f.bar, false, false, detail, master);
    EXPECT_EQ(master, 1);
    EXPECT_FALSE(f.items[100]->isEnabled());
    EnableMenuGroup(&f.tools, &f.bar, true, false, detail, master);
    EXPECT_TRUE(f.items[100]->isEnabled());
}

} // namespace
