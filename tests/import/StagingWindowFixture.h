#pragma once
// A register with three archive types (文书 001 with 合同 001001, 会计 002),
// the default field definitions (only the number offered for sorting), a user
// with the rights of the staging window and of the archive window, and
// helpers to stage records, write workbooks and drive the staging window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>
#include <xlsxwriter.h>

#include "core/FieldDefinitions.h"
#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "framework/FindFormDialog.h"
#include "framework/VelEdit.h"
#include "framework/VelTreeView.h"
#include "import/IntoArchiveForm.h"
#include "platform/DataEngine.h"
#include "platform/SilentAbort.h"
#include "support/TestSupport.h"

namespace staging_test {

using testing_support::click;
using testing_support::u8;

class StagingWindowTest : public testing_support::SignedInTest
{
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        SessionDate = "2024-03-15";
        db().exec("DELETE FROM SYS_RIGHT_TABLE");
        grant(5, true);
        grant(2, true);
        db().exec(u8("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID) VALUES "
                     "('001', 1, '文书', 'G001'), ('002', 2, '会计', 'G001'), ('001001', 1, '合同', '001')"));
        FieldDefinitions::seedDefaults(db(), FieldRecordKind::Master);
        db().exec(u8("UPDATE SYS_ARCHIVE_FIELD_TABLE SET FIELD_ORDER_TYPE = '否' WHERE FIELD_NAME <> 'ARCHIVE_ID'"));
    }
    void TearDown() override
    {
        delete window;
        window = nullptr;
        SignedInTest::TearDown();
    }

    void grant(int program, bool add)
    {
        db().exec(QStringLiteral("DELETE FROM SYS_RIGHT_TABLE WHERE USE_ID = 'u01' AND PROGRAM_ID = %1").arg(program));
        db().exec(u8("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, ADD_RIGHT, BROWSE_RIGHT, PRINT_RIGHT, "
                     "VERIFY_RIGHT) VALUES ('u01', 1, :P, :A, '是', '是', '是')"),
                  {{"P", program}, {"A", add ? u8("是") : u8("否")}});
    }

    void stage(const QString &id, const QString &type, const QString &number, const QString &name = QString())
    {
        db().exec("INSERT INTO VEL_TARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME,"
                  " CREATE_NAME, CREATE_DATE) VALUES (:a, :b, :c, :d, 'x', '2024-01-02')",
                  {{"a", id}, {"b", type}, {"c", number}, {"d", name.isNull() ? u8("名称") + id : name}});
    }
    QStringList column(const QString &sql)
    {
        QStringList out;
        auto st = db().prepare(sql);
        while (st->step())
            out << (st->isNull(0) ? QStringLiteral("-") : st->value(0).toString());
        return out;
    }
    QStringList stagedIds() { return column("SELECT ARCHIVE_RECORD_ID FROM VEL_TARCHIVE_MASTER_TABLE ORDER BY 1"); }
    QStringList archivedNumbers() { return column("SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY 1"); }

    // A workbook whose first row holds the titles; every cell as text.
    // The titles go into the 0-based sheet row `titleRow`, the rows below them.
    QString writeBook(const QStringList &titles, const QList<QStringList> &rows, int titleRow = 0)
    {
        const QString path = filePath(QStringLiteral("book%1.xlsx").arg(++m_books));
        lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        for (int c = 0; c < titles.size(); ++c)
            worksheet_write_string(ws, lxw_row_t(titleRow), lxw_col_t(c), titles[c].toUtf8().constData(), nullptr);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                if (!rows[r][c].isEmpty())
                    worksheet_write_string(ws, lxw_row_t(titleRow + 1 + r), lxw_col_t(c),
                                           rows[r][c].toUtf8().constData(), nullptr);
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return path;
    }

    // Queues the find dialog's answer: "全部数据" (true) or a cancel (false).
    void answerFind(bool allData)
    {
        prompts.onDialog([allData](QDialog *d) {
            if (!allData)
                return int(QDialog::Rejected);
            d->show();
            d->findChild<QPushButton *>("AllDataButton")->click();
            return d->result();
        });
    }
    // Queues a find of one condition: caption, relation, value.
    void answerFind(const QString &caption, const QString &relation, const QString &value)
    {
        prompts.onDialog([=](QDialog *d) {
            auto *find = static_cast<TVelFindForm *>(d);
            find->show();
            find->ComboBox1->setCurrentIndex(find->ComboBox1->findText(caption));
            find->ComboBox2->setCurrentIndex(find->ComboBox2->findText(relation));
            find->TextEdit->setText(value);
            find->DownButton->click();
            find->SureButton->click();
            return find->result();
        });
    }

    // Opens the window; the find dialog of the first show gets `allData`.
    TIntoArchiveForm *open(bool allData = false)
    {
        answerFind(allData);
        window = TVelBaseForm::Create<TIntoArchiveForm>();
        window->show();
        QApplication::processEvents();
        return window;
    }
    // Expands the path to the type and selects it ("" selects the root).
    void select(const QString &id)
    {
        TVelTreeView *tree = window->VelTreeView;
        QTreeWidgetItem *node = tree->RootNode;
        tree->expandItem(node);
        for (int len = 3; len <= id.size(); len += 3) {
            QTreeWidgetItem *next = nullptr;
            for (int i = 0; i < node->childCount(); ++i)
                if (tree->GetNodeId(node->child(i)) == id.left(len))
                    next = node->child(i);
            ASSERT_NE(next, nullptr) << id.left(len).toStdString();
            node = next;
            if (len < id.size())
                tree->expandItem(node);
        }
        tree->setCurrentItem(node);
        QApplication::processEvents();
    }
    QStringList listedIds()
    {
        QStringList out;
        TVelQuery *q = window->Query;
        if (!q->Active())
            return out;
        for (q->First(); !q->Eof(); q->Next())
            out << q->FieldByName("ARCHIVE_RECORD_ID").AsString();
        q->First();
        return out;
    }

    testing_support::PromptRecorder prompts;
    TIntoArchiveForm *window = nullptr;

private:
    int m_books = 0;
};

} // namespace staging_test
