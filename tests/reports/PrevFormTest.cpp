// The preview window of the list reports, opened as the users window opens
// it: paging with the status bar, zoom, keys, printing, the Excel export and
// the margin dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "ListReportFixture.h"
#include "XlsxSheet.h"
#include "core/VelFun.h"
#include "framework/VelEdit.h"
#include "platform/DesktopServices.h"
#include "reports/ListReportPreview.h"
#include "reports/PrevForm.h"
#include "reports/SetPrintForm.h"
#include "reports/VelExcel.h"

namespace {

// Opens list report previews the way the users window does and drives them by buttons, keys and
// dialogs, checking the status bar, zoom, closing, printing, Excel export and the margin dialog.
// preview sets the report's OnPreview to build a TPrevForm with Excel columns and the report's
// printer, then runs Preview, so the window exists once preview returns. Windows are tracked in
// QPointers because Esc and F4 delete them through deferred deletes, which flushDeletes delivers.
// The fixture replaces the desktop open handler with one that only reports success, and TearDown
// deletes any window still open and restores the handler.
class PrevFormTest : public ListReportFixture
{
protected:
    void SetUp() override
    {
        ListReportFixture::SetUp();
        // Any open request made during a test reports success and opens nothing outside the test.
        DesktopServices::setOpenHandler([](const QUrl &) { return true; });
    }
    void TearDown() override
    {
        // A QPointer is null once its window was freed, and deleting null does nothing, so only
        // live windows are deleted.
        for (const QPointer<TPrevForm> &w : std::as_const(opened))
            delete w.data();
        DesktopServices::setOpenHandler({});
        ListReportFixture::TearDown();
    }

    // What the users window does in its report's preview event.
    TPrevForm *preview(TListReport &r, bool numbered = true)
    {
        TPrevForm *result = nullptr;
        // Captures result by reference, so Preview must call this handler before it returns.
        r.OnPreview = [&](const std::shared_ptr<TListReportPrinter> &printer) {
            auto *prev = new TPrevForm(nullptr);
            // PrevForm tracks the preview built last.
            PrevForm = prev;
            prev->ExcelNumbered = numbered;
            prev->Button_Excel->setVisible(true);
            prev->VelExcel->DataSet = users.get();
            prev->VelExcel->ReportName = QString::fromUtf8("用户列表");
            auto columns = makeSharedArray<TExcelFieldName>();
            // Five columns of the users table with their captions, in the order the Excel sheet is
            // expected to list them.
            for (const auto &[field, caption] : {std::pair{"USE_ID", "用户编号"}, {"USE_NAME", "用户姓名"},
                                                 {"STOP_RIGHT", "用户状态"}, {"NOTE", "备注"},
                                                 {"CREATE_DATE", "建档日期"}})
                columns->push_back({QString::fromLatin1(field), QString(), QString::fromUtf8(caption)});
            prev->ExcelColumns = columns;
            prev->OwnQRPre->SetQRPrinter(printer);
            prev->show();
            result = prev;
        };
        r.Preview();
        opened << result;
        // Keys are sent to the focused widget, so the window must be active first.
        activate(result);
        return result;
    }

    static void activate(QWidget *w)
    {
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    }

    static void key(QWidget *w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Goes to the focused child when there is one, since that is where a real key press lands.
        QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key(k), mods);
    }

    static QString status(TPrevForm *w) { return w->sbarPrint->currentMessage(); }

    // Delivers deferred deletions so a window closed with delete-on-close is gone before the
    // QPointer is checked.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    testing_support::PromptRecorder prompts;
    QList<QPointer<TPrevForm>> opened;
};

TEST_F(PrevFormTest, PagingShowsTotalAndPageInTheStatusBar)
{
    addUsers(12);
    // With 12 users, userList(1) gives 12 pages.
    TPrevForm *w = preview(userList(1));
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("打印预览窗口"));
    EXPECT_EQ(status(w), QString::fromUtf8("总共12页,第1页"));

    const struct {
        QToolButton *button;
        const char *status;
    } steps[] = {
        {w->Button_Last, "总共12页, 第12页"},
        {w->Button_Next, "总共12页, 第12页"}, // past the end the preview stays put
        {w->Button_Prior, "总共12页, 第11页"},
        {w->Button_First, "总共12页, 第1页"},
        {w->Button_Prior, "总共12页, 第1页"},
        {w->Button_Next, "总共12页, 第2页"},
    };
    for (const auto &s : steps) {
        QTest::mouseClick(s.button, Qt::LeftButton);
        EXPECT_EQ(status(w), QString::fromUtf8(s.status)) << s.button->text().toStdString();
    }
    // The status bar and the page number agree after the steps.
    EXPECT_EQ(w->OwnQRPre->PageNumber(), 2);
}

TEST_F(PrevFormTest, ZoomByButtonsAndKeys)
{
    addUsers(3);
    TPrevForm *w = preview(userList());
    EXPECT_EQ(w->OwnQRPre->Zoom(), 100);
    // Each Ctrl+Up raises the zoom by one percent: two presses take 100 to 102.
    key(w, Qt::Key_Up, Qt::ControlModifier);
    key(w, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(w->OwnQRPre->Zoom(), 102);
    key(w, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(w->OwnQRPre->Zoom(), 101);

    w->resize(400, 300);
    QTest::mouseClick(w->Button_ZoomFit, Qt::LeftButton);
    const int fit = w->OwnQRPre->Zoom();
    // Fit zoom depends on the window size, so only an upper bound is checked.
    EXPECT_LT(fit, 60); // an A4 page inside a small window
    QTest::mouseClick(w->Button_Zoom100, Qt::LeftButton);
    EXPECT_EQ(w->OwnQRPre->Zoom(), 100);

    // The control keeps a zoom of at least 1 percent.
    w->OwnQRPre->SetZoom(1);
    w->N4Click();
    EXPECT_EQ(w->OwnQRPre->Zoom(), 1);
}

TEST_F(PrevFormTest, EscAndF4CloseAndFreeTheWindow)
{
    addUsers(3);
    for (int k : {int(Qt::Key_Escape), int(Qt::Key_F4)}) {
        // Each key is tried on a fresh window, since the first one frees its window.
        QPointer<TPrevForm> w = preview(userList());
        key(w, k);
        flushDeletes();
        EXPECT_TRUE(w.isNull()) << k;
    }
    // F4 acts only while its button is enabled; Esc always.
    QPointer<TPrevForm> w = preview(userList());
    // With the close button disabled, F4 does nothing.
    w->Button_Close->setEnabled(false);
    key(w, Qt::Key_F4);
    flushDeletes();
    ASSERT_FALSE(w.isNull());
    key(w, Qt::Key_Escape);
    flushDeletes();
    EXPECT_TRUE(w.isNull());
}

// Ctrl+P only refreshes the preview created last: no dialog, no message, and
// nothing to refresh once that one is gone.
TEST_F(PrevFormTest, PrinterSetupKeyOpensNothing)
{
    addUsers(3);
    TPrevForm *first = preview(userList());
    QPointer<TPrevForm> second = preview(userList());
    // The global tracks the second window.
    EXPECT_EQ(PrevForm.data(), second.data());
    second->close();
    flushDeletes();
    // Closing the latest window frees it and clears the tracker.
    ASSERT_TRUE(PrevForm.isNull());

    activate(first);
    key(first, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_TRUE(first->isVisible());
    // The shortcut sits on the first popup menu action.
    EXPECT_EQ(first->PopupMenu1->actions().first()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
}

TEST_F(PrevFormTest, F11PrintsThePreviewedPages)
{
    addUsers(12);
    // 12 users with userList(5) give 3 pages, which the printed PDF must hold.
    TPrevForm *w = preview(userList(5));
    // The file prompt is answered with this path, so printing writes the PDF there.
    prompts.answerFile(filePath("users.pdf"));
    key(w, Qt::Key_F11);
    EXPECT_EQ(pdfPages(filePath("users.pdf")), 3);

    // Not while the print button is disabled.
    w->Button_Print->setEnabled(false);
    prompts.answerFile(filePath("again.pdf"));
    key(w, Qt::Key_F11);
    // With the print button disabled, F11 neither prints nor asks for a file.
    EXPECT_FALSE(QFile::exists(filePath("again.pdf")));
}

TEST_F(PrevFormTest, ExcelExportsTheColumnsWithOrWithoutNumbers)
{
    addUsers(2);
    for (bool numbered : {true, false}) {
        TPrevForm *w = preview(userList(), numbered);
        QTest::mouseClick(w->Button_Excel, Qt::LeftButton);
        const auto sheet = xlsx_test::readSheet(w->VelExcel->LastWorkbook());
        ASSERT_TRUE(sheet.ok);
        QStringList header, first;
        // Six columns cover five fields plus the optional number column.
        for (const char *col : {"A", "B", "C", "D", "E", "F"}) {
            header << sheet.cells.value(QString::fromLatin1(col) + "1");
            first << sheet.cells.value(QString::fromLatin1(col) + "2");
        }
        if (numbered) {
            EXPECT_EQ(header, QString::fromUtf8("序号,用户编号,用户姓名,用户状态,备注,建档日期").split(','));
            EXPECT_EQ(first, QString::fromUtf8("#1,U00001,用户1,有效,备注1,@2024-01-01").split(QLatin1Char(',')));
        } else {
            // Without numbering the fields shift one column left and F1 is empty.
            EXPECT_EQ(header, QString::fromUtf8("用户编号,用户姓名,用户状态,备注,建档日期,").split(','));
        }
    }
}

TEST_F(PrevFormTest, FreshWindowHidesExportAndMarginButtonsAndClearsNumbering)
{
    TPrevForm w;
    EXPECT_FALSE(w.ExcelNumbered);
    EXPECT_EQ(w.height(), 575);
    EXPECT_TRUE(w.Button_Excel->isHidden());
    EXPECT_TRUE(w.Button_Set->isHidden());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w.testAttribute(Qt::WA_DeleteOnClose));
    // No margin report was set, so the click only shows a message.
    w.Button_SetClick();
    EXPECT_EQ(prompts.lastText(), QString::fromUtf8("没有报表对象"));
}

// The margin path: top and left entered, bottom and right kept at the rest of
// the totals, the report's page takes them and SYS_PRINT_TABLE keeps one row
// per report, found by its name.
TEST_F(PrevFormTest, MarginDialogStoresTheMarginsUnderTheReportName)
{
    addUsers(2);
    TListReport &r = userList();
    // The apostrophe in the name must come back intact in PRINT_NAME.
    r.setObjectName(QString::fromUtf8("Rep'User"));
    TPrevForm *w = preview(r);
    w->MarginReport = &r;

    auto enter = [this](const char *top, const char *left) {
        prompts.onDialog([top, left](QDialog *d) {
            auto *f = qobject_cast<TSetPrintForm *>(d);
            EXPECT_NE(f, nullptr);
            if (!f)
                return int(QDialog::Rejected);
            f->show();
            // The top edit is prefilled from TopMargin.
            EXPECT_EQ(f->TopEdit->text(), QString::number(f->TopMargin));
            f->TopEdit->setText(QString::fromLatin1(top));
            f->LeftEdit->setText(QString::fromLatin1(left));
            QTest::mouseClick(f->Button_ok, Qt::LeftButton);
            return f->result();
        });
    };
    enter("12", "25");
    w->Button_SetClick();
    // The new margins take effect only when the preview is opened again, as the message says.
    EXPECT_EQ(prompts.lastText(), QString::fromUtf8("请关闭打印预览窗口后，再重新打开"));
    EXPECT_EQ(r.TopMargin, 12);
    EXPECT_EQ(r.BottomMargin, 18); // 15 + 15 - 12
    EXPECT_EQ(r.LeftMargin, 25);
    EXPECT_EQ(r.RightMargin, 5); // 20 + 10 - 25

    // A second entry for the same report updates its row: 10 and 22 leave a bottom of 20 and a
    // right of 8.
    enter("10", "22");
    w->Button_SetClick();
    const QVariant row = GetSqlRow(MainDatabaseName, "SELECT PRINT_NAME, TOP_MARGIN, BUTTOM_MARGIN, LEFT_MARGIN,"
                                                     " RIGHT_MARGIN, (SELECT COUNT(*) FROM SYS_PRINT_TABLE)"
                                                     " FROM SYS_PRINT_TABLE");
    QStringList values;
    for (const QVariant &v : row.toList())
        values << v.toString();
    // The last value is the row count, so the table holds one row for this report.
    EXPECT_EQ(values, QString::fromUtf8("Rep'User,10,20,22,8,1").split(','));
}

TEST_F(PrevFormTest, MarginDialogRefusesMarginsThatLeaveNothing)
{
    const struct {
        const char *top, *left, *message;
        bool focusTop;
    } cases[] = {
        {" ", "20", "必须输入上边距", true},
        {"0", "20", "上边距不能小于等于零", true},
        {"30", "20", "下边距不能小于等于零", true},
        {"15", "", "必须输入左边距", false},
        {"15", "-3", "左边距不能小于等于零", false},
        {"15", "31", "右边距不能小于等于零", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        QWidget owner;
        TSetPrintForm f(&owner);
        // Totals of 30 each: top 15 leaves bottom 15, left 20 leaves right 10.
        f.TopMargin = f.BottomMargin = 15;
        f.LeftMargin = 20;
        f.RightMargin = 10;
        // A top of 30 leaves a bottom of 0, and a left of 31 leaves a right of -1, so both are
        // refused.
        f.VerticalTotal = f.HorizontalTotal = 30;
        owner.show();
        f.show();
        f.TopEdit->setText(QString::fromLatin1(c.top));
        f.LeftEdit->setText(QString::fromLatin1(c.left));
        prompts.clear();
        QTest::mouseClick(f.Button_ok, Qt::LeftButton);
        EXPECT_EQ(prompts.lastText(), QString::fromUtf8(c.message));
        EXPECT_TRUE(f.isVisible());
        // Top and bottom errors focus the top edit; left and right errors focus the left edit.
        EXPECT_EQ(f.focusWidget(), c.focusTop ? static_cast<QWidget *>(f.TopEdit) : f.LeftEdit);
    }
}

} // namespace
