#pragma once
// A data window in miniature for the query tests: a fresh register database, a
// window widget owning a TVelQuery over the archive records with the update
// statements the archive window uses, a stand-in list grid and data source,
// and the message recorder in place of the user.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <ostream>

#include "core/VelQuery.h"
#include "platform/DataEngine.h"
#include "platform/DataSource.h"
#include "platform/SilentAbort.h"
#include "platform/UpdateSql.h"
#include "support/TestSupport.h"

// Records what the query asks of its list grid; the loaded layout is set by the test.
class FakeListGrid : public QWidget, public VelQueryListGrid
{
public:
    using QWidget::QWidget;
    QWidget *gridWidget() override { return this; }
    void setSetColWidthChange(bool on) override { widthTracking = on; }
    bool StoreOrder() const override { return storeOrder; }
    void LoadColumnSettings() override { ++loads; }
    TGridLayoutLists *LoadedLayout() override { return &layout; }
    void DeleteFieldSetting(const QString &fieldName) override { deletedSettings << fieldName; }
    void setLayoutApplied(bool applied) override { layoutApplied = applied; }
    void ApplyColumnSettings() override
    {
        ++applies;
        layoutApplied = true;
    }
    bool HasActiveSumList() const override { return sumList; }
    void RecalcSumList() override { ++recalcs; }

    // One stored column: width in pixels and, with StoreOrder, its order.
    void store(const QString &name, int width, int order = 0)
    {
        layout.LayoutNames << name;
        layout.StoredNames << name;
        layout.LayoutWidths << QString::number(width);
        layout.StoredWidths << QString::number(width);
        layout.LayoutOrders << QString::number(order);
        layout.StoredOrders << QString::number(order);
    }

    TGridLayoutLists layout;
    bool storeOrder = false;
    bool widthTracking = true;
    bool layoutApplied = true;
    bool sumList = false;
    int loads = 0;
    int applies = 0;
    int recalcs = 0;
    QStringList deletedSettings;
};

// One entry of a window's field array.
inline TFieldsData entry(const char *name, const char *label, const char *type = "C", const char *footer = "")
{
    TFieldsData e;
    e.FieldName = name;
    e.DisplayLabel = QString::fromUtf8(label);
    e.FieldType = type;
    e.FooterKind = footer;
    return e;
}

class FakeDataSource : public VelQueryDataSource
{
public:
    void setActiveColor(bool on) override { changes << on; }
    QList<bool> changes;
};

class VelQueryFixture : public testing_support::TempFolderTest
{
protected:
    static constexpr const char *Master = "VEL_ARCHIVE_MASTER_TABLE";

    void SetUp() override
    {
        TempFolderTest::SetUp();
        db.open(dbFolder());
        window = std::make_unique<QWidget>();
        window->setObjectName("ArchiveForm");
        exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME,"
             " DATE_FIELD1, NUMBER_FIELD1) VALUES"
             " ('A1', '001', 'WS-0001', '合同一', '2024-01-05', 10.5),"
             " ('A2', '001', 'WS-0002', '报告二', NULL, NULL),"
             " ('A3', '002', 'KJ-0001', '图纸三', '2024-03-07', 30)");
        exec("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_RECORD_ID, DETAIL_ARCHIVE_NAME) VALUES"
             " ('A1', 'C1', '页一'), ('A1', 'C2', '页二'), ('A2', 'C3', '页三')");
    }
    void TearDown() override
    {
        window.reset();
        db.close();
        TempFolderTest::TearDown();
    }

    void exec(const QString &sql) { db.exec(sql); }

    // The update statements of the archive window: the columns the tests use,
    // keyed on the old record id.
    UpdateSql *masterStatements()
    {
        auto *u = new UpdateSql(window.get());
        u->InsertSQL().setLines({"insert into VEL_ARCHIVE_MASTER_TABLE",
                                 "  (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME, DATE_FIELD1,",
                                 "   NUMBER_FIELD1, EDIT_NAME, EDIT_DATE, CREATE_NAME, CREATE_DATE)",
                                 "values",
                                 "  (:ARCHIVE_RECORD_ID, :ARCHIVE_TYPE_ID, :ARCHIVE_ID, :ARCHIVE_NAME, :DATE_FIELD1,",
                                 "   :NUMBER_FIELD1, :EDIT_NAME, :EDIT_DATE, :CREATE_NAME, :CREATE_DATE)"});
        u->ModifySQL().setLines({"update VEL_ARCHIVE_MASTER_TABLE", "set", "  ARCHIVE_RECORD_ID = :ARCHIVE_RECORD_ID,",
                                 "  ARCHIVE_TYPE_ID = :ARCHIVE_TYPE_ID,", "  ARCHIVE_ID = :ARCHIVE_ID,",
                                 "  ARCHIVE_NAME = :ARCHIVE_NAME,", "  DATE_FIELD1 = :DATE_FIELD1,",
                                 "  NUMBER_FIELD1 = :NUMBER_FIELD1,", "  EDIT_NAME = :EDIT_NAME,",
                                 "  EDIT_DATE = :EDIT_DATE", "where", "  ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID"});
        u->DeleteSQL().setLines({"delete from VEL_ARCHIVE_MASTER_TABLE", "where",
                                 "  ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID"});
        return u;
    }

    // A query configured as the form bases configure one: local dialect,
    // cached updates, the update statements, the table name.
    TVelQuery *masterQuery(const QString &sql = "SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID")
    {
        auto *q = new TVelQuery(window.get());
        q->setObjectName("Query");
        q->setDatabase(&db);
        q->setSqlType(urStandard);
        q->setCachedUpdates(true);
        q->setUpdateObject(masterStatements());
        q->setTableName(Master);
        q->SQL().setText(sql);
        return q;
    }

    // Every row of a statement as "a|b|c".
    QStringList rows(const QString &sql)
    {
        return testing_support::statementRows(db, sql, QStringLiteral("<null>"));
    }
    QStringList masterIds() { return rows("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY 1"); }

    // Runs an operation that is expected to end with a silent abort.
    template <typename Fn>
    static void expectAbort(Fn &&fn)
    {
        EXPECT_THROW(fn(), SilentAbort);
    }

    Database db;
    std::unique_ptr<QWidget> window;
    testing_support::PromptRecorder prompts;
};
