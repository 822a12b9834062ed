// The five reports a register starts with, in the program: enrolment on the
// demonstration register writes their bodies, each list window prints its
// own to a PDF file whose text holds the listed records, and a body the
// office has changed is kept while a missing one is written again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include "app/MainForm.h"
#include "app/ProgramEntry.h"
#include "app/SetAutoIDForm.h"
#include "bench/DemoRegister.h"
#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelTreeView.h"
#include "platform/AliasConfig.h"
#include "platform/PrinterDevice.h"
#include "platform/SettingsStore.h"
#include "queries/QueryArchiveDetailForm.h"
#include "queries/QueryArchiveLendForm.h"
#include "records/ArchiveForm.h"
#include "records/SelectArchivesDetailForm.h"
#include "records/SelectArchivesLendForm.h"
#include "reports/PreviewForm.h"
#include "reports/ReportCell.h"
#include "reports/ReportControl.h"
#include "reports/ReportLine.h"
#include "reports/SelectPrintTableForm.h"
#include "reports/TorvexForm.h"
#include "support/TestSupport.h"
#include "support/WindowDriver.h"

using namespace testing_support;

namespace {

const QStringList BodyIds = {"200700000007", "200700000008", "200700000009", "200700000010", "200700000011"};

class DefaultReportsTest : public TempFolderTest, protected WindowDriver
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ResetGlobalState();
        QFile::remove(SettingsStore::filePath());
        data = filePath("Data");
        ASSERT_TRUE(QDir().mkpath(data));
        {
            Database demo;
            demo.open(data);
            bench::fillDemoRegister(demo, 40);
            demo.close();
        }
        ASSERT_TRUE(AliasConfig::setAlias(AliasConfig::DefaultAlias, data));
        SetStartupChoiceHook({});
        TTorvexForm::InstallAsDesigner();
        printer_device::currentPrinter().setOutputFormat(QPrinter::PdfFormat);
    }
    void TearDown() override
    {
        closeHelp();
        FinishApplication();
        SetStartupChoiceHook({});
        QFile::remove(SettingsStore::filePath());
        TempFolderTest::TearDown();
    }

    static QStringList firstRow(const QString &sql)
    {
        QStringList out;
        auto st = db().prepare(sql);
        if (st->step())
            for (int i = 0; i < st->columnCount(); ++i)
                out << st->value(i).toString();
        return out;
    }
    QByteArray body(const QString &id) const
    {
        QFile f(QDir(data).filePath(id));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The first start: enrolment of the office's administrator, numbering left as it is.
    void enrol()
    {
        answerEnrolment();
        expectDialog<TSetAutoIDForm>([](QDialog *, TSetAutoIDForm *numbering) {
            numbering->show();
            numbering->Button_ok->click();
            return numbering->result();
        });
        ASSERT_TRUE(StartApplication());
        ASSERT_NE(MainForm, nullptr);
        closeHelp();
        MainForm->show();
        QApplication::processEvents();
    }

    // Previews the report `title` of the report dialog that `printButton`
    // opens, prints it into a PDF file, and returns the file's text without
    // white space. With `designed`, 修改报表 is pressed as well, and the template's id and
    // cell texts as the designer shows them go there.
    QString printReport(QAbstractButton *printButton, const char *title, QString *designed = nullptr)
    {
        const QString pdf = filePath(QStringLiteral("report%1.pdf").arg(++printed));
        QStringList titles;
        expectDialog<TSelectPrintTableForm>([&](QDialog *d, TSelectPrintTableForm *reports) {
            d->show();
            QApplication::processEvents();
            titles = reports->RadioGroup->Items();
            reports->RadioGroup->setItemIndex(int(titles.indexOf(u8(title))));
            // 打印预览 shows the report's pages.
            int previewPages = 0;
            prompts.onDialog([&](QDialog *p) {
                if (auto *preview = qobject_cast<TPreviewForm *>(p))
                    previewPages = preview->PageCount;
                return int(QDialog::Accepted);
            });
            click(reports->Button_Pre);
            EXPECT_GE(previewPages, 1) << title << ": " << prompts.texts().join('|').toStdString();
            if (designed) {
                // 修改报表 opens the body in the designer, as any template of the store.
                expectDialog<TTorvexForm>([&](QDialog *, TTorvexForm *designer) {
                    *designed = designer->PrintId;
                    for (const TReportLine *line : designer->ReportControl1->Lines)
                        for (const TReportCell *cell : line->Cells)
                            *designed += QLatin1Char('|') + cell->Text;
                    return int(QDialog::Rejected);
                });
                click(reports->button_Edit);
            }
            prompts.answerFile(pdf);
            QTest::keyClick(d, Qt::Key_F11);
            d->close();
            return d->result();
        });
        click(printButton);
        EXPECT_TRUE(titles.contains(u8(title))) << titles.join(',').toStdString();
        keepForScreenshots(pdf, title);
        return pdfText(pdf);
    }

    // With VEL_REPORT_PDFS set (scripts/report-screenshots), the printed files are kept there.
    static void keepForScreenshots(const QString &pdf, const char *title)
    {
        const QString folder = qEnvironmentVariable("VEL_REPORT_PDFS");
        if (!folder.isEmpty()) {
            const QString target = QDir(folder).filePath(u8(title) + QStringLiteral(".pdf"));
            QFile::remove(target);
            EXPECT_TRUE(QFile::copy(pdf, target)) << target.toStdString();
        }
    }

    // The text of a PDF file as pdftotext reads it, white space left out.
    QString pdfText(const QString &pdf)
    {
        EXPECT_TRUE(QFileInfo(pdf).isFile()) << pdf.toStdString() << ": " << prompts.texts().join('|').toStdString();
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            << "pdftotext (poppler-utils) is needed: " << p.errorString().toStdString();
        QString text = QString::fromUtf8(p.readAllStandardOutput());
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        return text;
    }

    // The values of a field over a list's records, from its first record.
    static QStringList values(DataSet *q, const char *field)
    {
        QStringList out;
        for (int r = 0; r < q->RecordCount(); ++r)
            out << q->textAt(r, q->FindField(QLatin1String(field)));
        return out;
    }
    static void expectAll(const QString &text, const QStringList &wanted, const char *what)
    {
        ASSERT_FALSE(wanted.isEmpty()) << what;
        for (const QString &v : wanted)
            EXPECT_TRUE(text.contains(QString(v).remove(QRegularExpression(QStringLiteral("\\s")))))
                << what << " " << v.toStdString() << " missing from: " << text.toStdString();
    }
    static void expectNone(const QString &text, const QStringList &unwanted, const char *what)
    {
        for (const QString &v : unwanted)
            EXPECT_FALSE(text.contains(v)) << what << " " << v.toStdString() << " should not be printed";
    }

    TArchiveForm *openArchiveWindow()
    {
        answerFindAll();
        MainForm->findChild<QAction *>("N13")->trigger();
        QApplication::processEvents();
        return window<TArchiveForm>("ArchiveForm");
    }
    // The archive record of `id` current in the archive window, under its own type.
    static void chooseRecord(TArchiveForm *archive, const QString &id)
    {
        SelectArchiveTypeNode(*archive->VelTreeView,
                              db().scalar("SELECT ARCHIVE_TYPE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = :R",
                                          {{"R", id}})
                                  .toString());
        QApplication::processEvents();
        ASSERT_TRUE(archive->Query->Locate("ARCHIVE_RECORD_ID", id)) << id.toStdString();
        QApplication::processEvents();
    }

    QString data;
    int printed = 0;
};

TEST_F(DefaultReportsTest, EachListPrintsItsDefaultReportWithItsRecordsAfterEnrolment)
{
    enrol();
    if (HasFatalFailure())
        return;
    for (const QString &id : BodyIds)
        EXPECT_TRUE(QFileInfo(QDir(data).filePath(id)).isFile()) << id.toStdString();

    // 档案资料: the records of the chosen type, and none of another.
    TArchiveForm *archive = openArchiveWindow();
    ASSERT_NE(archive, nullptr);
    SelectArchiveTypeNode(*archive->VelTreeView, "001001");
    QApplication::processEvents();
    const QStringList listed = values(archive->Query, "ARCHIVE_ID");
    EXPECT_EQ(listed, column("SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '001001'"));
    QString designed;
    QString text = printReport(archive->button_print, "档案资料", &designed);
    EXPECT_TRUE(designed.startsWith("200700000007|")) << designed.toStdString();
    EXPECT_TRUE(designed.contains(u8("|[档案编号]|[档案名称]|[档案类别]|"))) << designed.toStdString();
    expectAll(text, listed, "archive number");
    expectAll(text, {u8("档案资料"), u8("市档案馆"), u8("档案编号"), u8("档案名称"), u8("档案类别"), u8("档案日期"),
                     u8("保密等级"), u8("存放位置"), u8("第1/1页")},
              "heading");
    expectNone(text, column("SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID <> '001001'"),
               "archive number");

    // 档案明细资料报表: a record with details above its own details alone.
    const QString withDetails = db().scalar("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_DETAIL_TABLE GROUP BY "
                                            "ARCHIVE_RECORD_ID HAVING COUNT(*) > 1 ORDER BY 1 LIMIT 1")
                                    .toString();
    chooseRecord(archive, withDetails);
    expectDialog<TSelectArchivesDetailForm>([&](QDialog *d, TSelectArchivesDetailForm *list) {
        return runModal(d, [&, list] { text = printReport(list->Button_Print, "档案明细资料报表"); });
    });
    click(archive->SpeedButton1);
    expectAll(text,
              column("SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = '" + withDetails
                     + "' UNION ALL SELECT ARCHIVE_NAME FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = '"
                     + withDetails + "'"),
              "archive");
    expectAll(text,
              column("SELECT DETAIL_ARCHIVE_ID FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = '" + withDetails
                     + "'"),
              "detail number");
    expectNone(text,
               column("SELECT DETAIL_ARCHIVE_ID FROM VEL_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID <> '" + withDetails
                      + "'"),
               "detail number");

    // 档案借阅单: the slip of the lending of a record (the register lends a record once).
    const QString lent = db().scalar("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_LEND_TABLE ORDER BY 1 LIMIT 1").toString();
    chooseRecord(archive, lent);
    expectDialog<TSelectArchivesLendForm>([&](QDialog *d, TSelectArchivesLendForm *list) {
        return runModal(d, [&, list] { text = printReport(list->Button_Print, "档案借阅单"); });
    });
    click(archive->SpeedButton2);
    expectAll(text,
              firstRow("SELECT LEND_ID, LEND_NAME, LEND_DATE, RETURN_LIMIT_DATE FROM VEL_ARCHIVE_LEND_TABLE "
                       "WHERE ARCHIVE_RECORD_ID = '" + lent + "'")
                  + column("SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = '" + lent + "'")
                  + QStringList{u8("档案借阅单"), u8("借阅人签字"), u8("经办人签字")},
              "slip");
    archive->close();
    QApplication::processEvents();

    // 档案明细资料查询报表: every detail found, with its archive's number.
    answerChoice(1);
    answerFindAll();
    MainForm->findChild<QAction *>("N1")->trigger();
    QApplication::processEvents();
    auto *details = window<TQueryArchiveDetailForm>("QueryArchiveDetailForm");
    ASSERT_NE(details, nullptr);
    const QStringList detailNumbers = values(details->Query, "DETAIL_ARCHIVE_ID");
    EXPECT_EQ(detailNumbers.size(), db().scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE").toInt());
    text = printReport(details->button_print, "档案明细资料查询报表");
    expectAll(text, detailNumbers, "detail number");
    expectAll(text, values(details->Query, "ARCHIVE_ID"), "archive number");
    details->close();
    QApplication::processEvents();

    // 档案借阅资料查询报表: every lending, the overdue ones marked.
    answerFindAll();
    answerChoice(1); // by lending number
    MainForm->findChild<QAction *>("N24")->trigger();
    QApplication::processEvents();
    auto *lendings = window<TQueryArchiveLendForm>("QueryArchiveLendForm");
    ASSERT_NE(lendings, nullptr);
    // The state is the reports' alone: the grid shows no column of it.
    for (int c = 0; c < lendings->DBGrid1->model()->columnCount(); ++c)
        EXPECT_NE(lendings->DBGrid1->model()->headerData(c, Qt::Horizontal).toString(), u8("借阅状态"));
    EXPECT_EQ(lendings->DBGrid1->model()->columnCount(), 12);
    const QStringList lendNumbers = values(lendings->Query, "LEND_ID");
    EXPECT_EQ(lendNumbers.size(), db().scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_LEND_TABLE").toInt());
    text = printReport(lendings->button_print, "档案借阅资料查询报表");
    expectAll(text, lendNumbers, "lending number");
    const int overdue = db().scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_LEND_TABLE WHERE RETURN_DATE IS NULL AND "
                                    "RETURN_LIMIT_DATE <= :D",
                                    {{"D", SessionDate}})
                            .toInt();
    EXPECT_GT(overdue, 0);
    EXPECT_EQ(text.count(u8("逾期")), overdue);
    EXPECT_EQ(text.count(u8("已归还")),
              db().scalar("SELECT COUNT(*) FROM VEL_ARCHIVE_LEND_TABLE WHERE RETURN_DATE IS NOT NULL").toInt());
    lendings->close();
    QApplication::processEvents();
}

TEST_F(DefaultReportsTest, ABodyTheOfficeChangedIsKeptAndAMissingOneIsWrittenAgain)
{
    // The office's own design of 档案资料 is there before the program writes any.
    const QByteArray own = "the office's own design";
    {
        QFile f(QDir(data).filePath("200700000007"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(own);
    }
    enrol();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(body("200700000007"), own);
    QMap<QString, QByteArray> written;
    for (const QString &id : BodyIds.mid(1)) {
        written[id] = body(id);
        EXPECT_FALSE(written[id].isEmpty()) << id.toStdString();
    }
    // Only the bodies themselves: no temporary file is left behind.
    EXPECT_EQ(QDir(data).entryList({"2007*"}, QDir::Files).size(), BodyIds.size());

    // Opened again: a missing body comes back, the others stay as they are;
    // a body whose report the office removed from the list does not.
    FinishApplication();
    ASSERT_TRUE(QFile::remove(QDir(data).filePath("200700000009")));
    ASSERT_TRUE(QFile::remove(QDir(data).filePath("200700000008")));
    {
        Database &d = Database::instance();
        d.open(data);
        d.exec("DELETE FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID = '200700000008'");
        d.close();
    }
    SetStartupChoiceHook([](StartupChoice choice) {
        EXPECT_EQ(choice, StartupChoice::Logon);
        CurrentUserID = "ADM";
        CurrentUserName = u8("王档案");
        return true;
    });
    ASSERT_TRUE(StartApplication());
    EXPECT_EQ(body("200700000007"), own);
    EXPECT_EQ(body("200700000009"), written["200700000009"]);
    EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath("200700000008")));
    for (const char *id : {"200700000010", "200700000011"})
        EXPECT_EQ(body(id), written[id]) << id;
}

} // namespace
