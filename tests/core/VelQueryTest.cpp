// The query component: table name, opening with the grid layout, the life of a
// record, status rules, deletion with detail rows, cache and transactions.
#include "VelQueryFixture.h"

#include "core/VelQueryRules.h"

namespace {

using Fixture = VelQueryFixture;

// Setting a name the query does not hold yet rebuilds the statement as a select of every column
// from that table and drops the WHERE clause. Passing the same name again keeps whatever statement
// was set in between.
TEST_F(Fixture, TableNameReplacesTheSqlOnlyWhenItChanges)
{
    TVelQuery q(window.get());
    q.SQL().setText("SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '001'");
    q.setTableName("VEL_ARCHIVE_MASTER_TABLE");
    EXPECT_EQ(q.SQL().text(), "SELECT  *  FROM  VEL_ARCHIVE_MASTER_TABLE");

    q.SQL().setText("SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE");
    // The name equals the stored one, so the differing statement text does not cause a rebuild.
    q.setTableName("VEL_ARCHIVE_MASTER_TABLE");
    EXPECT_EQ(q.SQL().text(), "SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE");

    // A window setting its components up only stores the name.
    q.setLoading(true);
    // While loading, the query stores the new name and keeps the statement as it was, even though
    // the name now differs.
    q.setTableName("VEL_ARCHIVE_DETAIL_TABLE");
    EXPECT_EQ(q.TableName(), "VEL_ARCHIVE_DETAIL_TABLE");
    EXPECT_EQ(q.SQL().text(), "SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE");
}

// Persistent fields, so that the field array applies to them before the open.
void addMasterFields(TVelQuery &q)
{
    // Sizes are string lengths; the date and float fields take none.
    q.addField("ARCHIVE_RECORD_ID", FieldType::String, 16);
    q.addField("ARCHIVE_ID", FieldType::String, 80);
    q.addField("ARCHIVE_NAME", FieldType::String, 180);
    q.addField("DATE_FIELD1", FieldType::Date);
    q.addField("NUMBER_FIELD1", FieldType::Float);
    q.addField("TEXT_FIELD1", FieldType::String, 50);
}

TEST_F(Fixture, OpenTurnsStoredPixelWidthsIntoCharacterWidths)
{
    TVelQuery *q = masterQuery();
    addMasterFields(*q);
    FakeListGrid grid(window.get());
    q->setDBNGride(&grid);
    auto fields = makeSharedArray<TFieldsData>();
    fields->push_back(entry("ARCHIVE_ID", "档案编号"));
    fields->push_back(entry("ARCHIVE_NAME", "档案名称"));
    // The fourth argument names a footer; a sum or count footer keeps the field visible however
    // narrow its stored column is.
    fields->push_back(entry("NUMBER_FIELD1", "金额", "N", "@Sum"));
    fields->push_back(entry("DATE_FIELD1", "日期", "D", "@Count"));
    fields->push_back(entry("ARCHIVE_RECORD_ID", "纪录编号"));
    // A width of -1 in the array is not replaced by the stored pixel width.
    fields->back().DisplayWidth = -1;
    fields->push_back(entry("TEXT_FIELD1", "备注一"));
    q->SetFieldsData(fields);

    grid.store("ARCHIVE_ID", 14);        // 14 x 0.13917 = 1.95: two characters
    grid.store("ARCHIVE_NAME", 10);      // 1.39: hidden and forgotten
    grid.store("NUMBER_FIELD1", 10);     // too narrow, but its footer keeps it
    grid.store("DATE_FIELD1", 7);        // the same for a count footer
    grid.store("ARCHIVE_RECORD_ID", 200); // -1 is the window's own choice and stays
    // One open reads the stored layout once, applies it to the grid and leaves width tracking off,
    // as the grid counters below check.
    q->OpenQuery();

    const auto &f = *fields;
    EXPECT_EQ(f[0].DisplayWidth, 2);
    EXPECT_TRUE(f[0].Visible);
    // 10 px gives 1.39 characters, which ends as width 0 with the field hidden. Its stored setting
    // is the only one deleted from the grid.
    EXPECT_EQ(f[1].DisplayWidth, 0);
    EXPECT_FALSE(f[1].Visible);
    // The footer fields also end with width 0, yet they stay visible.
    EXPECT_EQ(f[2].DisplayWidth, 0);
    EXPECT_TRUE(f[2].Visible);
    EXPECT_EQ(f[3].DisplayWidth, 0);
    EXPECT_TRUE(f[3].Visible);
    EXPECT_EQ(f[4].DisplayWidth, -1);
    EXPECT_FALSE(f[5].Visible) << "a field without a stored column is hidden";
    EXPECT_EQ(grid.deletedSettings, QStringList{"ARCHIVE_NAME"});

    // The fields follow the array: captions, widths, number format.
    EXPECT_EQ(q->FieldByName("ARCHIVE_ID").DisplayLabel(), QString::fromUtf8("档案编号"));
    EXPECT_EQ(q->FieldByName("ARCHIVE_ID").DisplayWidth(), 2);
    // A field typed N in the array gets this format, so the value 10.5 shows without trailing
    // zeros.
    EXPECT_EQ(q->FieldByName("NUMBER_FIELD1").DisplayFormat(), "0.########");
    EXPECT_EQ(q->FieldByName("NUMBER_FIELD1").DisplayText(), "10.5");
    EXPECT_TRUE(q->FieldByName("NUMBER_FIELD1").Visible());

    EXPECT_EQ(grid.loads, 1);
    EXPECT_GE(grid.applies, 1);
    EXPECT_TRUE(grid.layoutApplied);
    EXPECT_FALSE(grid.widthTracking);
    EXPECT_EQ(q->RecordCount(), 3);
}

// The grid stores a position with each column. At open the fields are sorted by it, the layout's
// name list is sorted in step, and its order list is renumbered from zero.
TEST_F(Fixture, OpenOrdersFieldsByTheStoredOrderAndHidesFieldsOutsideTheArray)
{
    TVelQuery *q = masterQuery();
    addMasterFields(*q);
    FakeListGrid grid(window.get());
    grid.storeOrder = true;
    q->setDBNGride(&grid);
    auto fields = makeSharedArray<TFieldsData>();
    for (const char *name : {"ARCHIVE_RECORD_ID", "ARCHIVE_ID", "ARCHIVE_NAME", "NUMBER_FIELD1"})
        fields->push_back(entry(name, name, std::string(name) == "NUMBER_FIELD1" ? "N" : "C"));
    q->SetFieldsData(fields);
    // The third argument is the stored position: ARCHIVE_NAME 0, ARCHIVE_RECORD_ID 1, ARCHIVE_ID
    // 2, NUMBER_FIELD1 3, which is the order expected below.
    grid.store("ARCHIVE_ID", 100, 2);
    grid.store("ARCHIVE_NAME", 100, 0);
    grid.store("ARCHIVE_RECORD_ID", 100, 1);
    grid.store("NUMBER_FIELD1", 100, 3);
    q->OpenQuery();

    QStringList order;
    for (Field *f : q->fieldList())
        order << f->FieldName();
    // Only the first four fields are compared; the two fields left out of the array are checked as
    // hidden instead.
    EXPECT_EQ(order.mid(0, 4), (QStringList{"ARCHIVE_NAME", "ARCHIVE_RECORD_ID", "ARCHIVE_ID", "NUMBER_FIELD1"}));
    EXPECT_EQ(grid.layout.LayoutNames, order.mid(0, 4)) << "the lists are sorted together";
    EXPECT_EQ(grid.layout.LayoutOrders, (QStringList{"0", "1", "2", "3"}));
    EXPECT_FALSE(q->FieldByName("TEXT_FIELD1").Visible());
    EXPECT_FALSE(q->FieldByName("DATE_FIELD1").Visible());
    // 100 × 0.13917 = 13.917, which rounds to 14.
    EXPECT_EQ(q->FieldByName("NUMBER_FIELD1").DisplayWidth(), 14) << "100 px is 14 characters";
}

// Entries the window changes or appends after SetFieldsData still take effect when the query
// opens, because the query reads the array it was handed at that time.
TEST_F(Fixture, WindowChangesToTheSharedFieldArrayReachTheQuery)
{
    TVelQuery *q = masterQuery();
    addMasterFields(*q);
    FakeListGrid grid(window.get());
    q->setDBNGride(&grid);
    auto fields = makeSharedArray<TFieldsData>();
    fields->push_back(entry("ARCHIVE_ID", "档案编号"));
    fields->push_back(entry("ARCHIVE_NAME", "档案名称"));
    q->SetFieldsData(fields);

    // After handing the array over, the window changes it.
    (*fields)[1].DisplayWidth = 25;
    (*fields)[1].DisplayLabel = QString::fromUtf8("题名");
    fields->push_back(entry("TEXT_FIELD1", "备注"));
    q->OpenQuery();

    // The query hands back the same shared array it was given.
    EXPECT_EQ(q->FieldsData(), fields);
    EXPECT_EQ(q->FieldByName("ARCHIVE_NAME").DisplayWidth(), 25);
    EXPECT_EQ(q->FieldByName("ARCHIVE_NAME").DisplayLabel(), QString::fromUtf8("题名"));
    EXPECT_TRUE(q->FieldByName("TEXT_FIELD1").Visible());
    // DATE_FIELD1 has no entry in the array, so it is hidden.
    EXPECT_FALSE(q->FieldByName("DATE_FIELD1").Visible());
}

// The open's own move to the first record does not reach AfterScroll, yet OpenQuery calls the
// handler once itself. A second OpenQuery on an active query calls the handler again and sets the
// grid up again, but it does not run the statement again.
TEST_F(Fixture, OpenQueryCallsTheWindowsScrollHandlerOnceAndDoesNotReopen)
{
    TVelQuery *q = masterQuery();
    FakeListGrid grid(window.get());
    q->setDBNGride(&grid);
    int scrolls = 0;
    q->AfterScroll = [&](DataSet &) { ++scrolls; };
    q->OpenQuery();
    EXPECT_EQ(scrolls, 1) << "the move of the open itself is held back";
    const int appliesAfterFirst = grid.applies;

    // This row is inserted behind the query, so a second run of the statement would show a fourth
    // record.
    exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_NAME) VALUES ('A9', 'x')");
    q->OpenQuery();
    EXPECT_EQ(scrolls, 2);
    EXPECT_EQ(q->RecordCount(), 3) << "an open query is not reopened";
    EXPECT_GT(grid.applies, appliesAfterFirst) << "but its grid is set up again";

    q->Next();
    EXPECT_EQ(scrolls, 3) << "moves of the user reach the handler";
}

// A statement naming an unknown table makes the open abort after showing one database error
// message, and the query stays inactive.
TEST_F(Fixture, FailingOpenShowsTheDatabaseMessageAndStaysClosed)
{
    TVelQuery *q = masterQuery("SELECT * FROM NO_SUCH_TABLE");
    expectAbort([&] { q->OpenQuery(); });
    EXPECT_EQ(prompts.texts(), QStringList{"数据库操作过程发生错误"});
    EXPECT_FALSE(q->Active());
}

// 261650 rows hold 'abc' and the last 50 hold 'Abc'. Both match the WHERE clause, so the count
// reaches 261700 only if both quoted values reach the count statement exactly as written.
TEST_F(Fixture, HugeResultWarningCountsWithTheStatementsOwnQuotedValues)
{
    exec("CREATE TABLE BIG_TABLE (ID INTEGER, NAME VARCHAR(10))");
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 261700)"
         " INSERT INTO BIG_TABLE SELECT i, CASE WHEN i <= 261650 THEN 'abc' ELSE 'Abc' END FROM n");
    TVelQuery *q = masterQuery("SELECT ID FROM BIG_TABLE WHERE NAME = 'abc' OR NAME = 'Abc' ORDER BY ID");
    // CountFieldName is the column counted by the statement built for the huge-result warning.
    q->CountFieldName = "ID";
    q->OpenQuery();
    EXPECT_EQ(prompts.texts(), QStringList{"记录总数是：261700,\n\r实际显示记录数量是：261632。"});
}

// The count statement keeps the text from the outer FROM up to a trailing ORDER BY and puts SELECT
// COUNT of the named column before it. A FROM or ORDER BY inside a quoted value or a select-list
// subquery is passed over, and the case and line breaks of the kept text stay as written.
TEST(HugeResultCount, BuiltFromFromAndWhereWithoutTouchingValues)
{
    const QString longValue(300, QChar('x'));
    struct Case
    {
        QString select;
        QString count;
    } cases[] = {
        {"SELECT * FROM T WHERE NAME = 'abc' ORDER BY ID", "SELECT COUNT(ID) FROM T WHERE NAME = 'abc'"},
        {"select a, b\nfrom T\nwhere NAME like '% from x order by y%'\norder by a",
         "SELECT COUNT(ID) from T\nwhere NAME like '% from x order by y%'"},
        {"SELECT (SELECT MAX(B) FROM U) AS M FROM T", "SELECT COUNT(ID) FROM T"},
        {"SELECT * FROM T WHERE NAME = '" + longValue + "'", "SELECT COUNT(ID) FROM T WHERE NAME = '" + longValue + "'"},
    };
    // The last case runs a 300-character quoted value through the same rule, and it comes back
    // whole.
    for (const Case &c : cases)
        EXPECT_EQ(VelQueryRules::hugeResultCountSql(c.select, "ID"), c.count) << c.select.toStdString();
}

// The select matches no row, so removing aborts with nothing to remove and clears Succeeded.
TEST_F(Fixture, RemoveOnAnEmptyQueryAndSaveWhileBrowsingDoNothing)
{
    TVelQuery *q = masterQuery("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'G'");
    q->OpenQuery();
    q->Succeeded = true;
    expectAbort([&] { q->RemoveRecord(); });
    EXPECT_FALSE(q->Succeeded);

    TVelQuery *all = masterQuery();
    all->OpenQuery();
    all->Succeeded = true;
    // Saving while the query only browses aborts without a message, writes nothing and leaves the
    // state at Browse.
    expectAbort([&] { all->SaveRecord(); });
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(masterIds(), (QStringList{"A1", "A2", "A3"}));
    EXPECT_EQ(all->State(), DataSetState::Browse);
}

// The whole life of a record in a window of the shipped system: own
// statements through the key condition, edit rules, grids and colouring.
TEST_F(Fixture, AddEditSaveAndDeleteThroughOwnStatements)
{
    TVelQuery *q = masterQuery();
    FakeListGrid grid(window.get());
    grid.sumList = true;
    FakeDataSource ds;
    q->setDBNGride(&grid);
    q->setVelDS(&ds);
    // The one insert rule targets ARCHIVE_TYPE_ID with value 003, which the saved row is expected
    // to carry.
    auto inserts = makeSharedArray<TInsertData>(1);
    (*inserts)[0].FieldName = "ARCHIVE_TYPE_ID";
    (*inserts)[0].Rule = "A";
    (*inserts)[0].Value = "003";
    // Each edit rule is a field, an empty second member and a value. EditRecord fills the fields
    // at once, as the check right after it shows.
    auto edits = makeSharedArray<TEditData>(2);
    (*edits)[0] = {"EDIT_NAME", "", QString::fromUtf8("王五")};
    (*edits)[1] = {"EDIT_DATE", "", "2024-05-06"};
    q->SetInsertData(inserts);
    q->SetEditData(edits);
    q->OpenQuery();

    q->AddRecord();
    EXPECT_EQ(q->State(), DataSetState::Insert);
    EXPECT_FALSE(grid.isEnabled()) << "the grid is off while a record is edited";
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A4");
    q->FieldByName("ARCHIVE_NAME").setAsString(QString::fromUtf8("新档案"));
    q->SaveRecord();
    EXPECT_TRUE(q->Succeeded);
    EXPECT_TRUE(grid.isEnabled());
    // The grid keeps a sum list, and one save triggers exactly one footer recalculation.
    EXPECT_EQ(grid.recalcs, 1) << "footers follow the save";
    EXPECT_EQ(rows("SELECT ARCHIVE_TYPE_ID, ARCHIVE_NAME FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A4'"),
              QStringList{QString::fromUtf8("003|新档案")});

    // The row went in through the own statement: nothing of it is left in the
    // cache for a later apply to write again.
    EXPECT_FALSE(q->UpdatesPending());
    q->ApplyUpdates();

    ASSERT_TRUE(q->Locate("ARCHIVE_RECORD_ID", "A1"));
    q->EditRecord();
    EXPECT_EQ(q->FieldByName("EDIT_NAME").AsString(), QString::fromUtf8("王五"));
    // The key itself is changed, and the save still updates the stored A1 row. The update is
    // therefore matched on the key the record had when it was loaded.
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A1B");
    q->FieldByName("ARCHIVE_NAME").setAsString(QString::fromUtf8("合同一改"));
    q->SaveRecord();
    // The rule values for EDIT_NAME and EDIT_DATE are written together with the typed changes.
    EXPECT_EQ(rows("SELECT ARCHIVE_RECORD_ID, ARCHIVE_NAME, EDIT_NAME, EDIT_DATE FROM VEL_ARCHIVE_MASTER_TABLE"
                   " WHERE ARCHIVE_NAME LIKE '合同%'"),
              QStringList{QString::fromUtf8("A1B|合同一改|王五|2024-05-06")});
    q->ApplyUpdates();
    EXPECT_EQ(masterIds(), (QStringList{"A1B", "A2", "A3", "A4"}));

    // The queued Yes answers the delete confirmation, whose text is checked below.
    prompts.answer(QMessageBox::Yes);
    q->RemoveRecord();
    EXPECT_TRUE(q->Succeeded);
    EXPECT_EQ(prompts.texts(), QStringList{"请确认是否删除 ?"});
    EXPECT_EQ(masterIds(), (QStringList{"A2", "A3", "A4"}));
    EXPECT_FALSE(q->UpdatesPending());
    q->ApplyUpdates();
    EXPECT_EQ(q->RecordCount(), 3);
    // At some point during these saves and deletes, the data source received a true switch.
    EXPECT_TRUE(ds.changes.contains(true));
}

// The other connection holds the file, so the commit is refused. The save throws
// TransactionLostError, rolls back to depth 0 and keeps the record in Insert with its values, so a
// later SaveRecord can write it.
TEST_F(Fixture, ASaveWhoseCommitAnotherProgramRefusesStaysInInsertAndTheNextSaveIsInTheFile)
{
    TVelQuery *q = masterQuery();
    q->OpenQuery();
    testing_support::OtherReader reader(db.filePath());
    q->AddRecord();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A4");
    q->FieldByName("ARCHIVE_NAME").setAsString(QString::fromUtf8("新档案"));
    reader.hold();
    EXPECT_THROW(q->SaveRecord(), TransactionLostError);
    EXPECT_FALSE(q->Succeeded);
    EXPECT_EQ(q->State(), DataSetState::Insert) << "the record is still there to be saved again";
    EXPECT_EQ(db.transactionDepth(), 0);
    reader.release();
    // The other connection still counts three rows, so nothing of the refused save reached the
    // file.
    EXPECT_EQ(reader.value("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE"), "3");

    q->SaveRecord();
    EXPECT_TRUE(q->Succeeded);
    EXPECT_EQ(q->State(), DataSetState::Browse);
    EXPECT_EQ(reader.value("SELECT ARCHIVE_NAME FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A4'"),
              QString::fromUtf8("新档案"));
    // Four records means the row was listed once, not once for each attempt.
    EXPECT_EQ(q->RecordCount(), 4);
}

// QuietMode skips the required-field check and CacheOnly keeps the record out of the database. The
// save switches the data source off and then on again, and it clears both flags, so the next save
// is checked again.
TEST_F(Fixture, QuietSaveSkipsValidationHoldsColouringOffAndResets)
{
    TVelQuery *q = masterQuery();
    FakeDataSource ds;
    q->setVelDS(&ds);
    auto fields = makeSharedArray<TFieldsData>(1);
    (*fields)[0] = entry("ARCHIVE_ID", "档案编号");
    (*fields)[0].Required = true;
    q->SetFieldsData(fields);
    q->OpenQuery();

    q->AddRecord();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A7");
    q->QuietMode = true;
    q->CacheOnly = true;
    q->SaveRecord();
    EXPECT_TRUE(prompts.texts().isEmpty()) << "no validation in quiet mode";
    EXPECT_EQ(ds.changes, (QList<bool>{false, true}));
    EXPECT_FALSE(q->QuietMode);
    EXPECT_FALSE(q->CacheOnly);
    EXPECT_EQ(masterIds(), (QStringList{"A1", "A2", "A3"})) << "cache only: nothing written";

    q->EditRecord();
    // With both flags cleared, the empty required ARCHIVE_ID aborts the save with its message, and
    // the record stays in Edit.
    expectAbort([&] { q->SaveRecord(); });
    EXPECT_EQ(prompts.texts(), QStringList{"档案编号必须有一个值"});
    EXPECT_EQ(q->State(), DataSetState::Edit);
}

// While a record is edited, grids are disabled, except a grid whose Tag property is 1.
TEST_F(Fixture, GridsAreOffWhileEditingUnlessTaggedOne)
{
    // A minimal memo grid that returns itself as the widget and applies nothing.
    struct MemoGrid : QWidget, VelQueryMemoGrid
    {
        using QWidget::QWidget;
        QWidget *gridWidget() override { return this; }
        void ApplyFieldsData() override {}
    };
    TVelQuery *q = masterQuery();
    FakeListGrid list(window.get());
    MemoGrid memo(window.get());
    memo.setProperty("Tag", 1);
    q->setDBNGride(&list);
    q->setDBGride(&memo);
    q->OpenQuery();
    q->EditRecord();
    EXPECT_FALSE(list.isEnabled());
    EXPECT_TRUE(memo.isEnabled());
    // Cancelling returns the query to Browse and enables the list grid again.
    q->CancelRecord();
    EXPECT_TRUE(list.isEnabled());
    EXPECT_EQ(q->State(), DataSetState::Browse);
}

// An apply error returns the record to edit with what the user typed, and
// without the edit rules running again; the next save writes it once.
TEST_F(Fixture, ApplyErrorReturnsTheRecordToEditWithTheTypedValues)
{
    TVelQuery *q = masterQuery();
    // With this SQL type the save goes through cached updates and an apply.
    q->setSqlType(urSql_Server); // cached updates, no own statements
    auto edits = makeSharedArray<TEditData>(1);
    (*edits)[0] = {"EDIT_NAME", "", QString::fromUtf8("王五")};
    q->SetEditData(edits);
    int windowHandlerCalls = 0;
    q->OnUpdateError = [&](DataSet &, const std::exception &, UpdateKind, UpdateAction &) { ++windowHandlerCalls; };
    q->OpenQuery();

    q->EditRecord();
    // A2 already exists, so the apply fails on the duplicate key.
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A2"); // taken
    q->FieldByName("ARCHIVE_NAME").setAsString(QString::fromUtf8("改过的名称"));
    q->FieldByName("EDIT_NAME").setAsString(QString::fromUtf8("赵六"));
    // The window's OnUpdateError handler runs once, and the engine error still propagates. The
    // record returns to Edit with the typed key, name and EDIT_NAME.
    EXPECT_THROW(q->SaveRecord(), EngineError);

    EXPECT_EQ(windowHandlerCalls, 1);
    EXPECT_FALSE(q->Succeeded);
    EXPECT_EQ(q->State(), DataSetState::Edit);
    EXPECT_EQ(q->FieldByName("ARCHIVE_RECORD_ID").AsString(), "A2");
    EXPECT_EQ(q->FieldByName("ARCHIVE_NAME").AsString(), QString::fromUtf8("改过的名称"));
    // EDIT_NAME keeps the typed value instead of the rule's value, so the edit rules did not run
    // again on the way back to Edit.
    EXPECT_EQ(q->FieldByName("EDIT_NAME").AsString(), QString::fromUtf8("赵六"));
    EXPECT_FALSE(q->NotEdit());

    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A1X");
    q->SaveRecord();
    EXPECT_TRUE(q->Succeeded);
    // A1 is gone and a single A1X stands in its place, so the corrected save wrote the record
    // once.
    EXPECT_EQ(masterIds(), (QStringList{"A1X", "A2", "A3"}));
    EXPECT_EQ(rows("SELECT EDIT_NAME FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1X'"),
              QStringList{QString::fromUtf8("赵六")});
}

// ---- status rules --------------------------------------------------------------------------

enum class Act { OwnEdit, OwnDelete, MasterAdd, MasterEdit, MasterDelete };

// One refusal case: the action tried, which status list the master uses, the detail query's status
// label and the exact message expected.
struct StatusCase
{
    const char *name;
    Act act;
    bool refusedList; // else the allowed list
    // Passed to the detail through setStatusMsg; a non-empty label changes the wording of the
    // detail's messages.
    const char *statusMsg;
    const char *message;
};

// Named in gtest's output by its case, never as raw bytes: valgrind takes
// the bytes of a case's padding for a read of uninitialised memory (so for
// DeletePath below).
void PrintTo(const StatusCase &c, std::ostream *os) { *os << c.name; }

class StatusRules : public VelQueryFixture, public testing::WithParamInterface<StatusCase>
{
};

// The master's current record A1 has a status that is either in the refused list or absent from an
// allowed list holding another value. Every action, on the master or its detail, must be refused
// with its exact text and leave both queries browsing and both tables unchanged.
TEST_P(StatusRules, RefuseWithTheirExactText)
{
    const StatusCase &c = GetParam();
    exec("ALTER TABLE VEL_ARCHIVE_MASTER_TABLE ADD COLUMN STATUS VARCHAR(10)");
    exec("UPDATE VEL_ARCHIVE_MASTER_TABLE SET STATUS = '已审核' WHERE ARCHIVE_RECORD_ID = 'A1'");
    TVelQuery *master = masterQuery();
    master->setActiveStatus(true);
    if (c.refusedList)
        master->setStatusEditEndValue(QString::fromUtf8("已审核"));
    else
        master->setStatusEditValue(QString::fromUtf8("未审核"));
    TVelQuery *detail = new TVelQuery(window.get());
    detail->setDatabase(&db);
    detail->setSqlType(urStandard);
    detail->setCachedUpdates(true);
    detail->SQL().setText("SELECT * FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'");
    detail->setQyMaster(master);
    detail->setStatusMsg(QString::fromUtf8(c.statusMsg));
    master->OpenQuery();
    detail->OpenQuery();

    switch (c.act) {
    case Act::OwnEdit: expectAbort([&] { master->EditRecord(); }); break;
    case Act::OwnDelete: expectAbort([&] { master->RemoveRecord(); }); break;
    case Act::MasterAdd: expectAbort([&] { detail->AddRecord(); }); break;
    case Act::MasterEdit: expectAbort([&] { detail->EditRecord(); }); break;
    case Act::MasterDelete: expectAbort([&] { detail->RemoveRecord(); }); break;
    }
    // The expected texts differ in spacing and quote placement from case to case, so each one is
    // compared in full.
    EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(c.message)});
    EXPECT_EQ(master->State(), DataSetState::Browse);
    EXPECT_EQ(detail->State(), DataSetState::Browse);
    // The detail shows A1's two rows, and the table still holds all three.
    EXPECT_EQ(detail->RecordCount(), 2);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE"), QStringList{"3"});
    EXPECT_EQ(masterIds(), (QStringList{"A1", "A2", "A3"}));
}

// The last argument turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Query, StatusRules,
    testing::Values(
        StatusCase{"OwnEditRefused", Act::OwnEdit, true, "", "状态为： “ 已审核 ”  的记录不能编辑"},
        StatusCase{"OwnEditNotAllowed", Act::OwnEdit, false, "", "状态为： “ 已审核 ”  的记录不能编辑"},
        StatusCase{"OwnDeleteRefused", Act::OwnDelete, true, "", "状态为：  “ 已审核 ”   的记录不能删除"},
        StatusCase{"OwnDeleteNotAllowed", Act::OwnDelete, false, "", "状态为： “ 已审核 ”   的记录不能删除"},
        StatusCase{"AddNamedRefused", Act::MasterAdd, true, "档案", "档案的状态是 “已审核 ” , 不能增加新的记录"},
        StatusCase{"AddNamedNotAllowed", Act::MasterAdd, false, "档案", "档案的状态是 “ 已审核 ” , 不能增加新的记录"},
        StatusCase{"AddRefused", Act::MasterAdd, true, "", "主档纪录状态为：  “已审核 ”  的从档不能增加新记录"},
        StatusCase{"AddNotAllowed", Act::MasterAdd, false, "", "主档纪录状态为： “ 已审核 ”的从档不能增加新记录"},
        StatusCase{"EditNamedRefused", Act::MasterEdit, true, "档案", "档案的状态是 “已审核 ” , 不能修改记录"},
        StatusCase{"EditNamedNotAllowed", Act::MasterEdit, false, "档案", "档案的状态是 “ 已审核 ” , 不能修改记录"},
        StatusCase{"EditRefused", Act::MasterEdit, true, "", "主档纪录状态为：  “已审核 ”  的记录不能编辑"},
        StatusCase{"EditNotAllowed", Act::MasterEdit, false, "", "主档纪录状态为： “ 已审核 ”的记录不能编辑"},
        StatusCase{"DeleteNamed", Act::MasterDelete, false, "档案", "档案的状态是 “ 已审核 ” , 该记录不能删除"},
        StatusCase{"Delete", Act::MasterDelete, true, "", "主档纪录状态为： “ 已审核 ”   的记录不能删除"}),
    [](const testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

// A1 holds the allowed status and the next record holds none, and both may be edited without any
// message.
TEST_F(Fixture, StatusRulesLetEmptyAndAllowedStatusesThroughAndDetailsNeedAMaster)
{
    exec("ALTER TABLE VEL_ARCHIVE_MASTER_TABLE ADD COLUMN STATUS VARCHAR(10)");
    exec("UPDATE VEL_ARCHIVE_MASTER_TABLE SET STATUS = '未审核' WHERE ARCHIVE_RECORD_ID = 'A1'");
    TVelQuery *q = masterQuery();
    q->setActiveStatus(true);
    q->setStatusEditValue(QString::fromUtf8("未审核"));
    q->OpenQuery();
    q->EditRecord(); // allowed status
    q->CancelRecord();
    q->Next();
    q->EditRecord(); // empty status
    q->CancelRecord();
    EXPECT_TRUE(prompts.texts().isEmpty());

    // This master select finds no row, so adding a detail record aborts with a message. The detail
    // keeps its three rows and its Browse state.
    TVelQuery *master = masterQuery("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'G'");
    TVelQuery *detail = new TVelQuery(window.get());
    detail->setDatabase(&db);
    detail->setCachedUpdates(true);
    detail->SQL().setText("SELECT * FROM VEL_ARCHIVE_DETAIL_TABLE");
    detail->setQyMaster(master);
    master->OpenQuery();
    detail->OpenQuery();
    expectAbort([&] { detail->AddRecord(); });
    EXPECT_EQ(prompts.texts(), QStringList{"主数据库页面没有数据纪录，从数据页面不能有新的纪录"});
    EXPECT_EQ(detail->State(), DataSetState::Browse);
    EXPECT_EQ(detail->RecordCount(), 3);
}

// ---- deleting with detail rows ---------------------------------------------------------------

struct DeletePath
{
    const char *name;
    bool keyCondition; // the modify statement names the key: own statements
};

void PrintTo(const DeletePath &p, std::ostream *os) { *os << p.name; }

class MasterDeleteFixture : public VelQueryFixture
{
protected:
    // Without own statements, the modify statement is given no key condition, which sends the
    // delete down the cached-update path. The detail table, key column and detail label are set,
    // and the delete question is switched off before the open.
    TVelQuery *master(bool ownStatements)
    {
        TVelQuery *q = masterQuery();
        if (!ownStatements)
            q->UpdateObject()->ModifySQL().setLines({"update VEL_ARCHIVE_MASTER_TABLE", "set ARCHIVE_NAME = :ARCHIVE_NAME"});
        q->setDetailTable("VEL_ARCHIVE_DETAIL_TABLE");
        q->setKeyValue("ARCHIVE_RECORD_ID");
        q->setDetailDError(QString::fromUtf8("档案明细"));
        q->NoDeleteConfirm = true;
        q->OpenQuery();
        return q;
    }
    // Sorted ids, so comparisons do not depend on the order of storage.
    QStringList details() { return rows("SELECT DETAIL_RECORD_ID FROM VEL_ARCHIVE_DETAIL_TABLE ORDER BY 1"); }
};

class MasterDelete : public MasterDeleteFixture, public testing::WithParamInterface<DeletePath>
{
protected:
    // Chooses the delete path from the test parameter.
    TVelQuery *master() { return MasterDeleteFixture::master(GetParam().keyCondition); }
};

// Deleting A1 also removes C1 and C2 and leaves C3. NoDeleteConfirm skips the question once and is
// then cleared, and no pending change is left.
TEST_P(MasterDelete, TakesItsDetailRowsWithIt)
{
    TVelQuery *q = master();
    q->RemoveRecord();
    EXPECT_TRUE(q->Succeeded);
    EXPECT_TRUE(prompts.texts().isEmpty()) << "no question asked";
    EXPECT_EQ(masterIds(), (QStringList{"A2", "A3"}));
    EXPECT_EQ(details(), QStringList{"C3"});
    EXPECT_FALSE(q->UpdatesPending());
    EXPECT_FALSE(q->NoDeleteConfirm);
}

// The trigger refuses only A1's delete. The detail rows must survive as well, so the master delete
// and the detail delete succeed or fail together.
TEST_P(MasterDelete, WhoseOwnDeleteFailsKeepsItsDetails)
{
    exec("CREATE TRIGGER KEEP_A1 BEFORE DELETE ON VEL_ARCHIVE_MASTER_TABLE WHEN OLD.ARCHIVE_RECORD_ID = 'A1'"
         " BEGIN SELECT RAISE(ABORT, 'kept'); END");
    TVelQuery *q = master();
    EXPECT_ANY_THROW(q->RemoveRecord());
    // The error message is checked only on the own-statement path.
    if (GetParam().keyCondition) {
        EXPECT_EQ(prompts.texts(), QStringList{"数据删除过程发生错误"});
    }
    EXPECT_FALSE(q->Succeeded);
    EXPECT_EQ(masterIds(), (QStringList{"A1", "A2", "A3"}));
    EXPECT_EQ(details(), (QStringList{"C1", "C2", "C3"}));
    // The record is still shown, and no pending delete waits for a later apply.
    EXPECT_EQ(q->RecordCount(), 3);
    EXPECT_FALSE(q->UpdatesPending());
    exec("DROP TRIGGER KEEP_A1");
    // With the trigger dropped, ApplyUpdates still deletes nothing, which shows the failed delete
    // left no pending change.
    q->ApplyUpdates();
    EXPECT_EQ(masterIds(), (QStringList{"A1", "A2", "A3"}));
}

// The query's own statements write a delete (the path every window takes).
TEST_F(MasterDeleteFixture, WhoseCommitAnotherProgramRefusesKeepsTheRecordListedAndItsRows)
{
    // Own statements: the other connection's hold makes the delete's commit fail, and the
    // transaction is rolled back to depth 0.
    TVelQuery *q = master(true);
    testing_support::OtherReader reader(db.filePath());
    reader.hold();
    EXPECT_ANY_THROW(q->RemoveRecord());
    EXPECT_FALSE(q->Succeeded);
    EXPECT_EQ(db.transactionDepth(), 0);
    reader.release();
    EXPECT_EQ(masterIds(), (QStringList{"A1", "A2", "A3"}));
    EXPECT_EQ(details(), (QStringList{"C1", "C2", "C3"}));
    // The record the file still holds is still listed, current, and no
    // pending delete waits for a later apply.
    EXPECT_EQ(q->RecordCount(), 3);
    EXPECT_EQ(q->FieldByName("ARCHIVE_RECORD_ID").AsString(), "A1");
    EXPECT_FALSE(q->UpdatesPending());
    q->ApplyUpdates();
    EXPECT_EQ(masterIds(), (QStringList{"A1", "A2", "A3"}));

    // The same delete, once the other program has let go, is written.
    q->NoDeleteConfirm = true;
    // Once the other connection has let go, the same delete is written, and both the file and the
    // list drop to two records.
    q->RemoveRecord();
    EXPECT_TRUE(q->Succeeded);
    EXPECT_EQ(masterIds(), (QStringList{"A2", "A3"}));
    EXPECT_EQ(q->RecordCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Query, MasterDelete,
                         testing::Values(DeletePath{"OwnStatements", true}, DeletePath{"CachedUpdates", false}),
                         [](const testing::TestParamInfo<DeletePath> &info) { return std::string(info.param.name); });

// A key containing a quote is put into the child condition and into the detail delete with the
// quote doubled, so A'9 becomes 'A''9'.
TEST_F(Fixture, DetailDeleteAndChildConditionsQuoteTheirValues)
{
    // In SQL text, 'A''9' stores the value A'9.
    exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_NAME) VALUES ('A''9', 'x'), ('A0', 'y')");
    exec("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_RECORD_ID) VALUES ('A''9', 'C9'), ('A0', 'C0')");
    TVelQuery *child = new TVelQuery(window.get());
    child->setDatabase(&db);
    TVelQuery *q = masterQuery("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME IN ('x', 'y') ORDER BY 2");
    q->ChildOpen.Enabled = true;
    q->ChildOpen.ChildDataSet = child;
    q->ChildOpen.Sql = "SELECT * FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ";
    // The first link names ARCHIVE_RECORD_ID on both sides and is appended to the child statement
    // as name='value'.
    q->ChildOpen.Links[0] = {"ARCHIVE_RECORD_ID", "ARCHIVE_RECORD_ID", "c"};
    q->ChildOpen.Links[1] = {"NUMBER_FIELD1", "  ", "N"}; // no column: not a link
    q->setDetailTable("VEL_ARCHIVE_DETAIL_TABLE");
    q->setKeyValue("ARCHIVE_RECORD_ID");
    q->setQyDetail(child);
    q->OpenQuery();
    // Moving to A'9 opens the child with the condition built from the current record.
    ASSERT_TRUE(q->Locate("ARCHIVE_RECORD_ID", "A'9"));
    ASSERT_TRUE(child->Active());
    EXPECT_EQ(child->SQL().text(), "SELECT * FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID='A''9'");
    EXPECT_EQ(child->FieldByName("DETAIL_RECORD_ID").AsString(), "C9");

    prompts.answer(QMessageBox::Yes);
    q->RemoveRecord();
    // Only C9 is deleted and A0's C0 stays, so the quoted key matched just its own rows.
    EXPECT_EQ(rows("SELECT DETAIL_RECORD_ID FROM VEL_ARCHIVE_DETAIL_TABLE WHERE DETAIL_RECORD_ID IN ('C9', 'C0')"),
              QStringList{"C0"});
    EXPECT_EQ(rows("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A''9'"), QStringList{"0"});
}

// Without setKeyValue, the detail delete refuses with its message even though the confirmation is
// off. Nothing is deleted and every record stays listed.
TEST_F(Fixture, DetailDeleteWithoutKeyValueRefuses)
{
    TVelQuery *q = masterQuery();
    q->setDetailTable("VEL_ARCHIVE_DETAIL_TABLE");
    q->NoDeleteConfirm = true;
    q->OpenQuery();
    expectAbort([&] { q->RemoveRecord(); });
    EXPECT_EQ(prompts.texts(), QStringList{"没有KeyValue 属性"});
    EXPECT_EQ(masterIds(), (QStringList{"A1", "A2", "A3"}));
    EXPECT_EQ(q->RecordCount(), 3);
}

} // namespace
