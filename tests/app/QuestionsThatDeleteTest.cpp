// Every question whose 是 deletes, replaces or overwrites data has 否 for its
// default answer: each is raised through its own window of the running
// program, as a clerk raises it, and answered on the real box by Enter, then
// by Esc. Both answer 否, and the register (its file and the attachment
// bodies) is as it was.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/DeleteArchivesForm.h"
#include "app/DeleteDataForm.h"
#include "app/MainForm.h"
#include "core/AttachmentStore.h"
#include "core/GlobalVarUnit.h"
#include "core/VelBackupFile.h"
#include "core/VelQuery.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelNDBGrid.h"
#include "import/IntoArchiveForm.h"
#include "platform/AliasConfig.h"
#include "platform/DataEngine.h"
#include "records/ArchiveForm.h"
#include "records/AttachmentListForms.h"
#include "records/EditAttachmentForms.h"
#include "records/SelectArchivesDetailForm.h"
#include "support/MessageBoxUser.h"
#include "support/TestSupport.h"
#include "support/WindowDriver.h"

using namespace testing_support;

namespace {

// The fixture pairs the running main window with WindowDriver's helpers for clicking controls and
// answering dialogs.
class QuestionsThatDelete : public MainWindowFixture, protected WindowDriver
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        data = filePath("data");
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(AliasConfig::setAlias(AliasConfig::DefaultAlias, data));
        prepareDatabase(data);
        Database &d = db();
        // SYS_ID_TABLE is emptied and given one row, setting 不自动数据备份 to 是.
        d.exec("DELETE FROM SYS_ID_TABLE");
        d.exec(u8("INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES('不自动数据备份','是')"));
        // U1 receives every right on every program listed in SYS_PROGRAM_TABLE.
        d.exec(u8("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,EDIT_RIGHT,DElETE_RIGHT,"
                  "BROWSE_RIGHT,PRINT_RIGHT,VERIFY_RIGHT,CURRENCY_RIGHT) SELECT 'U1', COMPOSE_ID, PROGRAM_ID, "
                  "'是','是','是','是','是','是','是' FROM SYS_PROGRAM_TABLE"));
        // Each case below relies on this data: one type 001, archives A1 and A2, two details and
        // one attachment F1 under A1, a lend of A1, and one staging record S1.
        d.exec(u8("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID) "
                  "VALUES ('001', 1, '文书', 'G001')"));
        d.exec(u8("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME) "
                  "VALUES ('A1', '001', 'W-001', '合同'), ('A2', '001', 'W-002', '发票')"));
        d.exec(u8("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_RECORD_ID, DETAIL_ARCHIVE_ID, "
                  "DETAIL_ARCHIVE_NAME) VALUES ('A1', 'D1', 'J-1', '附件一'), ('A1', 'D2', 'J-2', '附件二')"));
        d.exec("INSERT INTO VEL_MARCHIVE_MASTER_FILE_TABLE (ARCHIVE_RECORD_ID, FILE_RECORD_ID, FILE_TITLE_NAME) "
               "VALUES ('A1', 'F1', 'a.txt')");
        d.exec("INSERT INTO VEL_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_DATE, RETURN_DATE) "
               "VALUES ('L1', 'A1', '2005-03-01', '2005-04-01')");
        d.exec(u8("INSERT INTO VEL_TARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME) "
                  "VALUES ('S1', '001', 'S-1', '待审')"));
        // The older backup is built from the data file before start() brings up the program.
        older = olderArchive();
        start();
        ASSERT_NE(main, nullptr);
        main->show();
        QApplication::processEvents();
        // Without this the restore case would not reach its question.
        CurrentUserIsAdmin = true; // the restore is the administrator's
        QDir().mkpath(AttachmentStore::Folder());
        // The body of F1 is written so that registerContent also sees attachment files, and a
        // deleted or replaced body would show up as a difference.
        QFile body(AttachmentStore::BodyPath("F1"));
        ASSERT_TRUE(body.open(QIODevice::WriteOnly));
        body.write("the kept body");
    }

    // A backup archive of the register without its archive records.
    QString olderArchive()
    {
        const QString copy = filePath("older");
        EXPECT_TRUE(QDir().mkpath(copy));
        // The copy loses its archive master rows, so restoring it would delete data.
        EXPECT_TRUE(QFile::copy(QDir(data).filePath(Database::FileName), QDir(copy).filePath(Database::FileName)));
        {
            // The inner scope ends the second connection before Backup reads the copied folder.
            Database other;
            other.open(copy);
            other.exec("DELETE FROM VEL_ARCHIVE_MASTER_TABLE");
        }
        const QString archive = copy + ".vel";
        TVelBackupFile writer;
        EXPECT_TRUE(writer.Backup(copy + "/", archive, true));
        return archive;
    }

    // What the register holds: every row of the file, every attachment body.
    QStringList registerContent() const
    {
        // The rows come from databaseContent, followed by each body file by name. A body that
        // cannot be read is recorded as "<unreadable>", which makes it a difference rather than a
        // silent omission.
        QStringList out = databaseContent(QDir(data).filePath(Database::FileName));
        const QDir bodies(AttachmentStore::Folder());
        for (const QString &name : bodies.entryList(QDir::Files, QDir::Name)) {
            QFile f(bodies.filePath(name));
            out << name + ": " + (f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : "<unreadable>");
        }
        return out;
    }

    TArchiveForm *openArchiveWindow()
    {
        // The find-all answer is queued before N13 is triggered, so it is ready when the window
        // asks as it opens.
        answerFindAll();
        main->findChild<QAction *>("N13")->trigger();
        QApplication::processEvents();
        auto *archive = window<TArchiveForm>("ArchiveForm");
        EXPECT_NE(archive, nullptr);
        if (archive) {
            // A1 is made current because it carries the details, the attachment and the lend.
            EXPECT_TRUE(archive->Query->Locate("ARCHIVE_RECORD_ID", "A1"));
        }
        return archive;
    }
    static void closeWindow(QWidget *w)
    {
        // processEvents lets the close finish before the next step.
        w->close();
        QApplication::processEvents();
    }
    // A key where the keyboard is in `window`.
    static void press(QWidget *window, Qt::Key key)
    {
        // The key goes to the focused control when that control belongs to the given window.
        // Otherwise it goes to the window itself.
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == window ? focus : window, key);
        QApplication::processEvents();
    }

    // The question asked by what `raise` does: the register's content is
    // taken just before and compared just after.
    using Raise = std::function<void()>;
    // Content is taken just before raise() and compared after pending events have run, so a
    // deletion done later in the event loop is caught too.
    void unchangedBy(const Raise &raise)
    {
        const QStringList before = registerContent();
        raise();
        QApplication::processEvents();
        EXPECT_EQ(registerContent(), before);
    }

    QString data;
    QString older;
};

TEST_F(QuestionsThatDelete, EnterAndEscOnEveryQuestionThatDeletesOrReplacesAnswerNo)
{
    // Each case opens its window, raises its question inside unchangedBy,
    // and leaves the window as it found it.
    using Ask = std::function<void(const Raise &)>;
    // Each question string is the prefix that MessageBoxUser matches. Each run must call its ask
    // exactly once, around the step that raises the question.
    const struct
    {
        const char *question; // the beginning of its text
        std::function<void(const Ask &)> run;
    } cases[] = {
        {"档案删除时，档案的电子文件和借阅记录也同时被删除", // 批处理F8 -> 批量删除
         [&](const Ask &ask) {
             TArchiveForm *archive = openArchiveWindow();
             ASSERT_NE(archive, nullptr);
             // Choice 2 is chosen before the button is pressed, so the choice is ready when the
             // button offers it.
             answerChoice(2);
             ask([&] { click(archive->button_save); });
             closeWindow(archive);
         }},
        {"该档案的明细删除时", // the details' 批量删除
         [&](const Ask &ask) {
             TArchiveForm *archive = openArchiveWindow();
             ASSERT_NE(archive, nullptr);
             // The handler is registered before SpeedButton1 opens the dialog. Inside the modal
             // run, the two details D1 and D2 are listed.
             expectDialog<TSelectArchivesDetailForm>([&](QDialog *d, TSelectArchivesDetailForm *list) {
                 return runModal(d, [&, list] {
                     EXPECT_EQ(list->Query->RecordCount(), 2);
                     ask([&] { click(list->Button_AllDelete); });
                 });
             });
             click(archive->SpeedButton1);
             closeWindow(archive);
         }},
        {"请确认是否删除", // F7 on the archive list
         [&](const Ask &ask) {
             TArchiveForm *archive = openArchiveWindow();
             ASSERT_NE(archive, nullptr);
             ask([&] { press(archive, Qt::Key_F7); });
             closeWindow(archive);
         }},
        {"以前保存的电子文档\"a.txt\"将被新选的电子文档替换", // a document chosen over another
         [&](const Ask &ask) {
             TArchiveForm *archive = openArchiveWindow();
             ASSERT_NE(archive, nullptr);
             // The file-request count is taken first, so the check after the dialog shows that 否
             // opened no file dialog.
             const size_t fileDialogs = prompts.fileRequests().size();
             expectDialog<TAttachmentListForm>([&](QDialog *d, TAttachmentListForm *list) {
                 return runModal(d, [&, list] {
                     // The editor is shown by hand so its combo button can be clicked. After 否 the
                     // field still holds a.txt, and cancelling rejects the editor.
                     expectDialog<TAttachmentEditForm>([&](QDialog *e, TAttachmentEditForm *editor) {
                         e->show();
                         ask([&] { QTest::mouseClick(editor->VelDBComboEdit1->button(), Qt::LeftButton); });
                         EXPECT_EQ(editor->VelDBComboEdit1->text(), "a.txt");
                         click(editor->button_cancel);
                         e->hide();
                         return int(QDialog::Rejected);
                     });
                     click(list->button_edit);
                 });
             });
             click(archive->SpeedButton3);
             // 否 chooses no file.
             EXPECT_EQ(prompts.fileRequests().size(), fileDialogs);
             closeWindow(archive);
         }},
        {"是否恢复默认显示设置", // the right button on a list whose layout is kept
         [&](const Ask &ask) {
             TArchiveForm *archive = openArchiveWindow();
             ASSERT_NE(archive, nullptr);
             // Closing once keeps the layout, so the second opening has a kept layout for the
             // right click to offer to reset.
             closeWindow(archive); // keeps the clerk's layout
             archive = openArchiveWindow();
             ASSERT_NE(archive, nullptr);
             ask([&] { QTest::mouseClick(archive->DBGrid1->viewport(), Qt::RightButton, {}, QPoint(5, 5)); });
             // After 否 the grid's layout is not reset.
             EXPECT_FALSE(archive->DBGrid1->LayoutReset);
             closeWindow(archive);
         }},
        {"删除全部档案资料(包括档案电子文档资料、档案借阅资料)", // 过时数据删除, all data
         [&](const Ask &ask) {
             expectDialog<TDeleteDataForm>([&](QDialog *d, TDeleteDataForm *w) {
                 return runModal(d, [&, w] {
                     // Index 2 chooses deleting all data, and index 1 below lists records first.
                     w->SetItemIndex(2);
                     ask([&] { click(w->Button_ok); });
                 });
             });
             main->findChild<QAction *>("N7")->trigger();
             QApplication::processEvents();
         }},
        {"是否要删除全部档案资料(包括档案电子文档资料", // 过时数据删除, the records listed
         [&](const Ask &ask) {
             expectDialog<TDeleteDataForm>([&](QDialog *d, TDeleteDataForm *w) {
                 return runModal(d, [&, w] {
                     w->SetItemIndex(1);
                     expectDialog<TDeleteArchivesForm>([&](QDialog *l, TDeleteArchivesForm *list) {
                         return runModal(l, [&, list] {
                             // Both archives, A1 and A2, are listed for deletion.
                             EXPECT_EQ(list->Query->RecordCount(), 2);
                             ask([&] { click(list->button_Ok); });
                         });
                     });
                     // The find-all answer is queued before 确定 opens the list.
                     answerFindAll();
                     click(w->Button_ok);
                 });
             });
             main->findChild<QAction *>("N7")->trigger();
             QApplication::processEvents();
         }},
        {"是否删除列出的1条档案临时中转库记录", // the staging list's 批量删除
         [&](const Ask &ask) {
             answerFindAll();
             main->findChild<QAction *>("EXCEL1")->trigger();
             QApplication::processEvents();
             auto *staging = window<TIntoArchiveForm>("IntoArchiveForm");
             ASSERT_NE(staging, nullptr);
             // Selecting type 001 lists S1, the only staging record.
             SelectArchiveTypeNode(*staging->VelTreeView, "001");
             QApplication::processEvents();
             EXPECT_EQ(staging->Query->RecordCount(), 1);
             answerChoice(2);
             ask([&] { click(staging->Button_Other); });
             closeWindow(staging);
         }},
        {"如果进行恢复操作，备份文件以后进行的数据库操作的数据会丢失", // 数据恢复 with an older backup
         [&](const Ask &ask) {
             // The older backup is queued as the file answer before N22 asks for one.
             prompts.answerFile(older);
             ask([&] {
                 main->findChild<QAction *>("N22")->trigger();
                 QApplication::processEvents();
             });
         }},
    };
    for (const auto &c : cases) {
        // Every case runs twice, answered by Enter and then by Esc.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            SCOPED_TRACE(testing::Message() << c.question << (key == Qt::Key_Return ? " Enter" : " Esc"));
            const QString question = u8(c.question);
            // Only boxes whose text starts with this case's question are answered, using the given
            // key.
            MessageBoxUser user(prompts, [&](const QString &text) { return text.startsWith(question); },
                                MessageBoxUser::key(key));
            int asked = 0;
            // The counter proves the run raised its question through ask exactly once.
            c.run([&](const Raise &raise) {
                ++asked;
                unchangedBy(raise);
            });
            EXPECT_EQ(asked, 1);
            const std::vector<MessageBoxUser::Seen> picked = user.picked();
            // Exactly one matching box must have been answered. On failure, all texts seen are
            // listed.
            ASSERT_EQ(picked.size(), 1u) << user.texts().join(" | ").toStdString();
            // Since Enter and Esc both give 否, 否 is both the default and the escape answer of
            // every such box.
            EXPECT_EQ(picked.front().answer, QMessageBox::No);
            EXPECT_TRUE(picked.front().text.endsWith(" ?")) << picked.front().text.toStdString();
        }
    }
}

} // namespace
