// The report dialog as a real window over a small database: the template list
// of a report group, printing into PDF files and previewing the chosen
// template over the caller's data, the refusals, the template store's bodies
// (files and blobs) and their unsafe names, deleting an entry, the designer
// reached through its opener, the setting of full pages, the keys, and the
// export to Excel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>

#include "PrintTestSupport.h"
#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelQuery.h"
#include "framework/SelectItemQueryForm.h"
#include "framework/VelRadioGroup.h"
#include "platform/DesktopServices.h"
#include "reports/DatasetToExcel.h"
#include "reports/PreviewForm.h"
#include "reports/ReportPageView.h"
#include "reports/SelectPrintTableForm.h"
#include "reports/TemplateDesignerLink.h"
#include "reports/VelExcel.h"

using runtime_test::u8;
using testing_support::PromptRecorder;

namespace {

// The report group: the caller widget's object name and the PRINT_INDEX of every row the dialog
// should list. Rows saved under another index stay out of the list, as the OtherGroup row in the
// listing test shows.
const QString kGroup = QStringLiteral("ArchiveForm");

// Header with the company cell, one detail line: on a page of 280 px with
// 10 px margins a page holds the header and 12 rows.
QByteArray listBody(const char *heading = "档案清单", bool companyCell = true)
{
    // The worked count behind every page check here: DOCS holds 25 rows, so a list prints as 12 +
    // 12 + 1, which is three pages, and the last page holds the header and row 25 only.
    runtime_test::PageDef page;
    page.height = 280;
    // The first row is the header: the heading and either the angle-bracket company marker, which
    // printing requires, or the plain text that the print refusal case relies on. The second row
    // is the detail line, with a running number and the name field.
    return runtime_test::templateBytes({{heading, companyCell ? "<单位名称>" : "单位"}, {"`序号", "[名称]"}}, page);
}

// One master line: the current record of the bound data set.
QByteArray recordBody()
{
    // The braces bind the name to the current record of the data set instead of repeating the line
    // for each row, so a preview of this body is one page of one line.
    return runtime_test::templateBytes({{"<单位名称>", "{名称}"}});
}

// TempFolderTest supplies dbFolder() and filePath(). Each test opens its database in that
// temporary folder, and template bodies stored as files are written beside it.
class SelectPrintTableFormTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Globals are reset before they are set, so values from an earlier test do not carry over.
        // CompanyName is what fills the company marker, which is why each expected header ends in
        // that text.
        ResetGlobalState();
        CurrentUserName = u8("张三");
        CompanyName = u8("档案室");
        DatabaseFolder = dbFolder();
        Database::instance().open(dbFolder());
        db().exec("CREATE TABLE DOCS (NO INTEGER, NAME VARCHAR(20))");
        // The recursive CTE inserts NO 1 to 25 with names R1 to R25. These 25 rows give the three
        // pages of 12 + 12 + 1 that the page counts expect.
        db().exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 25) "
                  "INSERT INTO DOCS SELECT x, 'R' || x FROM c");
        // PDF output makes a print go into the file that the file prompt returns, so
        // print_test::pdfPageCount can count the pages printed.
        printer_device::currentPrinter().setOutputFormat(QPrinter::PdfFormat);

        caller = std::make_unique<QWidget>();
        // The widget's name and the query's name are the two parts of the data-set line
        // "M,ArchiveForm.Query" that open() gives the dialog. The query is opened and sorted by
        // NO, so record positions equal NO values.
        caller->setObjectName(kGroup);
        callerQuery = new SqlQuery(caller.get());
        callerQuery->setObjectName("Query");
        callerQuery->SQL().setText("SELECT * FROM DOCS ORDER BY NO");
        callerQuery->Open();

        // The master list and the detail list hold the same field. The designer test tells them
        // apart by pointer: kind M requests carry the master list and kind MD requests carry the
        // detail list.
        fields = makeSharedArray<TPrintFields>();
        fields->push_back({"NAME", u8("名称"), "M", true, true});
        detailFields = makeSharedArray<TPrintFields>();
        detailFields->push_back({"NAME", u8("名称"), "M", true, true});
    }
    void TearDown() override
    {
        // The dialog is deleted while the caller and its query still exist. The three hooks are
        // set back to empty, so a later test does not run this test's printer check, designer or
        // URL handler.
        delete dialog;
        caller.reset();
        printer_device::setInstalledCheck({});
        template_designer::SetOpener({});
        DesktopServices::setOpenHandler({});
        // The database closes only after the dialog that reads from it is gone.
        Database::instance().close();
        TempFolderTest::TearDown();
    }

    static Database &db() { return Database::instance(); }

    // The group defaults to kGroup. A row saved under another group is a row the dialog must not
    // list.
    void addTemplate(const QString &title, const char *type, const QString &id, const QString &group = kGroup)
    {
        db().exec("INSERT INTO SYS_PRINT_NAME_TABLE (PRINT_INDEX, PRINT_NAME, PRINT_TYPE, PRINT_ID) "
                  "VALUES (:G, :N, :T, :I)",
                  {{"G", group}, {"N", title}, {"T", QString::fromLatin1(type)}, {"I", id}});
    }
    // An ASSERT in a void helper returns from the helper only. A failed open skips the write, and
    // the test goes on and fails later.
    void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file-store template with its body beside the database.
    void addFileTemplate(const QString &title, const QString &id, const QByteArray &body = listBody())
    {
        // The body file is named by the id alone, in dbFolder(). That folder is the dialog's
        // PrintFilePath, so the dialog finds the body at dbFolder()/id.
        addTemplate(title, "M", id);
        writeFile(filePath(id), body);
    }
    // Counts the rows of every group, not only kGroup's.
    int templateRows() { return db().scalar("SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE").toInt(); }

    // The dialog as the archive window sets it up (bodies as files beside the
    // database), shown.
    TSelectPrintTableForm *open(std::function<void(TSelectPrintTableForm *)> setUp = {})
    {
        dialog = new TSelectPrintTableForm;
        // Kind 1 with a master data-set line and an empty PrintTableName makes the dialog read
        // bodies as files under PrintFilePath. setUp runs before show(), so a changed group, store
        // or Excel button is already in place when the dialog first reads its list and prompts.
        dialog->GPRINT_INDEX = kGroup;
        dialog->PrintKind = 1;
        dialog->MasterPrintFields = fields;
        dialog->DetailPrintFields = detailFields;
        dialog->MasterDataSetLine = "M,ArchiveForm.Query";
        dialog->PrintFilePath = dbFolder();
        dialog->PrintTableName.clear();
        if (setUp)
            setUp(dialog);
        dialog->show();
        // This is EXPECT rather than ASSERT because the helper returns a value. The window must be
        // exposed before test clicks and key presses reach it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        return dialog;
    }
    static void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    // An index of -1 leaves no item chosen; the "nothing chosen" refusal uses it.
    void choose(int item) { dialog->RadioGroup->setItemIndex(item); }

    // Previews through the dialog; the texts of every page shown, or nothing
    // when no preview window came up.
    std::optional<QList<QStringList>> preview()
    {
        // The handler fills a shared optional while the click runs, so the result survives the
        // handler's lambda. The optional stays empty when any dialog other than the preview form
        // came up.
        auto pages = std::make_shared<std::optional<QList<QStringList>>>();
        prompts.onDialog([pages](QDialog *d) {
            auto *form = qobject_cast<TPreviewForm *>(d);
            if (!form)
                return int(QDialog::Rejected);
            pages->emplace();
            // The handler steps CurrentPage from 1 to PageCount and calls ShowCurrentPage for each
            // page before reading its lines. For the three-page list this yields three lists of
            // line texts.
            for (int n = 1; n <= form->PageCount; ++n) {
                form->CurrentPage = n;
                form->ShowCurrentPage();
                (*pages)->append(runtime_test::lineTexts(form->ReportControl1()->Lines()));
            }
            return int(QDialog::Accepted);
        });
        // The preview runs modally through UserPrompts, so the handler has finished when the click
        // returns.
        click(dialog->Button_Pre);
        if (!pages->has_value()) {
            // No preview came up: the driver waiting for it goes.
            QDialog drain;
            // The drain dialog is not a TPreviewForm, so the pending handler rejects it, uses
            // itself up, and leaves pages empty.
            UserPrompts::execDialog(&drain);
        }
        return *pages;
    }

    FixedReportCanvas canvas;
    // Members are built in order and destroyed in reverse order. The screen scope therefore ends
    // before the canvas whose address it holds.
    ScopedScreenCanvas screen{&canvas};
    PromptRecorder prompts;
    std::unique_ptr<QWidget> caller;
    SqlQuery *callerQuery = nullptr;
    TPrintFieldsArray fields;
    TPrintFieldsArray detailFields;
    // TearDown deletes this pointer. Tests that delete the dialog early set it to nullptr, which
    // makes that delete a no-op.
    TSelectPrintTableForm *dialog = nullptr;
};

TEST_F(SelectPrintTableFormTest, ListsTheGroupsFirstEightTemplatesInTypeOrder)
{
    // The group gets nine rows, two MD and seven M, plus one row of another group. M sorts before
    // MD and insertion order holds within a kind, so the 8-item cut keeps the seven M rows and the
    // first MD row, and 明细乙 is dropped.
    addTemplate(u8("明细甲"), "MD", "BX01");
    for (int i = 1; i <= 7; ++i)
        addTemplate(u8("单表%1").arg(i), "M", QStringLiteral("BX1%1").arg(i));
    addTemplate(u8("明细乙"), "MD", "BX02");
    addTemplate(u8("别组"), "M", "BX99", "OtherGroup");
    open();

    EXPECT_EQ(dialog->windowTitle(), u8("打印报表选择窗口"));
    const QStringList eight = {u8("单表1"), u8("单表2"), u8("单表3"), u8("单表4"),
                               u8("单表5"), u8("单表6"), u8("单表7"), u8("明细甲")};
    EXPECT_EQ(dialog->RadioGroup->Items(), eight) << "M before MD, each in the order added; the ninth is left out";
    // The last id is BX01, which shows that the id list is cut and ordered together with the
    // titles.
    EXPECT_EQ(dialog->ListedIds().last(), "BX01");
    EXPECT_EQ(dialog->RadioGroup->ItemIndex(), 0);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();
}

TEST_F(SelectPrintTableFormTest, AGroupWithoutTemplatesAndACallerWithoutGroupRefuseEveryButton)
{
    // The two cases differ only on show. A named group with no rows opens silently, while an empty
    // group prompts at once.
    struct Case
    {
        const char *name;
        QString group;
        QStringList onShow;
    } cases[] = {
        {"group without rows", "EmptyGroup", {}},
        {"no group", "", {u8("没有GPRINT_INDEX")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int designerRuns = 0;
        template_designer::SetOpener([&](QWidget *, const TTemplateDesignRequest &) { ++designerRuns; });
        prompts.clear();
        open([&](TSelectPrintTableForm *d) { d->GPRINT_INDEX = c.group; });
        EXPECT_EQ(prompts.texts(), c.onShow);
        EXPECT_TRUE(dialog->RadioGroup->Items().isEmpty());

        prompts.clear();
        click(dialog->Button_Print);
        click(dialog->Button_Pre);
        click(dialog->button_Edit);
        click(dialog->Button_Delete);
        QStringList expected = {u8("没有报表模版记录,不能打印报表"), u8("没有报表模版记录,不能预览报表"),
                                u8("没有报表模版记录,不能修改报表模版")};
        // Delete complains only for a named group; without a group it says nothing.
        if (!c.group.isEmpty())
            expected << u8("没有报表模版记录,不能删除报表模版");
        EXPECT_EQ(prompts.texts(), expected) << "a closed list deletes nothing, silently";

        // 新增报表 designs for a group only: a template outside one would never be listed.
        prompts.clear();
        click(dialog->button_Add);
        // Add reaches the designer for a named group even with an empty list. Without a group the
        // designer is not reached, and the same message as on show is repeated.
        EXPECT_EQ(designerRuns, c.group.isEmpty() ? 0 : 1);
        EXPECT_EQ(prompts.texts(), c.group.isEmpty() ? QStringList{u8("没有GPRINT_INDEX")} : QStringList{});
        delete dialog;
        dialog = nullptr;
    }
}

TEST_F(SelectPrintTableFormTest, PrintsAndPreviewsTheChosenTemplateOverTheBoundData)
{
    // The unchosen template carries another heading. A preview that reads 档案清单 therefore proves
    // that the second entry's body was used.
    addFileTemplate(u8("借阅清单"), "BX0001", listBody("另一个"));
    addFileTemplate(u8("档案清单"), "BX0002");
    open();
    choose(1);

    const auto pages = preview();
    ASSERT_TRUE(pages.has_value()) << prompts.texts().join('|').toStdString();
    // Three pages: 12 rows, 12 rows, then row 25. The first page opens with the header and rows 1
    // and 2, and the last page has the header and row 25 only.
    ASSERT_EQ(pages->size(), 3);
    EXPECT_EQ(pages->at(0).mid(0, 3), (QStringList{u8("档案清单|档案室"), "1|R1", "2|R2"}));
    EXPECT_EQ(pages->at(2), (QStringList{u8("档案清单|档案室"), "25|R25"}));

    // F11 prints every page at once into the file asked for.
    const QString pdf = filePath("list.pdf");
    prompts.answerFile(pdf);
    // F11 is the key for print. The file prompt returns the PDF path, and the whole report lands
    // there as three pages.
    QTest::keyClick(dialog, Qt::Key_F11);
    EXPECT_EQ(print_test::pdfPageCount(pdf), 3);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();
    // After printing, the run-time report holds the template's title and the full path of its body
    // file.
    EXPECT_EQ(dialog->ReportRunTime1->ReportTitle, u8("档案清单"));
    EXPECT_EQ(dialog->ReportRunTime1->ReportFile(), QDir(dbFolder()).filePath("BX0002"))
        << "the preview's page set-up works on the stored body";
}

TEST_F(SelectPrintTableFormTest, FullPagesFollowTheSettingAndEachClickStoresIt)
{
    // A setting row of '是' makes the dialog check the full-page box when it opens.
    db().exec(u8("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('整页打印', '是')"));
    addFileTemplate(u8("档案清单"), "BX0001");
    open();
    EXPECT_TRUE(dialog->CheckBox1->isChecked());
    auto lastPage = [&] {
        const auto pages = preview();
        return pages && !pages->isEmpty() ? pages->last() : QStringList{};
    };
    // With full pages on, the last page grows from 2 lines (header and row 25) to 13 (header and
    // 12 rows).
    EXPECT_EQ(lastPage().size(), 13) << "the last page is padded to a full page";

    // Each click writes the new state to the setting at once. Unchecking stores '否', and the last
    // page falls back to 2 lines.
    QTest::mouseClick(dialog->CheckBox1, Qt::LeftButton);
    EXPECT_EQ(ReadSettingText(u8("整页打印")), u8("否"));
    EXPECT_EQ(lastPage().size(), 2);

    // With the setting row deleted, the next click must insert it, not just update it.
    db().exec("DELETE FROM SYS_ID_TABLE");
    QTest::mouseClick(dialog->CheckBox1, Qt::LeftButton);
    EXPECT_EQ(ReadSettingText(u8("整页打印")), u8("是")) << "a missing setting is added";
}

TEST_F(SelectPrintTableFormTest, CallerQueryIsTheDefaultDataSetAndKeepsItsRecord)
{
    addFileTemplate(u8("当前档案"), "BX0001", recordBody());
    // With no data-set line and CallerQuery set, the caller's query becomes the data set the
    // template reads.
    open([&](TSelectPrintTableForm *d) {
        d->MasterDataSetLine.clear();
        d->CallerQuery = callerQuery;
    });
    callerQuery->First();
    // First then MoveBy(4) puts the cursor on the fifth record, NO = 5. The one-line body shows
    // R5, and the cursor is still on 5 after both the preview and the print.
    callerQuery->MoveBy(4);

    const auto pages = preview();
    ASSERT_TRUE(pages.has_value()) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(pages->at(0), QStringList{u8("档案室|R5")});
    EXPECT_EQ(callerQuery->FieldByName("NO").AsInteger(), 5);

    const QString pdf = filePath("one.pdf");
    prompts.answerFile(pdf);
    click(dialog->Button_Print);
    EXPECT_EQ(print_test::pdfPageCount(pdf), 1);
    EXPECT_EQ(callerQuery->FieldByName("NO").AsInteger(), 5);
}

TEST_F(SelectPrintTableFormTest, RefusalsOfPrintAndPreviewPrintNothing)
{
    // A print that goes ahead asks for its file.
    QString pdf;
    // The file handler counts requests and returns whatever pdf holds at the time. The cases
    // change pdf, so the count shows whether a print got as far as asking for a file.
    int filesAsked = 0;
    UserPrompts::setFileHandler([&](const UserPrompts::FileRequest &) {
        ++filesAsked;
        return pdf;
    });
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        QString print;   // the message of 打印
        QString preview; // and of 打印预览, when it differs
    };
    // For a missing body, the message names the full path under dbFolder(), then CRLF, then the
    // not-found text.
    const QString missing = u8("报表模版文件:") + QDir(dbFolder()).filePath("BX0002") + "\r\n"
                            + u8("没有找到报表模版文件");
    Case cases[] = {
        {"nothing chosen", [&] { choose(-1); }, u8("请选择要打印的报表模版"), u8("请选择要预览的报表模版")},
        {"no printer",
         [&] { printer_device::setInstalledCheck([] { return false; }); },
         u8("未安装打印机"),
         {}},
        {"body file gone", [&] { choose(1); }, missing, {}},
        {"unknown kind", [&] { choose(4); }, u8("没有打印字段列表"), {}},
        {"no company cell after one with it",
         [&] {
             // The refused print in this case asks for no file. The one request expected for this
             // case comes from this good print into first.pdf. The preview check is skipped with
             // "-".
             choose(0);
             pdf = filePath("first.pdf");
             click(dialog->Button_Print);
             ASSERT_EQ(print_test::pdfPageCount(pdf), 3);
             prompts.clear();
             choose(2);
         },
         u8("必须在报表里设置打印软件使用单位名称的地方才能打印"),
         QStringLiteral("-")},
        {"damaged body after a good one",
         [&] {
             // A good preview comes first, so the damaged body is refused after the engine has
             // already opened a report.
             choose(0);
             EXPECT_TRUE(preview().has_value());
             choose(3);
         },
         u8("打开报表错误"),
         {}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The store is rebuilt for each case: BX0001 good, BX0002 with no file, BX0003 of an
        // unknown kind, BX0004 without the company marker, and BX0005 holding text that is not a
        // template.
        db().exec("DELETE FROM SYS_PRINT_NAME_TABLE");
        addFileTemplate(u8("档案清单"), "BX0001");
        addTemplate(u8("文件已删"), "M", "BX0002");
        addFileTemplate(u8("未知种类"), "BX0003");
        // addFileTemplate always writes kind M, so the unknown kind is set afterwards.
        db().exec("UPDATE SYS_PRINT_NAME_TABLE SET PRINT_TYPE = 'X' WHERE PRINT_ID = 'BX0003'");
        addFileTemplate(u8("无单位"), "BX0004", listBody("档案清单", false));
        addFileTemplate(u8("损坏"), "BX0005", "not a template");
        open();
        c.arrange();
        prompts.clear();
        pdf = filePath("refused.pdf");
        click(dialog->Button_Print);
        EXPECT_EQ(prompts.texts(), QStringList{c.print});
        // "-" skips the preview check. An empty preview message means the preview refuses with the
        // same text as print.
        if (c.preview != "-") {
            prompts.clear();
            EXPECT_FALSE(preview().has_value());
            EXPECT_EQ(prompts.texts(), QStringList{c.preview.isEmpty() ? c.print : c.preview});
        }
        // The report engine's own messages carry the program's title.
        for (const UserPrompts::Message &m : prompts.messages())
            EXPECT_EQ(m.title, m.text == u8("打开报表错误") ? u8("档案管理系统") : u8("提示信息"));
        // refused.pdf is returned by the file handler in every case, so its absence shows that no
        // refused print wrote a file.
        EXPECT_FALSE(QFile::exists(filePath("refused.pdf")));
        EXPECT_EQ(filesAsked, c.print == u8("必须在报表里设置打印软件使用单位名称的地方才能打印") ? 1 : 0);
        filesAsked = 0;
        // Each case opens its own dialog. The printer check is cleared so that only the "no
        // printer" case sees it.
        printer_device::setInstalledCheck({});
        delete dialog;
        dialog = nullptr;
    }
}

TEST_F(SelectPrintTableFormTest, BlobStoreBindsItsIdAndRefusesUnfitNames)
{
    // The blob store is chosen by an empty PrintFilePath and a PrintTableName. The cases are: an
    // id with a quote, which must still be found; an id with no blob; a table name carrying SQL;
    // and a real table that holds no template bodies.
    struct Case
    {
        const char *name;
        QString table;
        QString id;
        QString message; // empty: the preview shows the template
    } cases[] = {
        {"blob with a quote in its id", "SYS_PRINT_ARCHIVE_MASTER_TABLE", "BX'01", {}},
        {"no blob", "SYS_PRINT_ARCHIVE_MASTER_TABLE", "BX02", u8("数据库里没有找到报表模版文件")},
        {"SQL for a table", "SYS_PRINT_ARCHIVE_MASTER_TABLE WHERE 1=1; DROP TABLE DOCS; --", "BX'01",
         u8("报表模板数据表不正确:SYS_PRINT_ARCHIVE_MASTER_TABLE WHERE 1=1; DROP TABLE DOCS; --")},
        {"a table without bodies", "DOCS", "BX'01", u8("报表模板数据表不正确:DOCS")},
    };
    // The doubled quote stores the id BX'01, so the first case reaches its body only if the id is
    // bound as a parameter.
    db().exec("INSERT INTO SYS_PRINT_ARCHIVE_MASTER_TABLE (PRINT_ID, PRINT_TABLE) VALUES ('BX''01', :B)",
              {{"B", listBody()}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("DELETE FROM SYS_PRINT_NAME_TABLE");
        addTemplate(u8("档案清单"), "M", c.id);
        open([&](TSelectPrintTableForm *d) {
            d->PrintFilePath.clear();
            d->PrintTableName = c.table;
        });
        prompts.clear();
        const auto pages = preview();
        if (c.message.isEmpty()) {
            ASSERT_TRUE(pages.has_value()) << prompts.texts().join('|').toStdString();
            EXPECT_EQ(pages->size(), 3);
            // A body read from a blob leaves ReportFile empty. Only the file store fills it.
            EXPECT_TRUE(dialog->ReportRunTime1->ReportFile().isEmpty());
        } else {
            EXPECT_FALSE(pages.has_value());
            EXPECT_EQ(prompts.texts(), QStringList{c.message});
        }
        // DOCS is checked after every case, so the table name carrying SQL is shown to have run
        // nothing.
        EXPECT_TRUE(db().tableExists("DOCS"));
        delete dialog;
        dialog = nullptr;
    }
}

TEST_F(SelectPrintTableFormTest, AnIdThatWouldLeaveTheFolderReadsNothing)
{
    // The body written one level above the store folder is a valid template. The preview is
    // refused even though the file is there.
    QDir(dbFolder()).mkdir("store");
    writeFile(filePath("outside"), listBody());
    addTemplate(u8("越界"), "M", "../outside");
    open([&](TSelectPrintTableForm *d) { d->PrintFilePath = filePath("store"); });
    EXPECT_FALSE(preview().has_value());
    EXPECT_EQ(prompts.texts(), QStringList{u8("报表模版编号不正确:../outside")});
}

TEST_F(SelectPrintTableFormTest, ButtonsActOnTheEntryChosenWhenTitlesRepeat)
{
    addFileTemplate(u8("清单"), "BX0001", listBody("第一"));
    addFileTemplate(u8("清单"), "BX0002", listBody("第二"));
    addFileTemplate(u8("清单"), "BX0003", listBody("第三"));
    // Two titles differ only in case, and two are identical, so the buttons must act on the
    // position chosen rather than on a lookup by title.
    db().exec(u8("UPDATE SYS_PRINT_NAME_TABLE SET PRINT_NAME = 'QingDan' WHERE PRINT_ID = 'BX0001'"));
    db().exec(u8("UPDATE SYS_PRINT_NAME_TABLE SET PRINT_NAME = 'QINGDAN' WHERE PRINT_ID <> 'BX0001'"));
    open();
    EXPECT_EQ(dialog->RadioGroup->Items(), (QStringList{"QingDan", "QINGDAN", "QINGDAN"}));

    // Index 2 is BX0003, whose heading 第三 starts its first page.
    choose(2);
    const auto pages = preview();
    ASSERT_TRUE(pages.has_value());
    EXPECT_EQ(pages->at(0).first(), u8("第三|档案室"));

    // Deleting the second entry asks, then removes that row alone; its body
    // file stays for the template list window to remove.
    choose(1);
    // Answering No keeps all three rows. Answering Yes deletes BX0002 only, and the question is
    // asked once per click.
    prompts.answer(QMessageBox::No);
    click(dialog->Button_Delete);
    EXPECT_EQ(templateRows(), 3);
    prompts.answer(QMessageBox::Yes);
    click(dialog->Button_Delete);
    EXPECT_EQ(prompts.texts(), (QStringList{u8("请确认是否删除 ?"), u8("请确认是否删除 ?")}));
    EXPECT_EQ(dialog->ListedIds(), (QStringList{"BX0001", "BX0003"}));
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID = 'BX0002'").toInt(), 0);
    EXPECT_TRUE(QFile::exists(filePath("BX0002")));
}

TEST_F(SelectPrintTableFormTest, TheDesignerGetsTheStoreAndTheListIsReadAgain)
{
    std::vector<TTemplateDesignRequest> requests;
    // The fake designer records each request. For a new design (empty PrintId) it saves a row
    // under the requested group and kind with the id BX900n, where n is the request count after
    // push, so the first add saves BX9001.
    template_designer::SetOpener([&](QWidget *owner, const TTemplateDesignRequest &r) {
        EXPECT_EQ(owner, dialog);
        requests.push_back(r);
        // The designer saves a new design into the store.
        if (r.PrintId.isEmpty())
            db().exec("INSERT INTO SYS_PRINT_NAME_TABLE (PRINT_INDEX, PRINT_NAME, PRINT_TYPE, PRINT_ID) "
                      "VALUES (:G, :N, :T, :I)",
                      {{"G", r.PrintIndex},
                       {"N", u8("新报表")},
                       {"T", r.PrintType},
                       {"I", QStringLiteral("BX900%1").arg(requests.size())}});
    });
    addFileTemplate(u8("档案清单"), "BX0001");
    addTemplate(u8("借阅单"), "MD", "BX0002");
    // Both data-set lines and the caller query are set, so each request can be checked for what it
    // passes on.
    open([&](TSelectPrintTableForm *d) {
        d->DetailDataSetLine = "D,SelectArchivesLendForm.Query";
        d->CallerQuery = callerQuery;
    });

    // Kind 1 adds an M design with the master fields, the caller query and the current store. The
    // list is read again afterwards, and the new M row sorts before the MD row.
    click(dialog->button_Add);
    ASSERT_EQ(requests.size(), 1u);
    const TTemplateDesignRequest &added = requests[0];
    EXPECT_EQ(added.PrintType, "M");
    EXPECT_EQ(added.PrintFields, fields);
    EXPECT_TRUE(added.PrintId.isEmpty());
    EXPECT_EQ(added.PrintIndex, kGroup);
    EXPECT_EQ(added.PrintFilePath, dbFolder());
    EXPECT_TRUE(added.PrintTableName.isEmpty());
    EXPECT_EQ(added.MasterDataSetLine, "M,ArchiveForm.Query");
    EXPECT_EQ(added.DetailDataSetLine, "D,SelectArchivesLendForm.Query");
    EXPECT_EQ(added.CallerQuery.data(), callerQuery);
    EXPECT_EQ(added.CompanyName, u8("档案室"));
    EXPECT_EQ(added.UserName, u8("张三"));
    EXPECT_EQ(added.DatabaseName, "VelArchivesDataBase");
    EXPECT_EQ(dialog->RadioGroup->Items(), (QStringList{u8("档案清单"), u8("新报表"), u8("借阅单")}));

    // 修改报表 designs by the template's own kind, with its id.
    choose(2);
    click(dialog->button_Edit);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].PrintType, "MD");
    EXPECT_EQ(requests[1].PrintId, "BX0002");
    EXPECT_EQ(requests[1].PrintFields, detailFields);
    EXPECT_EQ(requests[1].CallerQuery.data(), nullptr);
    EXPECT_EQ(requests[1].DetailDataSetLine, "D,SelectArchivesLendForm.Query");

    // Kind 2 designs master-detail templates without the caller's query.
    dialog->PrintKind = 2;
    click(dialog->button_Add);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].PrintType, "MD");
    EXPECT_EQ(requests[2].CallerQuery.data(), nullptr);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();
}

TEST_F(SelectPrintTableFormTest, NewTemplatesStopAtTheLinesOfTheList)
{
    int designerRuns = 0;
    template_designer::SetOpener([&](QWidget *, const TTemplateDesignRequest &) { ++designerRuns; });
    // With seven rows, Add reaches the designer. The designer here saves nothing, so the list
    // stays at seven.
    for (int i = 1; i <= 7; ++i)
        addTemplate(u8("报表%1").arg(i), "M", QStringLiteral("BX%1").arg(i));
    open();
    click(dialog->button_Add);
    EXPECT_EQ(designerRuns, 1);

    // The eighth row is added behind the dialog. The next Add still sees seven and runs the
    // designer (count 2), then rereads the list and finds eight. The third Add is refused with the
    // 8-report limit.
    addTemplate(u8("报表8"), "M", "BX8");
    click(dialog->button_Add); // the list is read again after the designer
    prompts.clear();
    click(dialog->button_Add);
    EXPECT_EQ(designerRuns, 2);
    EXPECT_EQ(prompts.texts(), QStringList{u8("不能超过8个报表")});
}

TEST_F(SelectPrintTableFormTest, ExcelButtonHiddenUnlessOfferedAndF12Closes)
{
    open();
    // With the Excel button hidden, 关闭 takes its place at x = 155. Enabling the button before show
    // both shows it and moves 关闭.
    EXPECT_FALSE(dialog->Button_Excel->isVisible());
    EXPECT_EQ(dialog->Button_Close->x(), 155);
    delete dialog;
    dialog = nullptr;

    open([](TSelectPrintTableForm *d) { d->Button_Excel->setEnabled(true); });
    EXPECT_TRUE(dialog->Button_Excel->isVisible());
    EXPECT_NE(dialog->Button_Close->x(), 155);
    // The dialog is hidden so that exec shows it modally. F12 is posted into that loop, and the
    // 5-second timer ends with -1 if F12 does not close it.
    dialog->hide();
    prompts.onDialog([&](QDialog *d) {
        QTimer::singleShot(0, d, [d] { QTest::keyClick(d, Qt::Key_F12); });
        QTimer::singleShot(5000, d, [d] { d->done(-1); });
        return d->exec();
    });
    EXPECT_EQ(UserPrompts::execDialog(dialog), int(QDialog::Rejected));
}

TEST_F(SelectPrintTableFormTest, ExportsTheCallersDataToAFileOrToAWorkbook)
{
    QList<QUrl> opened;
    // The handler records URLs instead of launching anything and reports success.
    DesktopServices::setOpenHandler([&](const QUrl &url) {
        opened << url;
        return true;
    });
    // Three columns are allocated and two are filled.
    auto columns = makeSharedArray<TExcelFieldName>(3);
    columns->at(0) = {"NO", "", u8("编号")};
    columns->at(1) = {"NAME", "", u8("名称")};
    open([&](TSelectPrintTableForm *d) {
        d->Button_Excel->setEnabled(true);
        d->VelExcel->DataSet = callerQuery;
        d->VelExcel->ReportName = u8("档案资料");
        d->ExcelColumns = columns;
        d->ExcelNumbered = true;
    });
    // Chooses option `n` of the choice window (0: closes it).
    auto chooseExport = [&](int n) {
        prompts.onDialog([n](QDialog *d) {
            auto *choice = qobject_cast<TSelectItemQueryForm *>(d);
            EXPECT_NE(choice, nullptr);
            if (!choice || n == 0)
                return int(QDialog::Rejected);
            EXPECT_EQ(choice->windowTitle(), u8("操作选择"));
            EXPECT_EQ(choice->RadioGroup->Items(), (QStringList{u8("导出成Excel文件"), u8("导出到Excel中")}));
            // Option n is radio index n - 1. The OK click sets the choice window's result, which
            // the handler returns.
            choice->RadioGroup->setItemIndex(n - 1);
            choice->Button_okClick();
            return choice->result();
        });
    };

    // (The recorder puts the real handlers back when the test ends.)
    QString proposed;
    // The handler records the folder the export proposes, which is the report name, and returns a
    // name without an extension. The export adds .XLS.
    UserPrompts::setFileHandler([&](const UserPrompts::FileRequest &r) {
        proposed = r.folder;
        return filePath("docs");
    });
    chooseExport(1);
    click(dialog->Button_Excel);
    EXPECT_EQ(proposed, u8("档案资料"));
    QFile sheet(filePath("docs.XLS"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly)) << "the default extension is added";
    const QByteArray bytes = sheet.readAll();
    EXPECT_EQ(bytes.left(2), QByteArray::fromHex("0908")) << "a worksheet stream";
    // R25 is the last row, so the whole data set was written.
    EXPECT_TRUE(bytes.contains(QByteArray("R25")));
    EXPECT_TRUE(dialog->DatasetToExcel1->ID);
    EXPECT_TRUE(opened.isEmpty());

    // Option 2 creates a .xlsx and hands it to the desktop open handler. The first export opened
    // nothing.
    chooseExport(2);
    click(dialog->Button_Excel);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.front().toLocalFile().endsWith(".xlsx"));
    EXPECT_TRUE(dialog->VelExcel->ID);

    // Closing the choice window exports nothing. Across the three clicks there is exactly one
    // success message.
    chooseExport(0);
    click(dialog->Button_Excel);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(prompts.texts().filter(u8("数据成功导出到")).size() == 1) << prompts.texts().join('|').toStdString();
}

} // namespace
