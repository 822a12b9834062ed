/*
 * Sets up a signed-in admin test with three archive rows, A1 to A3, and a query over them in
 * record-id order. Tests then add detail rows, set the auto-number switch, count with SQL, and
 * open the detail list on that query. The list exists only after openList, and column() reads it.
 */
#pragma once
// A register of three archive records with detail records, the caller's
// archive query over it, and the detail list shown over that query.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>

#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "framework/RunModal.h"
#include "platform/DataEngine.h"
#include "platform/SqlQuery.h"
#include "records/SelectArchivesDetailForm.h"
#include "support/TestSupport.h"

class DetailFixture : public testing_support::SignedInTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the database and sign-in exist before the inserts.
        SignedInTest::SetUp();
        CurrentUserIsAdmin = true;
        ArchiveIdCaption = QStringLiteral("档案编号");
        ArchiveNameCaption = QStringLiteral("档案名称");
        ProgramFolder = dbFolder();
        Database &db = Database::instance();
        db.exec(QStringLiteral("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME) VALUES "
                               "('A1', 'WS-001', '关于档案整理的通知'), ('A2', 'WS-002', '年度工作总结'),"
                               " ('A3', 'WS-003', '会议纪要')"));
        master = new SqlQuery;
        master->SQL().setText(QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"));
        // Ordering by record id puts A1 first.
        master->Open();
    }
    void TearDown() override
    {
        // The list goes before master, so it never outlives the query its MasterDataSet points to.
        delete list.data();
        delete master;
        SignedInTest::TearDown();
    }

    static void setAutoNumber(bool on)
    {
        Database::instance().exec(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('档案明细编号', :V)"),
                                  {{QStringLiteral("V"), on ? QStringLiteral("是") : QStringLiteral("否")}});
    }
    static void addDetail(const QString &archive, const QString &number, const QString &recordId,
                          const QString &name = QStringLiteral("明细"))
    {
        Database::instance().exec(
            QStringLiteral("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_ARCHIVE_ID, "
                           "DETAIL_RECORD_ID, DETAIL_ARCHIVE_NAME, CREATE_NAME, CREATE_DATE) VALUES (:A, :N, :R, :M, "
                           "'李四', '2020-01-02')"),
            {{QStringLiteral("A"), archive}, {QStringLiteral("N"), number}, {QStringLiteral("R"), recordId},
             {QStringLiteral("M"), name}});
    }
    // Takes the first value the SQL returns as an int; a non-numeric result reads as 0.
    static int count(const QString &sql) { return Database::instance().scalar(sql).toInt(); }

    // The list over the archive query's current record, shown as its caller shows it.
    TSelectArchivesDetailForm *openList(TProgramRights rights = allRights(), bool hideSettings = false)
    {
        list = TVelAppPopForm::Create<TSelectArchivesDetailForm>();
        list->MasterDataSet = master;
        list->Rights = rights;
        // The button is hidden before show(), so the list first appears without it.
        if (hideSettings)
            list->button_Ok->hide();
        list->show();
        // EXPECT rather than ASSERT, so the list is still returned if exposure times out.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list.data()));
        return list.data();
    }
    static TProgramRights allRights()
    {
        TProgramRights r;
        r.Add = r.Edit = r.Delete = r.Browse = r.Print = r.Currency = true;
        return r;
    }
    // The texts of one column of the list's query.
    QStringList column(const char *field) const
    {
        QStringList texts;
        // Walks the query from First to Eof and leaves it at Eof; callers needing a current record
        // must move it back.
        for (list->Query->First(); !list->Query->Eof(); list->Query->Next())
            texts << list->Query->FieldByName(QLatin1String(field)).AsString();
        return texts;
    }

    testing_support::PromptRecorder prompts;
    SqlQuery *master = nullptr;
    // QPointer clears itself if the form is destroyed elsewhere, making TearDown's delete a no-op.
    QPointer<TSelectArchivesDetailForm> list;
};
