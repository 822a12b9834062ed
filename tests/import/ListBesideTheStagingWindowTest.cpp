// The archive window's list beside the staging window writing to the same
// register: the list stays what it was when it opened. Its walk, its count,
// its grid and its footers agree with SQL over the records listed, whatever
// the other window adds, and a record moved out of the shown type stays
// listed with its values counted.
#include "StagingWindowFixture.h"

#include <QAbstractItemModel>
#include <QMessageBox>
#include <QToolButton>

#include "framework/SelectArchivesTypeForm.h"
#include "framework/SelectItemQueryForm.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelRadioGroup.h"
#include "platform/Field.h"
#include "records/ArchiveForm.h"
#include "records/EditArchivesForm.h"
#include "framework/FieldLayoutPanel.h"
#include "framework/VelDBEdit.h"

using namespace staging_test;

namespace {

constexpr int Records = 300;

class ListBesideTheStagingWindow : public StagingWindowTest
{
protected:
    void SetUp() override
    {
        StagingWindowTest::SetUp();
        db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
                     "FIELD_WIDTH, FIELD_DISPLAY_WIDTH, FIELD_ORDER, FIELD_ORDER_TYPE, FIELD_ITERATION) VALUES "
                     "('NUMBER_FIELD1', '页数', 'Float', 'T', 0, 8, 7, '否', 1)"));
        fillRecords();
        // Staged records of the shown type numbered among the first page
        // (N-0105 ...) and among the rows not read yet (N-2505 ...).
        for (int i = 0; i < 5; ++i) {
            stage(QStringLiteral("S%1").arg(i), "001001", QStringLiteral("N-%1").arg(105 + i * 100, 4, 10, QLatin1Char('0')));
            stage(QStringLiteral("S%1").arg(i + 5), "001001", QStringLiteral("N-%1").arg(2505 + i * 100));
        }
        db().exec("UPDATE VEL_TARCHIVE_MASTER_TABLE SET NUMBER_FIELD1 = 1000");
    }
    // R001..R300 numbered N-0010, N-0020, ... with 1.25, 2.25, ... pages.
    void fillRecords()
    {
        db().exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE");
        db().exec("DELETE FROM VEL_ARCHIVE_DETAIL_TABLE");
        inTransaction(db(), [&] {
            auto st = db().prepare("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID,"
                                   " ARCHIVE_NAME, NUMBER_FIELD1) VALUES (:ID, '001001', :NO, :NAME, :PAGES)");
            for (int i = 1; i <= Records; ++i) {
                st->reset();
                st->bind("ID", QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0')));
                st->bind("NO", QStringLiteral("N-%1").arg(i * 10, 4, 10, QLatin1Char('0')));
                st->bind("NAME", u8("档案") + QString::number(i));
                st->bind("PAGES", i + 0.25);
                st->step();
            }
        });
    }
    void TearDown() override
    {
        delete archive;
        StagingWindowTest::TearDown();
    }

    TArchiveForm *openArchive()
    {
        answerFind(true);
        archive = TVelBaseForm::Create<TArchiveForm>();
        archive->show();
        QApplication::processEvents();
        return archive;
    }
    // The batch menu of either window: item `index` (0-based).
    void choose(int index)
    {
        prompts.onDialog([index](QDialog *d) {
            auto *menu = qobject_cast<TSelectItemQueryForm *>(d);
            EXPECT_NE(menu, nullptr);
            if (!menu)
                return int(QDialog::Rejected);
            menu->RadioGroup->setItemIndex(index);
            menu->Button_ok->click();
            return menu->result();
        });
    }
    // The staging window verifies every staged record of type 001.
    void verifyStaged()
    {
        open(true);
        select("001");
        choose(0); // 批量审核
        click(window->Button_Other);
        ASSERT_TRUE(stagedIds().isEmpty());
        ASSERT_EQ(db().scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE").toInt(), Records + 10);
        QApplication::processEvents();
    }
    // The records the archive window lists, walked as a job walks them.
    QStringList walked()
    {
        QStringList ids;
        for (archive->Query->First(); !archive->Query->Eof(); archive->Query->Next())
            ids << archive->Query->FieldByName("ARCHIVE_RECORD_ID").AsString();
        archive->Query->First();
        return ids;
    }
    static QStringList originalIds()
    {
        QStringList ids;
        for (int i = 1; i <= Records; ++i)
            ids << QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0'));
        return ids;
    }
    double pagesOf(const QStringList &ids)
    {
        return db().scalar("SELECT TOTAL(NUMBER_FIELD1) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID IN ('"
                           + ids.join("','") + "')")
            .toDouble();
    }
    double footer(const char *field)
    {
        TVelNDBGrid *grid = archive->DBGrid1;
        return grid->FooterText(grid->ColumnOfField(field)).remove(',').toDouble();
    }
    // What the user sees and what a walk meets agree with SQL over `ids`.
    void expectListed(const QStringList &ids)
    {
        EXPECT_EQ(walked(), ids);
        EXPECT_EQ(archive->Query->RecordCount(), ids.size());
        EXPECT_EQ(archive->DBGrid1->model()->rowCount(), ids.size());
        EXPECT_EQ(footer("ARCHIVE_ID"), ids.size());
        EXPECT_DOUBLE_EQ(footer("NUMBER_FIELD1"), pagesOf(ids));
    }

    // The records the list holds, walked, and the footers against SQL over
    // them; the footers are read first, before the walk reads every row.
    void expectFootersTotalTheList()
    {
        QApplication::processEvents();
        const double count = footer("ARCHIVE_ID");
        const double pages = footer("NUMBER_FIELD1");
        const QStringList ids = walked();
        EXPECT_EQ(count, ids.size());
        EXPECT_DOUBLE_EQ(pages, pagesOf(ids));
    }
    void deleteRecord(int recNo)
    {
        archive->Query->setRecNo(recNo);
        prompts.answer(QMessageBox::Yes); // 请确认是否删除
        click(archive->button_delete);
    }
    // The editor the archive window opens from `button`, driven by `edit`
    // and saved with its F8 button.
    void inEditor(QAbstractButton *button, std::function<void(TEditArchivesForm *)> edit)
    {
        prompts.onDialog([edit](QDialog *d) {
            auto *editor = qobject_cast<TEditArchivesForm *>(d);
            EXPECT_NE(editor, nullptr);
            if (!editor)
                return int(QDialog::Rejected);
            editor->show();
            QApplication::processEvents();
            edit(editor);
            editor->button_save->click();
            return int(QDialog::Accepted);
        });
        click(button);
    }
    QString stored(const QString &sql) { return db().scalar(sql).toString(); }
    static void type(QLineEdit *editor, const QString &text)
    {
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        editor->selectAll();
        editor->insert(text); // as typed: the field hears of the edit
    }

    TArchiveForm *archive = nullptr;
};

TEST_F(ListBesideTheStagingWindow, ABatchDeleteDeletesTheRecordsListedAndNoneAddedBesideIt)
{
    openArchive();
    ASSERT_EQ(archive->Query->RecordCount(), Records);
    ASSERT_LT(archive->Query->RowsRead(), Records);
    verifyStaged();
    archive->activateWindow();
    expectListed(originalIds());

    prompts.clear();
    prompts.answer(QMessageBox::Yes); // a backup was made
    choose(1); // 批量删除
    prompts.answer(QMessageBox::Yes); // 是否开始删除
    click(archive->button_save);
    EXPECT_EQ(column("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY 1"),
              (QStringList{"S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9"}));
}

TEST_F(ListBesideTheStagingWindow, FootersTotalTheRecordsListedWhateverIsMovedOrAdded)
{
    openArchive();
    ASSERT_NE(SelectArchiveTypeNode(*archive->VelTreeView, "001"), nullptr);
    QApplication::processEvents();
    ASSERT_EQ(archive->Query->RecordCount(), Records);

    // 移动F9 of the current record out of the shown type: it stays listed,
    // its pages still counted.
    prompts.onDialog([this](QDialog *d) {
        auto *picker = qobject_cast<TSelectArchivesTypeForm *>(d);
        EXPECT_NE(picker, nullptr);
        if (!picker)
            return int(QDialog::Rejected);
        EXPECT_EQ(d->parentWidget(), archive);
        SelectArchiveTypeNode(*picker->VelTreeView, "002");
        picker->Button_ok->click();
        return picker->result();
    });
    archive->Query->setRecNo(150);
    click(archive->button_cancel);
    ASSERT_EQ(db().scalar("SELECT ARCHIVE_TYPE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'R150'"), "002");
    EXPECT_EQ(archive->Query->FieldByName("ARCHIVE_TYPE_ID").AsString(), "002");
    expectListed(originalIds());

    // Ten records of the shown type verified in the staging window: the list
    // and its footers stay as they were until it opens again.
    verifyStaged();
    expectListed(originalIds());
    ASSERT_NE(SelectArchiveTypeNode(*archive->VelTreeView, "002"), nullptr);
    ASSERT_NE(SelectArchiveTypeNode(*archive->VelTreeView, "001"), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(archive->Query->RecordCount(), Records - 1 + 10);
}

} // namespace

// Every write of the window's own changes the footers by its difference,
// wherever the record lies (read, read late, after the last row) and after
// another window's delete is met.
TEST_F(ListBesideTheStagingWindow, OwnWritesChangeTheFootersByTheirDifference)
{
    const struct
    {
        const char *name;
        std::function<void()> act;
    } cases[] = {
        {"删除 of a record read", [this] { deleteRecord(50); }},
        {"删除 of a record read late", [this] { deleteRecord(250); }},
        {"删除 after the last row is read",
         [this] {
             archive->Query->Last();
             deleteRecord(100);
         }},
        {"删除 after another window's delete is met",
         [this] {
             db().exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID IN ('R049', 'R051', 'R251')");
             walked(); // meets them
             deleteRecord(50);
             deleteRecord(249);
         }},
        {"删除 refused by its detail rows",
         [this] {
             db().exec("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_RECORD_ID) VALUES ('R050', 'D1')");
             db().exec("CREATE TRIGGER kept BEFORE DELETE ON VEL_ARCHIVE_DETAIL_TABLE BEGIN SELECT RAISE(ABORT, 'kept'); END");
             deleteRecord(50);
             db().exec("DROP TRIGGER kept");
             ASSERT_EQ(db().scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'R050'"), 1);
             archive->Query->First();
             ASSERT_TRUE(archive->Query->Locate("ARCHIVE_RECORD_ID", "R050"));
         }},
        {"批量删除",
         [this] {
             prompts.answer(QMessageBox::Yes); // a backup was made
             choose(1);
             prompts.answer(QMessageBox::Yes); // 是否开始删除
             click(archive->button_save);
         }},
        {"移动F9 out of the shown type",
         [this] {
             archive->Query->setRecNo(150);
             prompts.onDialog([](QDialog *d) {
                 auto *picker = qobject_cast<TSelectArchivesTypeForm *>(d);
                 if (!picker)
                     return int(QDialog::Rejected);
                 SelectArchiveTypeNode(*picker->VelTreeView, "002");
                 picker->Button_ok->click();
                 return picker->result();
             });
             click(archive->button_cancel);
         }},
        {"an edit of the pages",
         [this] {
             archive->Query->setRecNo(120);
             inEditor(archive->button_edit, [](TEditArchivesForm *e) { type(e->Fields()->plainEditor("NUMBER_FIELD1"), "1000.5"); });
             EXPECT_EQ(stored("SELECT NUMBER_FIELD1 FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'R120'"), "1000.5");
         }},
        {"a renumber that would sort the record last",
         [this] {
             archive->Query->setRecNo(60);
             inEditor(archive->button_edit, [](TEditArchivesForm *e) {
                 type(e->Fields()->plainEditor("ARCHIVE_ID"), "N-9999");
                 type(e->Fields()->plainEditor("NUMBER_FIELD1"), "7");
             });
             EXPECT_EQ(stored("SELECT ARCHIVE_ID || '|' || NUMBER_FIELD1 FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'R060'"),
                       "N-9999|7.0");
         }},
        {"增加",
         [this] {
             archive->Query->setRecNo(200);
             inEditor(archive->button_add, [](TEditArchivesForm *e) {
                 type(e->Fields()->plainEditor("ARCHIVE_ID"), "N-0001");
                 type(e->Fields()->plainEditor("ARCHIVE_NAME"), u8("新档案"));
                 type(e->Fields()->plainEditor("NUMBER_FIELD1"), "33.125");
             });
             EXPECT_EQ(stored("SELECT NUMBER_FIELD1 FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = 'N-0001'"), "33.125");
         }},
        {"档案资料复制",
         [this] {
             archive->Query->setRecNo(30);
             inEditor(archive->button_edit, [](TEditArchivesForm *e) {
                 e->EditDataSet->CancelRecord();
                 e->Button_Copy->click();
                 type(e->Fields()->plainEditor("ARCHIVE_ID"), "N-0002");
             });
             EXPECT_EQ(stored("SELECT NUMBER_FIELD1 FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = 'N-0002'"), "30.25");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        delete archive;
        archive = nullptr;
        fillRecords();
        openArchive();
        ASSERT_NE(SelectArchiveTypeNode(*archive->VelTreeView, "001"), nullptr);
        QApplication::processEvents();
        ASSERT_LT(archive->Query->RowsRead(), Records);
        c.act();
        expectFootersTotalTheList();
        prompts.clear();
    }
}
