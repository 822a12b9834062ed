// `attach-window FOLDER KIND [SECONDS]`: shows a document or picture list
// (KIND documents, pictures, detail-documents, editor, picture-editor) for
// the first archive record of the register in FOLDER (one made by fill-db),
// with a few attachments stored for it, so the window can be looked at
// (under a display: QT_QPA_PLATFORM=xcb). The attachments go into
// FOLDER/DataFile.
#include "BenchRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "core/AttachmentStore.h"
#include "framework/SelectItemForm.h"
#include "framework/VelRadioGroup.h"
#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "platform/DataEngine.h"
#include "platform/SqlQuery.h"
#include "records/AttachmentListForms.h"
#include "records/EditAttachmentForms.h"

namespace {

// Stores three document rows and two picture rows for `owner`, each with a body file written at
// AttachmentStore::BodyPath(id) just before its row is inserted, so the list windows open on real
// attachments.
void storeSamples(Database &db, const QString &owner)
{
    // Only the document table is counted, so a later run on the same folder finds the earlier
    // documents and stores nothing more, pictures included.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM VEL_MARCHIVE_MASTER_FILE_TABLE WHERE ARCHIVE_RECORD_ID = :O"),
                  {{QStringLiteral("O"), owner}})
            .toInt()
        > 0)
        return;
    AttachmentStore::EnsureFolder();
    const char *documents[] = {"购房合同扫描件.pdf", "验收报告2023.docx", "附件清单.xlsx"};
    int n = 0;
    for (const char *title : documents) {
        // The id is the fixed prefix followed by n padded to two digits, so the loop gives the
        // endings 00, 01 and 02.
        const QString id = QStringLiteral("A2401011200%1").arg(n, 2, 10, QLatin1Char('0'));
        QFile body(AttachmentStore::BodyPath(id));
        // The body sizes grow with n: 1000, 2000 and 3000 bytes, so the three documents show
        // different sizes.
        if (body.open(QIODevice::WriteOnly))
            body.write(QByteArray(1000 * (n + 1), 'x'));
        // The elements of a braced list are evaluated left to right, so `++n` runs before the NOTE
        // test. FILE_ORDER gets 1, 2 and 3, and only the first document, with n equal to 1, gets a
        // note; the others get a null string.
        db.exec(QStringLiteral("INSERT INTO VEL_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, "
                               "FILE_TITLE_NAME, FILE_ORDER, NOTE, CREATE_NAME, CREATE_DATE) "
                               "VALUES (:ID, :O, :T, :N, :NOTE, '张三', '2024-01-01')"),
                {{QStringLiteral("ID"), id},
                 {QStringLiteral("O"), owner},
                 {QStringLiteral("T"), QString::fromUtf8(title)},
                 {QStringLiteral("N"), ++n},
                 {QStringLiteral("NOTE"), n == 1 ? QStringLiteral("原件存档案室") : QString()}});
    }
    for (int i = 0; i < 2; ++i) {
        // Picture ids end in the single digit i, 0 or 1.
        const QString id = QStringLiteral("B24010112000%1").arg(i);
        QImage image(320, 200, QImage::Format_RGB32);
        // The two pictures are filled with different solid colours so they can be told apart on
        // screen. Both are saved as BMP at their body paths.
        image.fill(i == 0 ? QColor(70, 130, 180) : QColor(200, 120, 60));
        image.save(AttachmentStore::BodyPath(id), "BMP");
        db.exec(QStringLiteral("INSERT INTO VEL_MARCHIVE_MASTER_PICTURE_TABLE (PICTURE_RECORD_ID, ARCHIVE_RECORD_ID, "
                               "PICTURE_TITLE_NAME, PICTURE_ORDER, CREATE_NAME, CREATE_DATE) "
                               "VALUES (:ID, :O, :T, :N, '张三', '2024-01-01')"),
                {{QStringLiteral("ID"), id},
                 {QStringLiteral("O"), owner},
                 {QStringLiteral("T"), i == 0 ? QStringLiteral("现场照片.bmp") : QStringLiteral("平面图.bmp")},
                 {QStringLiteral("N"), i + 1}});
    }
}

// args[0] is the folder, args[1] the kind and args[2] an optional number of seconds, 5 by default.
// A non-numeric value gives 0, so the closing timers fire at once.
int attachWindowScenario(const QStringList &args)
{
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: attach-window FOLDER KIND [SECONDS]\n");
        return 2;
    }
    const QString kind = args[1];
    const int seconds = args.size() > 2 ? args[2].toInt() : 5;
    Database &db = Database::instance();
    db.open(args[0]);
    ProgramFolder = args[0];
    CurrentUserID = QStringLiteral("u01");
    CurrentUserName = QStringLiteral("张三");
    SessionDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    ArchiveIdCaption = QStringLiteral("档案编号");
    ArchiveNameCaption = QStringLiteral("档案名称");
    DetailTitle = QStringLiteral("卷内文件");
    DetailArchiveIdCaption = QStringLiteral("文件编号");
    DetailArchiveNameCaption = QStringLiteral("文件题名");

    SqlQuery masters;
    masters.setDatabase(&db);
    // The query stays on its first row after Open. FieldByName below reads that row, so the
    // samples go to the record with the lowest ARCHIVE_ID.
    masters.SQL().setText(QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID LIMIT 50"));
    masters.Open();
    if (masters.IsEmpty()) {
        std::fprintf(stderr, "no archive records in %s\n", qPrintable(args[0]));
        return 1;
    }
    storeSamples(db, masters.FieldByName(QStringLiteral("ARCHIVE_RECORD_ID")).AsString());

    TAttachmentListForm *list = nullptr;
    // Every kind that starts with "picture" (pictures, picture-editor, picture-view) gets the
    // picture list. All other kinds, unknown ones included, get the document list.
    if (kind.startsWith(QLatin1String("picture")))
        list = TVelAppPopForm::Create<TSelectArchiveMasterPictureForm>();
    else
        list = TVelAppPopForm::Create<TSelectArchivesMasterFileForm>();
    list->MasterDataSet = &masters;
    list->show();
    // Three timers run on the one event loop. At 0 ms OpenAttachment runs. At 300 ms the first
    // item of every visible SelectItemDialog is chosen and confirmed. When the run time is up,
    // every visible modal dialog is rejected, on the same deadline as the quit timer below.
    if (kind == QLatin1String("picture-view")) {
        // 浏览图片 on the first picture, as the user chooses "浏览图片".
        QTimer::singleShot(300, list, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *chooser = qobject_cast<SelectItemDialog *>(w); chooser && chooser->isVisible()) {
                    chooser->RadioGroup->setItemIndex(0);
                    chooser->Button_ok->click();
                }
        });
        QTimer::singleShot(0, list, [list] { list->OpenAttachment(); });
        QTimer::singleShot(seconds * 1000, qApp, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->isModal())
                    d->reject();
        });
    }
    // "editor" picks the document edit form and "picture-editor" the picture edit form. The
    // static_cast gives both branches of the conditional one pointer type.
    if (kind.endsWith(QLatin1String("editor"))) {
        TAttachmentEditForm *editor = kind == QLatin1String("editor")
                                          ? static_cast<TAttachmentEditForm *>(TVelBaseForm::Create<TEditArchivesFileForm>(list))
                                          : TVelBaseForm::Create<TEditArchivePictureForm>(list);
        // The editor works on the list's own query and rights, so it edits the list's current
        // attachment row.
        editor->EditDataSet = list->Query;
        editor->Rights = list->Rights;
        editor->AutoEdit = true;
        editor->show();
    }
    // This timer is created for every kind, so each run ends after the given number of seconds.
    QTimer::singleShot(seconds * 1000, qApp, [list] {
        // An edit left open would hold the windows.
        if (list->Query->State() == DataSetState::Edit || list->Query->State() == DataSetState::Insert)
            list->Query->CancelRecord();
        QApplication::quit();
    });
    QApplication::exec();
    // The list is deleted only after the event loop has returned, so no timer still holding `list`
    // can fire after this point.
    delete list;
    db.close();
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("attach-window", "FOLDER documents|pictures|editor|picture-editor|picture-view [SECONDS]", false,
                   attachWindowScenario);
