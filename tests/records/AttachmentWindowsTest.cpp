// The document and picture lists and editors as real windows over a small
// register: attaching (the store folder made on first use), replacing
// (same record id and fields, a failed copy keeps the old body and row),
// no row without a body, export and view (missing bodies, the private view
// copies and their removal when the program ends), the picture type check,
// read-only lists, deleting with the body, stopping a copy, and navigation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <ostream>

#include "core/AttachmentStore.h"
#include "framework/KeyTyping.h"
#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "framework/SelectItemForm.h"
#include "framework/ShowPictureForm.h"
#include "framework/ThreadForm.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "framework/VelNDBGrid.h"
#include "platform/DataEngine.h"
#include "platform/ShellOpen.h"
#include "platform/SqlQuery.h"
#include "records/AttachmentListForms.h"
#include "records/EditAttachmentForms.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// A mouse click, as the user gives it (a refusal ends in the program's
// exception handling, not in the test).
void press(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

// Returns the whole file, or the marker "<missing>" when it cannot be opened, so a missing body
// fails a comparison visibly; an existing empty file gives an empty array, not the marker.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Signs in, seeds two master records (R1, R2) and one detail (D1 under R1), and opens queries over
// them for the lists to follow as owners. Each list made by openList is kept in `lists` and
// deleted in TearDown before the queries it points at are reset. The shell's open action is
// replaced for the whole test and restored at the end.
class AttachmentWindows : public SignedInTest
{
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        SessionDate = QStringLiteral("2024-05-06");
        // The captions set here are the words the list labels are expected to show, e.g. "档案编号:
        // W-001  档案名称: 合同" for the first master record.
        ArchiveIdCaption = QStringLiteral("档案编号");
        ArchiveNameCaption = QStringLiteral("档案名称");
        DetailTitle = QStringLiteral("卷内文件");
        DetailArchiveIdCaption = QStringLiteral("文件编号");
        DetailArchiveNameCaption = QStringLiteral("文件名称");
        ProgramFolder = filePath(QStringLiteral("program"));
        Database &db = Database::instance();
        // R1 sorts before R2 in the masters query, so lists open on R1, and one 下一个 step reaches
        // R2, which is the last record.
        db.exec(QStringLiteral("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME) "
                               "VALUES ('R1', 'W-001', '合同'), ('R2', 'W-002', '发票')"));
        db.exec(QStringLiteral("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_RECORD_ID, "
                               "DETAIL_ARCHIVE_ID, DETAIL_ARCHIVE_NAME) VALUES ('R1', 'D1', 'J-1', '附件一')"));
        masters = openQuery(QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"));
        // This query yields only D1, so the detail lists open on it.
        details = openQuery(QStringLiteral("SELECT * FROM VEL_ARCHIVE_DETAIL_TABLE"));
        // Records each path the program asks to open and reads its body at that moment, before the
        // view folder can be removed; returning true reports the open as done.
        ShellOpen::setHandler([this](const QString &path) {
            opened << path;
            openedBody = readAll(path);
            return true;
        });
    }
    void TearDown() override
    {
        // Lists go first: they hold raw MasterDataSet pointers into `masters` and `details`, which
        // are reset only after this loop.
        for (auto *w : lists)
            delete w;
        ShellOpen::setHandler({});
        masters.reset();
        details.reset();
        // View copies made by 浏览 would otherwise outlive the test;
        // ViewCopiesAreGoneWhenTheProgramEnds checks that ending the program removes them without
        // this call.
        AttachmentStore::RemoveViewFolder();
        SignedInTest::TearDown();
    }

    std::unique_ptr<SqlQuery> openQuery(const QString &sql)
    {
        // The query is opened at once and owned by the caller; the fixture keeps it alive for as
        // long as a list uses it.
        auto q = std::make_unique<SqlQuery>();
        q->setDatabase(&Database::instance());
        q->SQL().setText(sql);
        q->Open();
        return q;
    }

    template <class List>
    List *openList(DataSet *master, bool canAdd = true)
    {
        // Each list is bound to the current record of `master`, is shown and waited on until
        // exposed, so its buttons take real clicks, and is deleted in TearDown.
        auto *list = TVelAppPopForm::Create<List>();
        list->MasterDataSet = master;
        list->Rights.Add = canAdd;
        list->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list));
        lists.push_back(list);
        return list;
    }

    QString source(const QString &name, const QByteArray &content)
    {
        // Folders are made as needed; the QFile closes when it goes out of scope at return, so the
        // content is on disk before the path is used.
        const QString path = filePath(QStringLiteral("in/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // A picture file of the kind its name says (.bmp a bitmap, else a JPEG).
    QString picture(const QString &name, QColor color)
    {
        // An 8×6 image; the picture window is later expected to show exactly this size. "plan.BMP"
        // is saved as BMP, "photo.jpeg" or "photo.JPG" as JPEG.
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(color);
        const QString path = filePath(QStringLiteral("in/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(image.save(path, name.toUpper().endsWith(".BMP") ? "BMP" : "JPG"));
        return path;
    }
    // The key goes where the keyboard is: the focused control of the active window.
    void key(Qt::Key k)
    {
        QWidget *focus = QApplication::focusWidget();
        // On a null focus, ASSERT_NE returns from this function, so no key is sent.
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, k);
    }

    // The next editor the list opens: `steps` act on it while it is shown.
    void inEditor(std::function<void(TAttachmentEditForm *)> steps)
    {
        // The editor is shown and activated so that focus and keys behave as in a real window; the
        // steps run inside, then it is hidden and reported Accepted whatever they did. A dialog
        // that is not an editor fails the check and skips the steps.
        prompts.onDialog([steps](QDialog *d) {
            auto *editor = qobject_cast<TAttachmentEditForm *>(d);
            EXPECT_NE(editor, nullptr);
            d->show();
            d->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            if (editor)
                steps(editor);
            d->hide();
            return int(QDialog::Accepted);
        });
    }
    // The next choice window answers item `n` (0: closed); its caption and
    // items are kept.
    void choose(int n)
    {
        prompts.onDialog([this, n](QDialog *d) {
            auto *chooser = static_cast<SelectItemDialog *>(d);
            // The caption is recorded before `n` is looked at, so choose(0) still proves the
            // chooser was opened (F10 test) while closing it unanswered.
            chooserTitle = d->windowTitle();
            if (n == 0)
                return int(QDialog::Rejected);
            // Items count from 1: choose(1) takes the first item, choose(2) the second.
            chooser->Choice = n;
            return int(QDialog::Accepted);
        });
    }
    // Adds a row with the file `path` through the editor of `list`.
    void attachNew(TAttachmentListForm *list, const QString &path, const QString &note = QString())
    {
        // Both answers are queued before 添加 is pressed: the editor opens from that press, and the
        // file dialog opens from the combo button inside it. The lambda captures `path` and `note`
        // by reference, which holds because it runs inside the press below.
        prompts.answerFile(path);
        inEditor([&](TAttachmentEditForm *e) {
            press(e->VelDBComboEdit1->button());
            if (!note.isEmpty()) {
                // Back in the editor once the busy window has gone.
                e->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(e));
                // The note goes into the second edit, which NOTE is later expected to hold.
                e->VelDBEdit2->setFocus();
                typeText(e->VelDBEdit2, note);
            }
            press(e->button_save);
        });
        press(list->button_add);
    }

    QVariant value(const QString &sql) { return Database::instance().scalar(sql); }
    QStringList storeFiles()
    {
        // Hidden files are counted too, sorted by name; each body is named by its record id, so
        // one attachment gives exactly {id}.
        return QDir(AttachmentStore::Folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    PromptRecorder prompts;
    std::unique_ptr<SqlQuery> masters, details;
    std::vector<QDialog *> lists;
    QStringList opened;
    QByteArray openedBody;
    QString chooserTitle;
};

TEST_F(AttachmentWindows, FirstAttachMakesTheStoreAndViewOpensAPrivateCopyNamedByTheTitle)
{
    auto *list = openList<TSelectArchivesMasterFileForm>(masters.get());
    EXPECT_EQ(list->windowTitle(), QStringLiteral("档案电子文档保存浏览窗口"));
    EXPECT_EQ(list->Label240->text(), QStringLiteral("档案编号: W-001  档案名称: 合同"));
    // The store folder does not exist before the first attach.
    EXPECT_FALSE(QFileInfo::exists(AttachmentStore::Folder()));

    attachNew(list, source(QStringLiteral("报告 1.txt"), "first body"), QStringLiteral("说明"));
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();

    const QString id = value("SELECT FILE_RECORD_ID FROM VEL_MARCHIVE_MASTER_FILE_TABLE").toString();
    // Document ids start with 'A' and are 13 characters; picture ids start with 'B' and detail
    // document ids with 'C' (checked below).
    EXPECT_TRUE(id.startsWith('A') && id.size() == 13) << id.toStdString();
    EXPECT_EQ(value("SELECT ARCHIVE_RECORD_ID FROM VEL_MARCHIVE_MASTER_FILE_TABLE").toString(), "R1");
    EXPECT_EQ(value("SELECT FILE_TITLE_NAME FROM VEL_MARCHIVE_MASTER_FILE_TABLE").toString(), QStringLiteral("报告 1.txt"));
    EXPECT_EQ(value("SELECT NOTE FROM VEL_MARCHIVE_MASTER_FILE_TABLE").toString(), QStringLiteral("说明"));
    EXPECT_EQ(value("SELECT FILE_ORDER FROM VEL_MARCHIVE_MASTER_FILE_TABLE").toInt(), 1);
    EXPECT_EQ(value("SELECT CREATE_NAME FROM VEL_MARCHIVE_MASTER_FILE_TABLE").toString(), QStringLiteral("张三"));
    // Exactly one body in the store, named by the row's id.
    EXPECT_EQ(storeFiles(), QStringList{id});
    EXPECT_EQ(readAll(AttachmentStore::BodyPath(id)), "first body");

    // 浏览电子文档, then "浏览电子文档" (the second item) opens a copy.
    choose(2);
    press(list->button_find);
    EXPECT_EQ(chooserTitle, QStringLiteral("操作选择窗口"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened[0]).fileName(), QStringLiteral("报告 1.txt"));
    EXPECT_EQ(openedBody, "first body");
    // The copy is named by the title ("报告 1.txt"), not by the id, and lies in the view folder.
    EXPECT_TRUE(opened[0].startsWith(AttachmentStore::ViewFolder()));
    // Owner and current-user bits only, with none for group or others: the view folder must be rwx
    // for its owner alone.
    EXPECT_EQ(QFile::permissions(AttachmentStore::ViewFolder()),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                  | QFileDevice::WriteUser | QFileDevice::ExeUser);

    // Deleting asks, then removes the row and its body.
    prompts.answer(QMessageBox::Yes);
    // The Yes queued just above answers the delete question this press asks.
    press(list->button_delete);
    EXPECT_EQ(prompts.lastText(), QStringLiteral("请确认是否删除 ?"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM VEL_MARCHIVE_MASTER_FILE_TABLE").toInt(), 0);
    EXPECT_TRUE(storeFiles().isEmpty());
}

TEST_F(AttachmentWindows, TheFindButtonsReadAsTheirListsName)
{
    const struct
    {
        TAttachmentListForm *list;
        const char *caption;
    } lists[] = {
        {openList<TSelectArchivesMasterFileForm>(masters.get()), "浏览电子文档"},
        {openList<TSelectArchivesDetailFileForm>(details.get()), "浏览电子文档"},
        {openList<TSelectArchiveMasterPictureForm>(masters.get()), "浏览图片"},
        {openList<TSelectArchiveDetailPictureForm>(details.get()), "浏览图片"},
    };
    // The list's object name goes into a failure message to tell the four cases apart.
    for (const auto &l : lists)
        EXPECT_EQ(l.list->button_find->text(), QString::fromUtf8(l.caption)) << l.list->objectName().toStdString();
}

TEST_F(AttachmentWindows, ReplacingKeepsTheIdAndFieldsAndAFailedCopyKeepsTheOldBody)
{
    auto *list = openList<TSelectArchivesMasterFileForm>(masters.get());
    attachNew(list, source(QStringLiteral("a.txt"), "old body"), QStringLiteral("保留"));
    const QString id = value("SELECT FILE_RECORD_ID FROM VEL_MARCHIVE_MASTER_FILE_TABLE").toString();

    // A copy that fails (the chosen name is a folder): message, nothing changed.
    const QString folder = filePath(QStringLiteral("in/folder.txt"));
    // A folder named like a file makes the copy fail.
    QDir().mkpath(folder);
    // Queued first: the replace question comes before the file dialog, as the expected message
    // order below shows.
    prompts.answer(QMessageBox::Yes); // the old one is replaced
    prompts.answerFile(folder);
    inEditor([&](TAttachmentEditForm *e) {
        press(e->VelDBComboEdit1->button());
        // After the failed copy, the editor still shows the old title.
        EXPECT_EQ(e->VelDBComboEdit1->text(), QStringLiteral("a.txt"));
        press(e->button_save);
    });
    press(list->button_edit);
    // Exactly two messages, in this order: the replace question, then the copy error.
    EXPECT_EQ(prompts.texts(), (QStringList{QStringLiteral("以前保存的电子文档\"a.txt\"将被新选的电子文档替换，是否继续 ?"),
                                            QStringLiteral("电子文档保存过程发生错误")}));
    EXPECT_EQ(readAll(AttachmentStore::BodyPath(id)), "old body");
    EXPECT_EQ(value("SELECT FILE_TITLE_NAME FROM VEL_MARCHIVE_MASTER_FILE_TABLE").toString(), "a.txt");

    // A save refused by the row's checks after the copy: old body and row stay.
    prompts.clear();
    prompts.answer(QMessageBox::Yes); // the old one is replaced
    prompts.answerFile(source(QStringLiteral("b.txt"), "refused body"));
    inEditor([&](TAttachmentEditForm *e) {
        press(e->VelDBComboEdit1->button());
        // The trigger is created while the editor is open, after the new body was picked, so the
        // row's UPDATE is refused after the copy. It is dropped before the editor closes, so the
        // next save is not refused.
        Database::instance().exec("CREATE TRIGGER refuse BEFORE UPDATE ON VEL_MARCHIVE_MASTER_FILE_TABLE "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        press(e->button_save);
        press(e->button_cancel);
        Database::instance().exec("DROP TRIGGER refuse");
    });
    press(list->button_edit);
    EXPECT_EQ(readAll(AttachmentStore::BodyPath(id)), "old body");
    // The staged copy of b.txt is gone, and only the old body remains.
    EXPECT_EQ(storeFiles(), QStringList{id});

    // A replace that goes through: same id and note, new title and body.
    prompts.answer(QMessageBox::Yes); // the old one is replaced
    prompts.answerFile(source(QStringLiteral("c.pdf"), "new body"));
    inEditor([&](TAttachmentEditForm *e) {
        press(e->VelDBComboEdit1->button());
        press(e->button_save);
    });
    press(list->button_edit);
    EXPECT_EQ(value("SELECT COUNT(*) FROM VEL_MARCHIVE_MASTER_FILE_TABLE").toInt(), 1);
    EXPECT_EQ(value("SELECT FILE_RECORD_ID FROM VEL_MARCHIVE_MASTER_FILE_TABLE").toString(), id);
    EXPECT_EQ(value("SELECT FILE_TITLE_NAME FROM VEL_MARCHIVE_MASTER_FILE_TABLE").toString(), "c.pdf");
    // The note typed at first attach survives the replace; only title and body change.
    EXPECT_EQ(value("SELECT NOTE FROM VEL_MARCHIVE_MASTER_FILE_TABLE").toString(), QStringLiteral("保留"));
    EXPECT_EQ(value("SELECT EDIT_NAME FROM VEL_MARCHIVE_MASTER_FILE_TABLE").toString(), QStringLiteral("张三"));
    EXPECT_EQ(readAll(AttachmentStore::BodyPath(id)), "new body");
    EXPECT_EQ(storeFiles(), QStringList{id});
}

TEST_F(AttachmentWindows, NoRowWithoutABody)
{
    auto *list = openList<TSelectArchivesDetailFileForm>(details.get());
    EXPECT_EQ(list->windowTitle(), QStringLiteral("卷内文件电子文档保存浏览窗口"));
    EXPECT_EQ(list->Label240->text(), QStringLiteral("文件编号: J-1  文件名称: 附件一"));

    // A file dialog cancelled on a new row, then 保存: refused, and no row.
    inEditor([&](TAttachmentEditForm *e) {
        press(e->VelDBComboEdit1->button());
        press(e->button_save);
        EXPECT_EQ(prompts.lastText(), QStringLiteral("必须选择要保存的电子文档"));
        press(e->button_cancel);
    });
    press(list->button_add);
    // A file attached, then 取消: the copy goes, no row.
    prompts.answerFile(source(QStringLiteral("x.doc"), "x"));
    inEditor([&](TAttachmentEditForm *e) {
        press(e->VelDBComboEdit1->button());
        // Picking a file stages its body in the editor before any row exists.
        EXPECT_FALSE(e->StagedBody().isEmpty());
        press(e->button_cancel);
    });
    press(list->button_add);
    // After 取消, neither a row nor a staged body is left.
    EXPECT_EQ(value("SELECT COUNT(*) FROM VEL_DARCHIVE_MASTER_FILE_TABLE").toInt(), 0);
    EXPECT_TRUE(storeFiles().isEmpty());

    // Attached for the detail record, with its owner id.
    attachNew(list, source(QStringLiteral("y.doc"), "y"));
    EXPECT_EQ(value("SELECT DETAIL_RECORD_ID FROM VEL_DARCHIVE_MASTER_FILE_TABLE").toString(), "D1");
    // Detail documents take ids starting with 'C' and record D1 as their owner.
    EXPECT_TRUE(value("SELECT FILE_RECORD_ID FROM VEL_DARCHIVE_MASTER_FILE_TABLE").toString().startsWith('C'));
    EXPECT_EQ(storeFiles().size(), 1);

    // 删除 in the editor takes the body too.
    inEditor([&](TAttachmentEditForm *e) {
        // 取消 comes before 删除, and the Yes is queued just before the delete press that asks for it.
        press(e->button_cancel);
        prompts.answer(QMessageBox::Yes);
        press(e->button_delete);
    });
    press(list->button_edit);
    EXPECT_EQ(prompts.lastText(), QStringLiteral("请确认是否删除 ?"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM VEL_DARCHIVE_MASTER_FILE_TABLE").toInt(), 0);
    EXPECT_TRUE(storeFiles().isEmpty());
}

TEST_F(AttachmentWindows, StoppingTheCopyLeavesNothingBehind)
{
    auto *list = openList<TSelectArchivesMasterFileForm>(masters.get());
    // 20 MiB, so the copy lasts long enough for the busy window to appear.
    prompts.answerFile(source(QStringLiteral("big.bin"), QByteArray(20 * 1024 * 1024, 'z')));
    inEditor([&](TAttachmentEditForm *e) {
        // 停止 is pressed as soon as the busy window is up.
        QTimer watch;
        // With interval 0, the timer fires on each pass of the busy window's event loop until it
        // finds that window visible, presses 停止 once, then stops.
        QObject::connect(&watch, &QTimer::timeout, [&watch] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *busy = qobject_cast<TThreadForm *>(w); busy && busy->isVisible()) {
                    press(busy->button_close);
                    watch.stop();
                    break; // the press may have freed windows of the list
                }
        });
        watch.start(0);
        press(e->VelDBComboEdit1->button());
        // A stopped copy leaves nothing staged and no title in the editor.
        EXPECT_TRUE(e->StagedBody().isEmpty());
        EXPECT_TRUE(e->VelDBComboEdit1->text().isEmpty());
        press(e->button_cancel);
    });
    press(list->button_add);
    // Stopping shows no message, and leaves no store file or row.
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();
    EXPECT_TRUE(storeFiles().isEmpty()) << storeFiles().join(' ').toStdString();
    EXPECT_EQ(value("SELECT COUNT(*) FROM VEL_MARCHIVE_MASTER_FILE_TABLE").toInt(), 0);
}

TEST_F(AttachmentWindows, PicturesCheckTheTypeAndViewInThePictureWindow)
{
    auto *list = openList<TSelectArchiveMasterPictureForm>(masters.get());
    EXPECT_EQ(list->windowTitle(), QStringLiteral("档案图片保存浏览窗口"));

    // An empty list.
    ASSERT_TRUE(list->button_find->isEnabled());
    press(list->button_find);
    EXPECT_EQ(prompts.lastText(), QStringLiteral("没有保存的图片"));
    prompts.clear();

    attachNew(list, picture(QStringLiteral("photo.jpeg"), Qt::red));
    const QString id = value("SELECT PICTURE_RECORD_ID FROM VEL_MARCHIVE_MASTER_PICTURE_TABLE").toString();
    EXPECT_TRUE(id.startsWith('B'));
    EXPECT_EQ(value("SELECT PICTURE_TITLE_NAME FROM VEL_MARCHIVE_MASTER_PICTURE_TABLE").toString(), "photo.jpeg");
    const QByteArray kept = readAll(AttachmentStore::BodyPath(id));

    // A .PNG is refused before anything is copied; the old picture stays.
    prompts.answer(QMessageBox::Yes); // the old one is replaced
    // The upper-case .PNG name is refused; the editor keeps "photo.jpeg".
    prompts.answerFile(source(QStringLiteral("scan.PNG"), "png"));
    inEditor([&](TAttachmentEditForm *e) {
        press(e->VelDBComboEdit1->button());
        EXPECT_EQ(e->VelDBComboEdit1->text(), QStringLiteral("photo.jpeg"));
        press(e->button_cancel);
    });
    press(list->button_edit);
    EXPECT_EQ(prompts.lastText(), QStringLiteral("图片格式必须是: BMP 、JPG 或 JPEG 格式"));
    // The stored JPEG is unchanged byte for byte.
    EXPECT_EQ(readAll(AttachmentStore::BodyPath(id)), kept);
    EXPECT_EQ(storeFiles(), QStringList{id});

    // Replaced by a BMP, then viewed (the first item) in the picture window.
    prompts.answer(QMessageBox::Yes); // the old one is replaced
    prompts.answerFile(picture(QStringLiteral("plan.BMP"), Qt::blue));
    inEditor([&](TAttachmentEditForm *e) {
        press(e->VelDBComboEdit1->button());
        press(e->button_save);
    });
    press(list->button_edit);
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("以前保存的图片文件\"photo.jpeg\"将被新选的图片文件替换，是否继续 ?"));
    choose(1);
    QString shownTitle;
    QSize shownSize;
    // The picture window's title and the pixmap of its Image1 label are recorded; 8×6 matches the
    // BMP made by picture().
    prompts.onDialog([&](QDialog *d) {
        shownTitle = d->windowTitle();
        auto *picture = qobject_cast<TShowPictureForm *>(d);
        auto *image = picture ? picture->findChild<QLabel *>("Image1") : nullptr;
        EXPECT_NE(image, nullptr);
        if (!image)
            return int(QDialog::Rejected);
        shownSize = image->pixmap().size();
        return int(QDialog::Accepted);
    });
    press(list->button_find);
    EXPECT_EQ(shownTitle, QStringLiteral("图片显示窗口"));
    EXPECT_EQ(shownSize, QSize(8, 6));
}

TEST_F(AttachmentWindows, APictureIsCheckedByItsContentAndABadOneIsReportedOverItsWindow)
{
    auto *list = openList<TSelectArchiveMasterPictureForm>(masters.get());
    // The real JPEG's bytes; over 100 bytes, so the 60-byte prefix below is a truncated picture.
    const QByteArray jpeg = readAll(picture(QStringLiteral("real.jpg"), Qt::green));
    ASSERT_GT(jpeg.size(), 100);

    // Files whose content is not the picture their name says are refused
    // before anything is copied; no row and no body are left.
    struct Refused
    {
        const char *name;
        QByteArray content;
    } refused[] = {{"notes.jpg", "just a text file\n"},
                   {"scan.BMP", jpeg},
                   {"half.jpeg", jpeg.left(60)},
                   {"empty.jpg", QByteArray()}};
    for (const Refused &r : refused) {
        prompts.clear();
        prompts.answerFile(source(QString::fromUtf8(r.name), r.content));
        inEditor([&](TAttachmentEditForm *e) {
            press(e->VelDBComboEdit1->button());
            EXPECT_EQ(e->VelDBComboEdit1->text(), QString());
            press(e->button_cancel);
        });
        press(list->button_add);
        EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("图片格式必须是: BMP 、JPG 或 JPEG 格式")}) << r.name;
        EXPECT_EQ(value("SELECT COUNT(*) FROM VEL_MARCHIVE_MASTER_PICTURE_TABLE").toInt(), 0) << r.name;
        EXPECT_TRUE(storeFiles().isEmpty()) << r.name;
    }

    // A real JPEG passes, whatever the case of its extension.
    prompts.clear();
    // An upper-case .JPG extension is accepted when the content is a real JPEG.
    attachNew(list, picture(QStringLiteral("photo.JPG"), Qt::red));
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join(' ').toStdString();
    EXPECT_EQ(value("SELECT PICTURE_TITLE_NAME FROM VEL_MARCHIVE_MASTER_PICTURE_TABLE").toString(), "photo.JPG");

    // A body damaged behind the program's back: viewing it reports the failure
    // over the picture list, and the keys still work there afterwards.
    const QString id = value("SELECT PICTURE_RECORD_ID FROM VEL_MARCHIVE_MASTER_PICTURE_TABLE").toString();
    {
        // The stored body is overwritten outside the program, so the view must fail to load it.
        QFile body(AttachmentStore::BodyPath(id));
        ASSERT_TRUE(body.open(QIODevice::WriteOnly | QIODevice::Truncate));
        body.write("damaged");
    }
    // The list must be active for key() to reach its focused control with F10.
    list->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(list));
    prompts.clear();
    choose(1);
    key(Qt::Key_F10);
    // Both messages, in order, must have a parent inside the picture list window (checked in the
    // loop below).
    ASSERT_EQ(prompts.texts(), (QStringList{QStringLiteral("图形文件装载过程发生错误"), QStringLiteral("图片文件打开错误")}));
    for (const UserPrompts::Message &m : prompts.messages()) {
        ASSERT_NE(m.parent, nullptr) << m.text.toStdString();
        EXPECT_EQ(m.parent->window(), list) << m.text.toStdString();
    }
    EXPECT_TRUE(QTest::qWaitForWindowActive(list));
    chooserTitle.clear();
    // Closing the chooser unanswered; its recorded caption proves F10 still reached the list after
    // the failure.
    choose(0);
    key(Qt::Key_F10);
    EXPECT_EQ(chooserTitle, QStringLiteral("操作选择窗口"));

    // F6 reaches the list too: the picture's editor opens.
    bool editorOpened = false;
    inEditor([&](TAttachmentEditForm *e) {
        editorOpened = true;
        press(e->button_cancel);
    });
    // F6 opening the editor shows the list still takes keys after the error.
    key(Qt::Key_F6);
    EXPECT_TRUE(editorOpened);
}

TEST_F(AttachmentWindows, MissingBodiesAreNamedInQuotes)
{
    // Both lists with both chooser items; the rows are inserted straight into the tables with no
    // body in the store.
    struct Case
    {
        bool picture;
        int choice;
        const char *expected;
    } cases[] = {{false, 1, "\"t.txt\"电子文档不存在"}, {false, 2, "\"t.txt\"电子文档不存在"},
                 {true, 1, "\"t.bmp\"图片文件不存在"}, {true, 2, "\"t.bmp\"图片文件不存在"}};
    Database::instance().exec("INSERT INTO VEL_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, "
                              "FILE_TITLE_NAME, FILE_ORDER) VALUES ('A240101000000', 'R1', 't.txt', 1)");
    Database::instance().exec("INSERT INTO VEL_MARCHIVE_MASTER_PICTURE_TABLE (PICTURE_RECORD_ID, ARCHIVE_RECORD_ID, "
                              "PICTURE_TITLE_NAME, PICTURE_ORDER) VALUES ('B240101000000', 'R1', 't.bmp', 1)");
    TAttachmentListForm *documents = openList<TSelectArchivesMasterFileForm>(masters.get());
    TAttachmentListForm *pictures = openList<TSelectArchiveMasterPictureForm>(masters.get());
    for (const Case &c : cases) {
        prompts.clear();
        choose(c.choice);
        // An export target is queued for the case that asks where to export.
        prompts.answerFile(filePath(QStringLiteral("out.bin")));
        press((c.picture ? pictures : documents)->button_find);
        EXPECT_EQ(prompts.lastText(), QString::fromUtf8(c.expected)) << c.picture << c.choice;
    }
    // No case opened anything or wrote the export file.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(filePath(QStringLiteral("out.bin"))));
}

// After 删除F7 the document that moved up into the deleted row is current (the
// new last one when the last goes), in the query and in the grid.
TEST_F(AttachmentWindows, DeletingARowLeavesTheDocumentThatMovedIntoItsPlaceCurrent)
{
    // Five rows d1 to d5. Deleting row 0 (d1) makes d2 current, row 2 (d3) makes d4 current, and
    // the last row (d5) leaves the new last one, d4.
    const struct
    {
        int row;
        const char *next;
    } cases[] = {{0, "d2.txt"}, {2, "d4.txt"}, {4, "d4.txt"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        Database::instance().exec("DELETE FROM VEL_MARCHIVE_MASTER_FILE_TABLE");
        // Ids A240101000001 to A240101000005, titles d1.txt to d5.txt, FILE_ORDER 1 to 5.
        for (int i = 1; i <= 5; ++i)
            Database::instance().exec("INSERT INTO VEL_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, "
                                      "FILE_TITLE_NAME, FILE_ORDER) VALUES (:I, 'R1', :T, :O)",
                                      {{"I", QStringLiteral("A24010100000%1").arg(i)},
                                       {"T", QStringLiteral("d%1.txt").arg(i)},
                                       {"O", i}});
        TAttachmentListForm *documents = openList<TSelectArchivesMasterFileForm>(masters.get());
        documents->DBGrid->setFocus();
        for (int i = 0; i < c.row; ++i)
            QTest::keyClick(documents->DBGrid, Qt::Key_Down);
        // Moving down `row` times must land on title d(row+1).
        ASSERT_EQ(documents->Query->FieldByName("FILE_TITLE_NAME").AsString(), QStringLiteral("d%1.txt").arg(c.row + 1));
        prompts.answer(QMessageBox::Yes);
        QTest::keyClick(documents->DBGrid, Qt::Key_F7);
        EXPECT_EQ(value("SELECT COUNT(*) FROM VEL_MARCHIVE_MASTER_FILE_TABLE").toInt(), 4);
        EXPECT_EQ(documents->Query->FieldByName("FILE_TITLE_NAME").AsString(), QString::fromUtf8(c.next));
        // RecNo counts from 1 and grid rows from 0, so the grid row must be RecNo − 1.
        EXPECT_EQ(documents->DBGrid->currentIndex().row(), documents->Query->RecNo() - 1);
        // A new list is opened for each case; the hidden ones are deleted in TearDown.
        documents->hide();
    }
}

TEST_F(AttachmentWindows, ReadOnlyListStillExports)
{
    {
        // An ordinary list attaches the body first; the read-only list below sees that row.
        auto *list = openList<TSelectArchivesMasterFileForm>(masters.get());
        attachNew(list, source(QStringLiteral("合同.txt"), "contract"));
    }
    // As the query windows open it.
    const QString target = filePath(QStringLiteral("exported.txt"));
    // Checks the read-only list as RunAttachmentList shows it: no cached updates, only 浏览 enabled,
    // height 460 from the last argument. Then it exports through 浏览 with the first chooser item.
    prompts.onDialog([](QDialog *d) {
        auto *list = qobject_cast<TAttachmentListForm *>(d);
        EXPECT_NE(list, nullptr);
        if (!list)
            return int(QDialog::Rejected);
        d->show();
        EXPECT_FALSE(list->Query->CachedUpdates());
        EXPECT_FALSE(list->button_add->isEnabled());
        EXPECT_FALSE(list->button_edit->isEnabled());
        EXPECT_FALSE(list->button_delete->isEnabled());
        EXPECT_TRUE(list->button_find->isEnabled());
        EXPECT_EQ(list->height(), 460);
        press(list->button_find);
        d->hide();
        return int(QDialog::Rejected);
    });
    choose(1);
    prompts.answerFile(target);
    RunAttachmentList<TSelectArchivesMasterFileForm>(nullptr, masters.get(), true, AttachmentListMode::ReadOnly, 460);
    EXPECT_EQ(prompts.lastText(), QStringLiteral("电子文档成功导出到：") + target);
    EXPECT_EQ(readAll(target), "contract");
    // Export leaves no "*.part-*" file beside the target.
    EXPECT_TRUE(QDir(filePath(QString())).entryList({QStringLiteral("*.part-*")}, QDir::Files).isEmpty());
}

TEST_F(AttachmentWindows, NavigationMovesTheOwnerAndWarnsAtTheEnds)
{
    auto *list = openList<TSelectArchivesMasterFileForm>(masters.get());
    attachNew(list, source(QStringLiteral("one.txt"), "1"));
    EXPECT_EQ(list->Query->RecordCount(), 1);
    // 下一个 moves the owner to R2: the label changes, and the list is requeried with R2's zero rows.
    press(list->button1_next);
    EXPECT_EQ(list->Label240->text(), QStringLiteral("档案编号: W-002  档案名称: 发票"));
    EXPECT_EQ(list->Query->RecordCount(), 0);
    // Past R2, the last record, a warning is shown instead of moving.
    press(list->button1_next);
    EXPECT_EQ(prompts.lastText(), QStringLiteral("已到最后一个纪录"));
    press(list->button1_first);
    EXPECT_EQ(list->Query->RecordCount(), 1);
    // Before R1, the first record, a warning is shown instead of moving.
    press(list->button1_prior);
    EXPECT_EQ(prompts.lastText(), QStringLiteral("已到第一个纪录"));

    // 编辑 on an empty list.
    press(list->button1_last);
    // R2 has no rows; 编辑 is enabled by hand, and pressing it then reports "没有档案资料".
    list->button_edit->setEnabled(true);
    press(list->button_edit);
    EXPECT_EQ(prompts.lastText(), QStringLiteral("没有档案资料"));
}

// Run as a separate program by the test below: views a document and ends.
TEST_F(AttachmentWindows, ViewCopyOfAChildRun)
{
    const QString report = qEnvironmentVariable("VEL_VIEW_CHILD_REPORT");
    // Without the report path in the environment, this test only runs as the child started below.
    if (report.isEmpty())
        GTEST_SKIP() << "run by ViewCopiesAreGoneWhenTheProgramEnds";
    auto *list = openList<TSelectArchivesMasterFileForm>(masters.get());
    attachNew(list, source(QStringLiteral("v.txt"), "view me"));
    choose(2);
    press(list->button_find);
    ASSERT_EQ(opened.size(), 1);
    QFile out(report);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The parent reads the view copy's path from this report file.
    out.write(opened[0].toUtf8());
    out.close();
    // The fixture's TearDown removes the folder itself; the program's end
    // must do it without that.
    std::fflush(nullptr);
    // Ending the process here skips the fixture's TearDown and its RemoveViewFolder, so only the
    // program's end can remove the copy.
    std::exit(0);
}

TEST_F(AttachmentWindows, ViewCopiesAreGoneWhenTheProgramEnds)
{
    // Inside the child, this test skips itself so the child does not start another child.
    if (!qEnvironmentVariable("VEL_VIEW_CHILD_REPORT").isEmpty())
        GTEST_SKIP();
    const QString report = filePath(QStringLiteral("child-report.txt"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEL_VIEW_CHILD_REPORT"), report);
    child.setProcessEnvironment(env);
    // The same test program runs again, filtered to the child test, with the report path in its
    // environment.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=AttachmentWindows.ViewCopyOfAChildRun")});
    // Waits up to 60 seconds for the child to finish.
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    const QString copy = QString::fromUtf8(readAll(report));
    ASSERT_TRUE(copy.endsWith(QStringLiteral("/v.txt"))) << copy.toStdString();
    // Both the copy and the folder holding it must be gone once the child has ended.
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy).absolutePath()));
}

} // namespace
