// The list grid's per-user layouts: what is loaded, applied, tracked and
// written back to the layout table, on a real grid in a real window.
#include "GridFixture.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include "core/VelQuery.h"
#include "framework/VelChild.h"
#include "framework/VelNDBGrid.h"

namespace {

using testing_support::PromptRecorder;

// The layout table the grid reads and writes. Tests also search statements for this name.
const QString Table = QStringLiteral("SYS_ARCHIVE_DBGRID_TABLE");

class ListGridTest : public GridFixture
{
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        // AMOUNT holds 10.5, 20 and an empty value, so a sum footer reads 30.5. ARCHIVE_ID gets a
        // fixed footer text, and AMOUNT gets a @Sum footer.
        ledger({{"A1", "合同", "10.5"}, {"A2", "图纸", "20"}, {"A3", "报告", ""}});
        fields = makeSharedArray<TFieldsData>();
        fields->push_back(entry("ARCHIVE_ID", "档案编号", 10, "合计"));
        fields->push_back(entry("ARCHIVE_NAME", "档案名称", 20));
        fields->push_back(entry("AMOUNT", "金额", 12, "@Sum"));
        fields->push_back(entry("PAGES", "页数", 6));
    }

    // The archive window's grid, configured as its creation handler does.
    TVelNDBGrid *makeGrid(const QString &user = QStringLiteral("k"), bool storeOrder = true,
                          const QString &sql = QStringLiteral("SELECT ARCHIVE_ID, ARCHIVE_NAME, AMOUNT, PAGES FROM LEDGER"))
    {
        // Assigning a new window destroys any previous one, and destroying a window saves its
        // grid's layout.
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("ArchiveForm"));
        window->resize(700, 330);
        // The window's controller: it gives the grid its look and saves the
        // grid's layout when the window goes.
        child = new TVelChild(window.get());
        child->Language = QStringLiteral("GB");
        child->DataBaseName = QStringLiteral("VelArchivesDataBase");
        child->Color = QColor(250, 250, 240);
        // The line edit takes the initial focus, so width changes stay untracked until focus()
        // moves the focus into the grid.
        edit = new QLineEdit(window.get()); // takes the focus first
        edit->setGeometry(0, 300, 100, 24);
        auto *g = new TVelNDBGrid(window.get());
        g->setObjectName(QStringLiteral("DBGrid1"));
        g->setGeometry(0, 0, 700, 300);
        g->FormName = QStringLiteral("ArchiveForm");
        g->SettingsTable = Table;
        g->DataBaseName = QStringLiteral("VelArchivesDataBase");
        g->UserId = user;
        g->setStoreOrder(storeOrder);
        g->SetFieldsData(fields);
        g->setFooterRowCount(1);
        g->setSumListActive(true);
        g->setDataSource(ledgerSource(sql));
        // Attach runs after the grid and the edit exist. TheControllersLook checks that the
        // controller's colour and fonts reach the grid.
        child->Attach();
        window->show();
        // Making the window active lets focus changes reach the grid.
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
        return g;
    }

    // What every open of the window's query does with its grid.
    void openLikeTheQuery(TVelNDBGrid *g)
    {
        // Tracking is switched off, and the stored rows are loaded before the query opens.
        // LayoutApplied is then cleared so ApplyColumnSettings applies the loaded layout to the
        // opened columns. Setup writes and statements are discarded, so checks see only what
        // follows.
        g->setSetColWidthChange(false);
        g->LoadColumnSettings();
        query->Open();
        g->setLayoutApplied(false);
        g->ApplyColumnSettings();
        takeWrites();
        statements.clear();
    }

    // The user clicks into the grid (from another control).
    void focus(TVelNDBGrid *g)
    {
        // Focus arrives from another control with the mouse reason, which must turn width tracking
        // on; the assert stops the test otherwise.
        edit->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        g->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(g->SetColWidthChange());
    }

    void store(const QString &user, const QString &field, int width, int order,
               const QString &form = QStringLiteral("ArchiveForm"))
    {
        // Values are bound in column order: user, form, grid, field, width, order. The grid name
        // is always DBGrid1.
        db().exec(QStringLiteral("INSERT INTO %1 VALUES (:U, :F, 'DBGrid1', :N, :W, :O)").arg(Table),
                  {{"U", user}, {"F", form}, {"N", field}, {"W", width}, {"O", order}});
    }
    void storeAll(const QString &user = QStringLiteral("k"))
    {
        store(user, "ARCHIVE_ID", 120, 0);
        store(user, "ARCHIVE_NAME", 90, 1);
        store(user, "AMOUNT", 130, 2);
        store(user, "PAGES", 60, 3);
    }
    QStringList stored(const QString &user = QStringLiteral("k"))
    {
        // The user's rows sorted by field name, each read as "name|width|order". The user is
        // quoted so names with quotes work.
        return rows(QStringLiteral("SELECT FIELD_NAME, FIELD_WIDTH, FIELD_ORDER FROM %1 WHERE USE_ID = %2 "
                                   "ORDER BY FIELD_NAME")
                        .arg(Table, quoteSql(user)));
    }
    QList<int> widths(TVelNDBGrid *g)
    {
        QList<int> out;
        for (int c = 0; c < g->ColumnCount(); ++c)
            out << g->ColumnWidth(c);
        return out;
    }

    TFieldsDataArray fields;
    std::unique_ptr<QWidget> window;
    TVelChild *child = nullptr;
    QLineEdit *edit = nullptr;
};

TEST_F(ListGridTest, StoredWidthsComeBackAndAnUnchangedLayoutWritesNothing)
{
    storeAll();
    TVelNDBGrid *g = makeGrid();
    openLikeTheQuery(g);
    // Stored widths apply to each column, and captions come from the field entries.
    EXPECT_EQ(widths(g), (QList<int>{120, 90, 130, 60}));
    EXPECT_EQ(g->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("档案名称"));
    ASSERT_NE(g->LoadedLayout(), nullptr);
    // LayoutNames holds the loaded rows sorted by field name, not by column position.
    EXPECT_EQ(str(g->LoadedLayout()->LayoutNames),
              str(QStringList{"AMOUNT", "ARCHIVE_ID", "ARCHIVE_NAME", "PAGES"})); // by field name

    focus(g);
    // Nothing changed after the focus, so closing writes no statements.
    window.reset(); // closing the window saves the layout
    EXPECT_EQ(str(takeWrites()), "");
}

TEST_F(ListGridTest, OneColumnDraggedWiderWritesOneUpdate)
{
    storeAll();
    TVelNDBGrid *g = makeGrid();
    openLikeTheQuery(g);
    ASSERT_FALSE(g->hasFocus());

    // The user drags the right edge of 金额 (column 2) 20 pixels to the right;
    // pressing on the titles gives the grid the focus, so the change is tracked.
    QHeaderView *h = g->horizontalHeader();
    // The press lands on the last pixel of column 2's right edge, which the header treats as a
    // resize handle. The move is sent as a raw event with the left button held, taking the width
    // from 130 to 150.
    const int edge = h->sectionViewportPosition(2) + h->sectionSize(2) - 1;
    const QPoint from(edge, h->height() / 2);
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, from);
    const QPointF to(from + QPoint(20, 0));
    QMouseEvent move(QEvent::MouseMove, to, h->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(h->viewport(), &move);
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, from + QPoint(20, 0));
    EXPECT_TRUE(g->hasFocus());
    EXPECT_EQ(g->ColumnWidth(2), 150);

    // Only the changed column is updated, with its width 150 and its order 2. The loaded layout is
    // then released.
    SaveColumnSettings(g);
    EXPECT_EQ(str(takeWrites()),
              str(QStringList{QStringLiteral("UPDATE SYS_ARCHIVE_DBGRID_TABLE SET FIELD_WIDTH = 150,FIELD_ORDER = 2 WHERE  "
                                         "USE_ID = 'k' AND FORM_NAME = 'ArchiveForm' AND DBGRID_NAME = 'DBGrid1' AND "
                                         "FIELD_NAME = 'AMOUNT'")}));
    EXPECT_EQ(str(stored()), str(QStringList{"AMOUNT|150|2", "ARCHIVE_ID|120|0", "ARCHIVE_NAME|90|1", "PAGES|60|3"}));
    EXPECT_EQ(g->LoadedLayout(), nullptr); // released: the next load reads the table again
}

TEST_F(ListGridTest, AUserWithoutStoredRowsGetsOneRowPerColumnAfterAResize)
{
    TVelNDBGrid *g = makeGrid();
    openLikeTheQuery(g);

    // Without the focus nothing is tracked.
    g->horizontalHeader()->resizeSection(0, 77);
    // The resize before the focus is not tracked, so LayoutNames stays empty.
    EXPECT_TRUE(g->LoadedLayout()->LayoutNames.isEmpty());

    focus(g);
    g->horizontalHeader()->resizeSection(1, 111);
    const QList<int> shown = widths(g);
    window.reset();

    // The user had no rows, so closing inserts one row per column, four in all, each with its
    // current width. Column 0 is saved at the untracked 77.
    const QStringList w = takeWrites();
    ASSERT_EQ(w.size(), 4) << w.join('\n').toStdString();
    for (const QString &s : w)
        EXPECT_TRUE(s.startsWith(QStringLiteral("INSERT INTO SYS_ARCHIVE_DBGRID_TABLE(USE_ID,FORM_NAME,DBGRID_NAME,"
                                                 "FIELD_NAME,FIELD_WIDTH,FIELD_ORDER) VALUES('k','ArchiveForm',"
                                                 "'DBGrid1','")))
            << s.toStdString();
    // AMOUNT and PAGES are saved at the widths read just before closing.
    EXPECT_EQ(str(stored()), str(QStringList{QStringLiteral("AMOUNT|%1|2").arg(shown[2]),
                                     QStringLiteral("ARCHIVE_ID|77|0"), QStringLiteral("ARCHIVE_NAME|111|1"),
                                     QStringLiteral("PAGES|%1|3").arg(shown[3])}));
}

TEST_F(ListGridTest, WithoutStoredOrderTheStatementsLeaveTheOrderOut)
{
    // Only two rows are stored, and ARCHIVE_NAME's order is 5. StoreOrder is off.
    store("k", "ARCHIVE_ID", 120, 0);
    store("k", "ARCHIVE_NAME", 90, 5);
    TVelNDBGrid *g = makeGrid(QStringLiteral("k"), false);
    openLikeTheQuery(g);
    focus(g);
    g->horizontalHeader()->resizeSection(0, 100);
    g->horizontalHeader()->moveSection(3, 0); // not tracked without StoreOrder
    SaveColumnSettings(g);
    const QStringList w = takeWrites();
    // Three statements result: an UPDATE for the resized column without FIELD_ORDER, then INSERTs
    // without the order column for the columns that had no row, starting with AMOUNT. The
    // unchanged ARCHIVE_NAME is not written.
    ASSERT_EQ(w.size(), 3) << w.join('\n').toStdString();
    EXPECT_EQ(w[0], QStringLiteral("UPDATE SYS_ARCHIVE_DBGRID_TABLE SET FIELD_WIDTH = 100 WHERE  USE_ID = 'k' AND "
                                   "FORM_NAME = 'ArchiveForm' AND DBGRID_NAME = 'DBGrid1' AND FIELD_NAME = 'ARCHIVE_ID'"));
    EXPECT_TRUE(w[1].startsWith(QStringLiteral("INSERT INTO SYS_ARCHIVE_DBGRID_TABLE(USE_ID,FORM_NAME,DBGRID_NAME,"
                                               "FIELD_NAME,FIELD_WIDTH) VALUES('k','ArchiveForm','DBGrid1','AMOUNT',")));
    // ARCHIVE_NAME keeps its stored order 5.
    EXPECT_EQ(str(rows("SELECT FIELD_ORDER FROM SYS_ARCHIVE_DBGRID_TABLE WHERE FIELD_NAME = 'ARCHIVE_NAME'")),
              str(QStringList{"5"}));
}

TEST_F(ListGridTest, MovedColumnsStoreTheirNewPlaces)
{
    storeAll();
    TVelNDBGrid *g = makeGrid();
    openLikeTheQuery(g);
    g->horizontalHeader()->moveSection(3, 0); // 页数 to the front: tracked without the focus
    SaveColumnSettings(g);
    // Moving one section shifts the visual place of every column, so all four rows are rewritten:
    // PAGES at 0 and the others one place later.
    EXPECT_EQ(takeWrites().size(), 4);
    EXPECT_EQ(str(stored()), str(QStringList{"AMOUNT|130|3", "ARCHIVE_ID|120|1", "ARCHIVE_NAME|90|2", "PAGES|60|0"}));
}

TEST_F(ListGridTest, NarrowStoredColumnsAndHidingCodes)
{
    struct Case
    {
        // A negative DisplayWidth is a hiding code, while storedWidth is the user's saved width
        // for AMOUNT.
        int displayWidth;
        const char *footer;
        int storedWidth;
        bool visible;
        int width;
    } cases[] = {
        {12, "", 8, false, 0},     // dragged to 8 pixels: hidden
        {12, "@Sum", 8, true, 0},  // ... but a sum stays, at width 0
        {12, "@Count", 10, true, 0},
        {12, "", 11, true, 11},
        {-1, "", 200, false, 0},   // the hiding code wins over the user's 200
        {-2, "@Sum", 200, false, 200},
    };
    // Each case rebuilds the four rows, changes AMOUNT's saved width and field entry, and opens a
    // new grid. Saved widths 8 and 10 count as narrow, while 11 is shown as saved.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.displayWidth << " " << c.footer << " " << c.storedWidth);
        db().exec("DELETE FROM SYS_ARCHIVE_DBGRID_TABLE");
        storeAll();
        db().exec(QStringLiteral("UPDATE SYS_ARCHIVE_DBGRID_TABLE SET FIELD_WIDTH = %1 WHERE FIELD_NAME = 'AMOUNT'")
                      .arg(c.storedWidth));
        (*fields)[2].DisplayWidth = c.displayWidth;
        (*fields)[2].FooterKind = QString::fromLatin1(c.footer);
        TVelNDBGrid *g = makeGrid();
        openLikeTheQuery(g);
        const int amount = g->ColumnOfField("AMOUNT");
        EXPECT_EQ(g->ColumnVisible(amount), c.visible);
        EXPECT_EQ(g->ColumnWidth(amount), c.width);
        if (QByteArray(c.footer) == "@Sum") {
            // 10.5 + 20, with the empty value adding nothing, gives 30.5.
            EXPECT_EQ(g->FooterText(amount), QStringLiteral("30.5"));
        }
        g->LayoutReset = true; // leave the stored rows for the next case
        window.reset();
    }
}

TEST_F(ListGridTest, AGridWithoutFormNameNeverTouchesTheDatabase)
{
    PromptRecorder prompts;
    storeAll();
    TVelNDBGrid *g = makeGrid();
    // FormName is cleared before the layout loads. PAGES gets hiding code -1, so column 3 is
    // hidden.
    g->FormName.clear();
    (*fields)[3].DisplayWidth = -1;
    openLikeTheQuery(g);
    focus(g);
    g->horizontalHeader()->resizeSection(0, 150);
    g->DeleteFieldSetting("AMOUNT");
    g->ResetUserSettings();
    g->ResetAllSettings();
    SaveColumnSettings(g);
    // Delete, both resets and save were all called, yet no statement names the layout table and no
    // prompt appears.
    for (const QString &s : statements)
        EXPECT_FALSE(s.contains(Table)) << s.toStdString();
    EXPECT_TRUE(prompts.texts().isEmpty());
    // Captions, hiding codes and footers still apply.
    EXPECT_EQ(g->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("档案编号"));
    EXPECT_FALSE(g->ColumnVisible(3));
    EXPECT_EQ(g->FooterText(0), QStringLiteral("合计"));
    EXPECT_EQ(g->FooterText(2), QStringLiteral("30.5"));
}

TEST_F(ListGridTest, ASingleColumnGridAppliesAndSavesNothing)
{
    TVelNDBGrid *g = makeGrid(QStringLiteral("k"), true, QStringLiteral("SELECT ARCHIVE_NAME FROM LEDGER"));
    openLikeTheQuery(g);
    // With a single column, the caption stays the field name instead of 档案名称 from the field
    // entries.
    EXPECT_EQ(g->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ARCHIVE_NAME"));
    focus(g);
    g->horizontalHeader()->resizeSection(0, 150);
    // The resize is tracked, yet saving writes nothing.
    EXPECT_EQ(g->LoadedLayout()->LayoutNames.size(), 1);
    SaveColumnSettings(g);
    EXPECT_EQ(str(takeWrites()), "");
}

TEST_F(ListGridTest, ResetForTheUserAfterTheQuestion)
{
    // Both users have rows. The first block answers No.
    storeAll("k");
    storeAll("u2");
    {
        PromptRecorder prompts;
        prompts.answer(QMessageBox::No);
        TVelNDBGrid *g = makeGrid();
        openLikeTheQuery(g);
        // Answering No asks once, keeps k's rows and leaves LayoutReset false.
        g->ResetUserSettings();
        EXPECT_EQ(str(prompts.texts()), str(QStringList{QStringLiteral("是否恢复默认显示设置 ?")}));
        EXPECT_EQ(stored("k").size(), 4);
        EXPECT_FALSE(g->LayoutReset);
        window.reset();
    }
    PromptRecorder prompts;
    prompts.answer(QMessageBox::Yes);
    TVelNDBGrid *g = makeGrid();
    openLikeTheQuery(g);
    focus(g);
    // Answering Yes deletes k's rows and adds a prompt to reopen the window. The columns keep
    // their widths, u2's rows stay, and the later resize is not written back.
    g->ResetUserSettings();
    EXPECT_EQ(str(prompts.texts()),
              str(QStringList{QStringLiteral("是否恢复默认显示设置 ?"), QStringLiteral("请关闭窗口后再重新打开")}));
    EXPECT_EQ(widths(g), (QList<int>{120, 90, 130, 60})); // the columns on screen stay
    g->horizontalHeader()->resizeSection(0, 200);
    window.reset(); // closing does not write the layout back
    EXPECT_EQ(str(stored("k")), str(QStringList()));
    EXPECT_EQ(stored("u2").size(), 4);
}

TEST_F(ListGridTest, ResetForAllUsersAfterAChangeOfFieldDefinitions)
{
    storeAll("k");
    storeAll("u2");
    // A row for another form of the same user, which must survive the reset.
    store("k", "ARCHIVE_ID", 99, 0, "DeleteArchivesForm");
    TVelNDBGrid *g = makeGrid();
    openLikeTheQuery(g);
    focus(g);
    // Only this form's rows are deleted, for every user. LayoutReset is set, LayoutApplied is
    // cleared and the loaded layout is released.
    g->ResetAllSettings();
    EXPECT_TRUE(g->LayoutReset);
    EXPECT_FALSE(g->LayoutApplied);
    EXPECT_EQ(g->LoadedLayout(), nullptr);
    EXPECT_EQ(str(rows("SELECT USE_ID, FORM_NAME FROM SYS_ARCHIVE_DBGRID_TABLE")),
              str(QStringList{"k|DeleteArchivesForm"}));

    // The window reopens its query; changes made now are not saved.
    openLikeTheQuery(g);
    // LayoutReset stays set on this grid, so reopening and resizing write nothing at close.
    focus(g);
    g->horizontalHeader()->resizeSection(0, 140);
    window.reset();
    EXPECT_EQ(str(takeWrites()), "");

    // The next window of that kind starts from the default layout and saves again.
    TVelNDBGrid *next = makeGrid();
    // A new grid starts with LayoutReset false and no rows, so closing inserts four rows.
    openLikeTheQuery(next);
    focus(next);
    next->horizontalHeader()->resizeSection(0, 140);
    window.reset();
    EXPECT_EQ(takeWrites().size(), 4);
}

TEST_F(ListGridTest, FailuresOfDeleteAndResetAreReported)
{
    PromptRecorder prompts;
    TVelNDBGrid *g = makeGrid();
    openLikeTheQuery(g);
    // Every statement against the missing table fails, and each failure becomes a prompt.
    // ResetUserSettings asks first, then reports. ResetAllSettings asks nothing and reports its
    // own failure.
    g->SettingsTable = QStringLiteral("NO_SUCH_TABLE");
    g->DeleteFieldSetting("AMOUNT");
    prompts.answer(QMessageBox::Yes);
    g->ResetUserSettings();
    EXPECT_FALSE(g->LayoutReset); // so the layout is still saved at close
    g->ResetAllSettings();
    EXPECT_EQ(str(prompts.texts()),
              str(QStringList{QStringLiteral("隐藏字段删除过程发生错误"), QStringLiteral("是否恢复默认显示设置 ?"),
                           QStringLiteral("恢复默认显示设置过程发生错误"), QStringLiteral("恢复默认显示设置过程发生错误")}));
}

TEST_F(ListGridTest, UserIdsAndFieldNamesGoIntoTheStatementsQuoted)
{
    const QString user = QStringLiteral("o'k");
    storeAll(user);
    TVelNDBGrid *g = makeGrid(user);
    openLikeTheQuery(g); // the load statement keeps the quote inside the literal
    EXPECT_EQ(widths(g), (QList<int>{120, 90, 130, 60}));
    focus(g);
    // PAGES is resized to 66. DeleteFieldSetting then removes that field's row for this user only,
    // leaving three.
    g->horizontalHeader()->resizeSection(3, 66);
    SaveColumnSettings(g);
    EXPECT_EQ(str(stored(user)), str(QStringList{"AMOUNT|130|2", "ARCHIVE_ID|120|0", "ARCHIVE_NAME|90|1", "PAGES|66|3"}));
    g->DeleteFieldSetting("PAGES");
    EXPECT_EQ(stored(user).size(), 3);
}

TEST_F(ListGridTest, TheWindowsQueryDrivesTheGrid)
{
    // ARCHIVE_NAME at 8 is hidden. AMOUNT at 8 stays at width 0 because of its sum. PAGES' order 2
    // puts it before AMOUNT.
    store("k", "ARCHIVE_ID", 120, 0);
    store("k", "ARCHIVE_NAME", 8, 1); // dragged to nothing: hidden and forgotten
    store("k", "AMOUNT", 8, 3);       // as narrow, but its sum keeps it
    store("k", "PAGES", 60, 2);
    TVelNDBGrid *g = makeGrid();
    // The query is given the field entries and the grid, so OpenQuery itself loads and applies the
    // layout.
    auto *q = new TVelQuery(window.get());
    q->setDatabase(&db());
    q->setSqlType(urStandard);
    q->setCachedUpdates(true);
    q->SQL().setText("SELECT ARCHIVE_ID, ARCHIVE_NAME, AMOUNT, PAGES FROM LEDGER ORDER BY ARCHIVE_ID");
    q->addField("ARCHIVE_ID", FieldType::String, 20);
    q->addField("ARCHIVE_NAME", FieldType::String, 80);
    q->addField("AMOUNT", FieldType::Float);
    q->addField("PAGES", FieldType::Integer);
    q->SetFieldsData(fields);
    q->setDBNGride(g);
    DataSource qs(q);
    g->setDataSource(&qs);
    q->OpenQuery();

    QStringList shown; // the visible columns from the left, with their widths
    // ColumnAtIndex turns a visual position into a column, so the list follows the screen from the
    // left.
    for (int i = 0; i < g->ColumnCount(); ++i)
        if (g->ColumnVisible(g->ColumnAtIndex(i)))
            shown << QStringLiteral("%1:%2")
                         .arg(g->ColumnFieldName(g->ColumnAtIndex(i)))
                         .arg(g->ColumnWidth(g->ColumnAtIndex(i)));
    EXPECT_EQ(str(shown), "ARCHIVE_ID:120 | PAGES:60 | AMOUNT:0");
    // Opening deleted the hidden ARCHIVE_NAME row from the table and kept the others.
    EXPECT_EQ(str(stored()), str(QStringList{"AMOUNT|8|3", "ARCHIVE_ID|120|0", "PAGES|60|2"}));
    const int amount = g->ColumnOfField("AMOUNT");
    EXPECT_EQ(g->FooterText(amount), QStringLiteral("30.5"));

    // Saving a record recalculates the footers.
    q->First();
    q->EditRecord();
    q->FieldByName("AMOUNT").setAsString("0.25");
    q->SaveRecord();
    EXPECT_EQ(g->FooterText(amount), QStringLiteral("20.25"));

    // The edit's writes are discarded. Closing adds none, since no layout change was tracked.
    takeWrites();
    window.reset();
    EXPECT_EQ(str(takeWrites()), "");
}

TEST_F(ListGridTest, TheControllersLook)
{
    TVelNDBGrid *g = makeGrid();
    // Both grid colours take the controller's Color. Cells and titles get 宋体 at 10 points, with a
    // pointing-hand cursor.
    EXPECT_EQ(g->Color(), QColor(250, 250, 240));
    EXPECT_EQ(g->ColorOnFocus(), QColor(250, 250, 240));
    EXPECT_EQ(g->viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(g->font().family(), QStringLiteral("宋体"));
    EXPECT_EQ(g->font().pointSize(), 10);
    EXPECT_EQ(g->TitleFont().family(), QStringLiteral("宋体"));
    EXPECT_EQ(g->TitleFont().pointSize(), 10);

    // Tag 100 keeps its own fonts.
    auto *tagged = new TVelNDBGrid(window.get());
    tagged->setTag(100);
    const QFont before = tagged->font();
    child->Color = QColor(1, 2, 3);
    child->ApplyLook(window.get());
    EXPECT_EQ(tagged->font(), before);
    EXPECT_EQ(tagged->Color(), QColor(1, 2, 3));
}

} // namespace
