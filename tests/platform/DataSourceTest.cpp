// Data sources, data links, a data-aware edit built on them, and the grid model.
#include "DataSetFixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "platform/DataSetTableModel.h"
#include "platform/DataSource.h"

namespace {

// Records every notice a link hears.
class RecordingLink : public DataLink
{
public:
    QStringList log;

protected:
    void activeChanged() override { log << "active"; }
    void editingChanged() override { log << "editing"; }
    void recordChanged(const Field *f) override { log << (f ? "field " + f->FieldName() : QString("record")); }
    void dataSetChanged() override { log << "changed"; }
    void dataSetScrolled(int d) override { log << QString("scrolled %1").arg(d); }
    void layoutChanged() override { log << "layout"; }
    void recordInserted(int row) override { log << QString("inserted %1").arg(row); }
    void recordRemoved(int row) override { log << QString("removed %1").arg(row); }
    void updateData() override { log << "update"; }
};

// What a data-aware edit of the framework does with a field data link.
class BoundEdit : public QLineEdit
{
public:
    explicit BoundEdit(DataSource *source, const QString &field)
    {
        link.setDataSource(source);
        link.setFieldName(field);
        link.OnDataChange = [this] { setText(link.field() ? link.field()->AsString() : QString()); };
        link.OnUpdateData = [this] { link.field()->setAsString(text()); };
        link.OnEditingChange = [this] { ++editingChanges; };
        link.Reset();
    }
    FieldDataLink link;
    int editingChanges = 0;

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (!e->text().isEmpty() && !link.Edit()) // browsing without AutoEdit: the key is refused
            return;
        QLineEdit::keyPressEvent(e);
        link.setModified();
    }
};

TEST_F(DataSetFixture, LinksHearEveryChange)
{
    auto q = archives();
    q->setCachedUpdates(true);
    DataSource source(q.get());
    RecordingLink link;
    link.setDataSource(&source);
    QStringList stateChanges;
    source.OnStateChange = [&](DataSource &s) {
        stateChanges << QString::number(int(s.State()));
        EXPECT_EQ(link.Active(), s.State() != DataSetState::Inactive) << "links hear it first";
    };
    link.log.clear();

    q->Open();
    q->Next();
    q->Edit();
    q->FieldByName("ARCHIVE_NAME").setAsString("x");
    q->Post();
    q->Append();
    q->Cancel();
    q->FieldByName("ARCHIVE_NAME").setVisible(false);
    q->Delete();
    EXPECT_EQ(link.log, QStringList({"active", "scrolled 1", "editing", "record", "field ARCHIVE_NAME", "update",
                                     "editing", "record", "inserted 5", "editing", "editing", "removed 5", "layout",
                                     "removed 4"}));
    EXPECT_EQ(stateChanges, QStringList({"1", "2", "1", "3", "1"}));
    link.log.clear();
    q->Close();
    EXPECT_EQ(link.log, QStringList({"active"}));
    EXPECT_EQ(source.State(), DataSetState::Inactive);
}

TEST_F(DataSetFixture, DisableControlsHoldsNoticesUntilTheLastEnable)
{
    auto q = archives();
    q->setCachedUpdates(true);
    DataSource source(q.get());
    RecordingLink link;
    link.setDataSource(&source);
    q->Open();
    link.log.clear();

    q->DisableControls();
    q->DisableControls();
    q->Next();
    q->Edit();
    q->FieldByName("ARCHIVE_NAME").setAsString("quiet");
    q->Post();
    q->Delete();
    q->EnableControls();
    // Only the request to write typed values back reaches the links, so that
    // nothing typed is lost by a post made while controls are disabled.
    EXPECT_EQ(link.log, QStringList({"update"}));
    EXPECT_TRUE(q->ControlsDisabled());
    link.log.clear();
    q->EnableControls();
    EXPECT_EQ(link.log, QStringList({"changed"}));
    EXPECT_FALSE(q->ControlsDisabled());
    q->EnableControls(); // one too many does nothing
    EXPECT_EQ(link.log.size(), 1);

    // A state that changed meanwhile is told first.
    link.log.clear();
    q->DisableControls();
    q->Edit();
    q->EnableControls();
    EXPECT_EQ(link.log, QStringList({"editing", "changed"}));
    q->Cancel();

    // Nothing happened: nothing is told.
    link.log.clear();
    q->DisableControls();
    q->EnableControls();
    EXPECT_TRUE(link.log.isEmpty());

    // Reopened while disabled: a bound edit shows the new field's value.
    BoundEdit edit(&source, "ARCHIVE_RECORD_ID");
    EXPECT_EQ(edit.text(), "A3");
    q->DisableControls();
    q->Close();
    q->SQL().setText("SELECT * FROM ARCHIVE ORDER BY ARCHIVE_RECORD_ID DESC");
    q->Open();
    EXPECT_EQ(edit.text(), "A3");
    q->EnableControls();
    EXPECT_EQ(edit.text(), "A5");
}

TEST_F(DataSetFixture, BoundEditWritesBackBeforePost)
{
    auto q = archives();
    q->setCachedUpdates(true);
    DataSource source(q.get());
    source.setAutoEdit(false);
    BoundEdit name(&source, "ARCHIVE_NAME");
    BoundEdit date(&source, "DATE_FIELD1");
    EXPECT_EQ(name.text(), "");
    q->Open();
    EXPECT_EQ(name.text(), QString::fromUtf8("合同一"));
    EXPECT_EQ(date.text(), "2024-01-05");

    // Without AutoEdit typing is refused while browsing.
    QTest::keyClicks(&name, "x");
    EXPECT_EQ(q->State(), DataSetState::Browse);
    EXPECT_EQ(name.text(), QString::fromUtf8("合同一"));

    // With it, typing starts editing; the text reaches the field at the post.
    source.setAutoEdit(true);
    QTest::keyClicks(&name, "X");
    EXPECT_EQ(q->State(), DataSetState::Edit);
    EXPECT_EQ(name.editingChanges, 1);
    EXPECT_EQ(q->FieldByName("ARCHIVE_NAME").AsString(), QString::fromUtf8("合同一"));
    q->Post();
    EXPECT_EQ(q->FieldByName("ARCHIVE_NAME").AsString(), QString::fromUtf8("合同一X"));
    EXPECT_EQ(name.editingChanges, 2);

    // A bad date typed into the edit stops the post with the date message.
    q->Edit();
    date.selectAll();
    QTest::keyClicks(&date, "2024-13-01");
    try {
        q->Post();
        ADD_FAILURE();
    } catch (const ConversionError &e) {
        EXPECT_TRUE(e.message().contains("is not a valid date"));
    }
    EXPECT_EQ(q->State(), DataSetState::Edit);
    q->Cancel();
    EXPECT_EQ(date.text(), "2024-01-05");

    // Moving shows the next record; a read-only field refuses typing.
    q->Next();
    EXPECT_EQ(name.text(), QString::fromUtf8("图纸二"));
    q->FieldByName("ARCHIVE_NAME").setReadOnly(true);
    QTest::keyClicks(&name, "y");
    EXPECT_EQ(q->State(), DataSetState::Browse);
    EXPECT_FALSE(name.link.CanModify());

    // The source outlives neither its data set nor its links.
    q.reset();
    EXPECT_EQ(source.dataSet(), nullptr);
    EXPECT_EQ(name.link.field(), nullptr);
}

// ---- the grid model ---------------------------------------------------------------------

TEST_F(DataSetFixture, TableModelFollowsRecordsWithoutReloading)
{
    auto q = archives();
    q->setCachedUpdates(true);
    DataSetTableModel model(q.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    q->Open();
    ASSERT_EQ(model.rowCount(), 5);
    ASSERT_EQ(model.columnCount(), 5);
    q->FieldByName("ARCHIVE_NAME").setDisplayLabel(QString::fromUtf8("档案名称"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("档案名称"));
    EXPECT_EQ(model.data(model.index(3, 4)).toString(), "40.25");
    EXPECT_EQ(model.data(model.index(3, 4), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    q->setRecNo(2);
    q->Insert();
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.currentRow(), 1);
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), "*");
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A15");
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "A15"); // the record being edited shows live
    EXPECT_FALSE(changed.isEmpty());
    q->Cancel();
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 1);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "A2");

    q->Append();
    q->FieldByName("ARCHIVE_RECORD_ID").setAsString("A6");
    q->Post();
    EXPECT_EQ(inserted.size(), 2);
    EXPECT_EQ(inserted[1][1].toInt(), 5);
    EXPECT_EQ(model.data(model.index(5, 0)).toString(), "A6");
    q->setRecNo(4);
    q->Delete();
    EXPECT_EQ(removed.size(), 2);
    EXPECT_EQ(removed[1][1].toInt(), 3);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.data(model.index(3, 0)).toString(), "A5");
    EXPECT_EQ(reset.size(), 0);

    // Hiding a field takes its column away; cancelling the cache redraws all.
    q->FieldByName("ARCHIVE_TYPE_ID").setVisible(false);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.fieldAt(1)->FieldName(), "ARCHIVE_NAME");
    q->CancelUpdates();
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.data(model.index(3, 0)).toString(), "A4");
    q->Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

TEST_F(DataSetFixture, TableModelAndSelectionFollowEachOther)
{
    auto q = archives();
    DataSource source(q.get());
    DataSetTableModel model(&source);
    QTableView view;
    view.setModel(&model);
    model.attachSelectionModel(view.selectionModel());
    q->Open();
    EXPECT_EQ(view.currentIndex().row(), 0);

    view.setCurrentIndex(model.index(3, 1));
    EXPECT_EQ(q->RecNo(), 4);
    q->Locate("ARCHIVE_RECORD_ID", "A2");
    EXPECT_EQ(view.currentIndex().row(), 1);
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), QString::fromUtf8("▶"));
    EXPECT_EQ(model.headerData(3, Qt::Vertical).toString(), "");

    // A move the data set refuses leaves the selection on the current record;
    // the error is reported apart from the selection's signal.
    std::exception_ptr reported;
    DataSetTableModel::setErrorReporter([&](std::exception_ptr e) { reported = e; });
    q->BeforeScroll = [](DataSet &) { throw DataSetError("refused"); };
    view.setCurrentIndex(model.index(4, 0));
    DataSetTableModel::setErrorReporter(nullptr);
    EXPECT_EQ(q->RecNo(), 2);
    EXPECT_EQ(view.currentIndex().row(), 1);
    ASSERT_TRUE(reported);
    EXPECT_THROW(std::rethrow_exception(reported), DataSetError);
}

// A job removing many records tells the view a bounded number of times,
// not once a record: the first removal at once, the rest when the event
// loop next runs, as one removal of a run of rows or one reset for many
// runs. Meanwhile every row shows its own record or none, and afterwards
// the record that moved into the last removed row's place is current.
TEST_F(DataSetFixture, ManyRemovalsAreToldToTheViewTogether)
{
    inTransaction(db, [&] {
        for (int i = 1; i <= 1000; ++i)
            db.exec("INSERT INTO ARCHIVE (ARCHIVE_RECORD_ID, ARCHIVE_NAME) VALUES (:ID, 'x')",
                    {{"ID", QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0'))}});
    });
    const struct
    {
        const char *what;
        bool skipEveryOther; // removes every other record: many runs of rows
        int leftAfter;
    } cases[] = {{"the first 1,000 records in turn", false, 5}, {"every other record", true, 503}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto q = archives();
        q->setCachedUpdates(true);
        DataSource source(q.get());
        DataSetTableModel model(&source);
        QTableView view;
        view.setModel(&model);
        model.attachSelectionModel(view.selectionModel());
        q->Open();
        ASSERT_EQ(model.rowCount(), 1005);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        Field *id = &q->FieldByName("ARCHIVE_RECORD_ID");

        q->setRecNo(6);
        for (int done = 0; done < (c.skipEveryOther ? 502 : 1000); ++done) {
            q->Delete();
            if (c.skipEveryOther)
                q->Next();
        }
        ASSERT_EQ(q->RecordCount(), c.leftAfter);
        EXPECT_LE(removed.size() + reset.size(), 1);
        // Held: each row shows its own record or none, each record once, and
        // the current record's row is marked. A record the walk did not read
        // shows empty, marked unread, until read after the paint.
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QString text = model.data(model.index(row, 0)).toString();
            if (model.recordAt(row) < 0) {
                EXPECT_TRUE(text.isEmpty()) << row;
                continue;
            }
            if (text.isEmpty() && model.headerData(row, Qt::Vertical).toString() == QString::fromUtf8("？")) {
                shown << q->textAt(model.recordAt(row), id);
                continue;
            }
            EXPECT_EQ(text, q->textAt(model.recordAt(row), id)) << row;
            shown << text;
        }
        EXPECT_EQ(shown, column(*q, "ARCHIVE_RECORD_ID"));
        EXPECT_EQ(model.recordAt(model.currentRow()), q->RecNo() - 1);
        EXPECT_EQ(model.headerData(model.currentRow(), Qt::Vertical).toString(), QString::fromUtf8("▶"));

        // What is told then keeps the model consistent, as a view reads it.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QApplication::processEvents();
        EXPECT_LE(removed.size() + reset.size(), 3);
        ASSERT_EQ(model.rowCount(), c.leftAfter);
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.data(model.index(row, 0)).toString(), q->textAt(row, id)) << row;
        EXPECT_EQ(view.currentIndex().row(), q->RecNo() - 1);
        EXPECT_EQ(model.headerData(q->RecNo() - 1, Qt::Vertical).toString(), QString::fromUtf8("▶"));
    }
}

} // namespace
