// The preview window: its pages and their navigation, zoom and fit, printing
// and stopping a print from it, page set-up, the component's own preview over
// its SetData bindings, and what a page looks like on the screen.
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPrintDialog>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "PrintTestSupport.h"
#include "reports/PreviewForm.h"
#include "reports/REPmessform.h"
#include "reports/ReportPageView.h"

using namespace print_test;

namespace {

// The state of the navigation a user sees.
struct Navigation
{
    QString status;
    bool previous, first, next, last;
    bool operator==(const Navigation &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Navigation &n)
{
    return os << n.status.toStdString() << " prev " << n.previous << " first " << n.first << " next " << n.next
              << " last " << n.last;
}

Navigation navigation(TPreviewForm *form)
{
    return {form->StatusBar1()->text(), form->PrevPageBtn()->isEnabled(), form->But1()->isEnabled(),
            form->NextPageBtn()->isEnabled(), form->But2()->isEnabled()};
}

// The texts of the page the window shows.
QStringList shownPage(TPreviewForm *form) { return runtime_test::lineTexts(form->ReportControl1()->Lines()); }

// A preview driver that shows the window at 715 x 550 before handing it on.
std::function<int(QDialog *)> atNormalSize(std::function<void(TPreviewForm *)> drive)
{
    return [drive](QDialog *d) {
        auto *form = qobject_cast<TPreviewForm *>(d);
        EXPECT_NE(form, nullptr);
        if (!form)
            return int(QDialog::Rejected);
        // Clearing any maximised state first lets the resize take effect, so the fitted zoom the
        // tests expect follows from 715 x 550.
        form->setWindowState(Qt::WindowNoState);
        form->resize(715, 550);
        form->show();
        // Lets the show and resize events reach the form before the driver reads its layout or
        // zoom.
        QApplication::processEvents();
        drive(form);
        // Closing the form ends the preview, so rt.Preview can return to the test, which then
        // checks what the end of the preview released.
        form->close();
        return int(QDialog::Accepted);
    };
}

// Helpers that build a run from a template file on disk rather than from bytes, for the tests
// whose page set-up editor or designer rewrites that file while the preview is open.
class PreviewFormTest : public PrintTest
{
protected:
    // Writes the list template, pages `pageHeight` high, to `file`.
    void writeListTemplate(const QString &file, int pageHeight = 280)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(listTemplate(pageHeight));
    }
    // `rt` on the list template in `file` over 25 detail rows.
    void listRun(TReportRunTime &rt, const QString &file)
    {
        // Written at the default height of 280, so the 25 rows give pages of 11, 11 and 3.
        writeListTemplate(file);
        setUpFields(rt);
        rt.setReportFile(file);
        fillDetail(25);
        // Kept in the fixture so a test can register the same table again after a preview has
        // released its bindings.
        detail = openDetail();
        rt.RegisterDataSet("D", detail.get());
    }
};

TEST_F(PreviewFormTest, PagesAreBrowsedWithThePositionInTheStatusPanel)
{
    // The recorder answers each dialog through the handler given to onDialog and keeps the text of
    // each prompt; texts() stays empty when nothing went wrong.
    testing_support::PromptRecorder rec;
    TReportRunTime rt;
    // 25 records at 11 rows a page make pages of 11, 11 and 3 rows.
    prepareList(rt, 25);
    rec.onDialog(atNormalSize([&](TPreviewForm *form) {
        EXPECT_EQ(form->windowTitle(), u8("打印预览"));
        EXPECT_TRUE(rt.PreviewActive());
        EXPECT_EQ(rt.PreviewWindow(), form);
        // SpeedButton2 stops a print and is enabled only while a print job runs.
        EXPECT_FALSE(form->SpeedButton2()->isEnabled()) << "no job to stop";
        EXPECT_FALSE(form->EditEptk()->isVisible());
        EXPECT_TRUE(form->ReportControl1()->PrintLook());
        // The wait box counted the pages as they were written and is gone.
        EXPECT_EQ(rt.WaitWindow()->windowTitle(), u8("提示"));
        // The wait box's label is left on the number of pages written, 3, though the box is hidden
        // by now.
        EXPECT_EQ(rt.WaitWindow()->Label1->text(), "3");
        EXPECT_FALSE(rt.WaitWindow()->isVisible());

        const struct
        {
            QToolButton *button;
            Navigation expected;
            QString secondLine; // the page's first row
        } steps[] = {
            {nullptr, {u8("第1／3页"), false, false, true, true}, "1|R1|1"},
            {form->NextPageBtn(), {u8("第2／3页"), true, true, true, true}, "12|R12|12"},
            {form->But2(), {u8("第3／3页"), true, true, false, false}, "23|R23|23"},
            {form->NextPageBtn(), {u8("第3／3页"), true, true, false, false}, "23|R23|23"},
            {form->PrevPageBtn(), {u8("第2／3页"), true, true, true, true}, "12|R12|12"},
            {form->But1(), {u8("第1／3页"), false, false, true, true}, "1|R1|1"},
        };
        for (const auto &step : steps) {
            if (step.button)
                QTest::mouseClick(step.button, Qt::LeftButton);
            EXPECT_EQ(navigation(form), step.expected);
            const QStringList page = shownPage(form);
            ASSERT_GE(page.size(), 2);
            EXPECT_EQ(page.at(0), u8("档案清单|档案室|"));
            EXPECT_EQ(page.at(1), step.secondLine);
        }
        // The total is 1 + 2 + ... + 25 = 325, each row's amount being its number as the shown
        // rows "1|R1|1" and so on bear out.
        QTest::mouseClick(form->But2(), Qt::LeftButton);
        EXPECT_EQ(shownPage(form).last(), u8("合计||325")) << "the grand total on the last page";
    }));

    // The checks after Preview returns show that its end deactivates the preview, drops the
    // window, empties the page cache and releases every registered data set.
    EXPECT_TRUE(rt.Preview(1));
    EXPECT_FALSE(rt.PreviewActive());
    EXPECT_EQ(rt.PreviewWindow(), nullptr);
    EXPECT_EQ(rt.PageCount(), 0) << "the page cache is cleared after the preview";
    EXPECT_TRUE(rt.DataSets().isEmpty());
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join('|').toStdString();

    // One page: every way to another page is closed.
    db.exec("DELETE FROM DETAIL WHERE NO > 5");
    // The preview released "D", so the table, now holding records 1 to 5, is opened and registered
    // again; five rows fit on one page, and the total is 1 + ... + 5 = 15.
    detail = openDetail();
    rt.RegisterDataSet("D", detail.get());
    rec.onDialog(atNormalSize([&](TPreviewForm *form) {
        EXPECT_EQ(navigation(form), (Navigation{u8("第1／1页"), false, false, false, false}));
        EXPECT_EQ(shownPage(form).last(), u8("合计||15"));
    }));
    EXPECT_TRUE(rt.Preview(1));
}

TEST_F(PreviewFormTest, ZoomStepsFitsTheWindowAndAClickReturnsTo100)
{
    testing_support::PromptRecorder rec;
    TReportRunTime rt;
    prepareList(rt, 25);
    rec.onDialog(atNormalSize([&](TPreviewForm *form) {
        TReportPageView *page = form->ReportControl1();
        // Checks the form's zoom, the page view's zoom and the view's size scaled from the 758 x
        // 280 page and rounded: at 71 % that is 538 x 199.
        auto expectZoom = [&](int zoom, const char *why) {
            EXPECT_EQ(form->Zoom, zoom) << why;
            EXPECT_EQ(page->Zoom(), zoom) << why;
            EXPECT_EQ(page->size(), QSize(qRound(758 * zoom / 100.0), qRound(280 * zoom / 100.0))) << why;
        };
        // 715 x 550: the height leaves 440 px for a page of 280 (100 %), the
        // width 545 px for a page of 758 (71 %).
        expectZoom(71, "fitted");
        // Centred: (715 - 538 - 20) / 2 across, (550 - 199 - 110) / 2 + 10 down.
        EXPECT_EQ(page->pos(), QPoint(78, 130));

        // A zoom step is 10 points: 71 becomes 81, and two steps down give 61.
        QTest::mouseClick(form->SpeedButton4(), Qt::LeftButton);
        expectZoom(81, "zoomed in");
        QTest::mouseClick(form->SpeedButton5(), Qt::LeftButton);
        QTest::mouseClick(form->SpeedButton5(), Qt::LeftButton);
        expectZoom(61, "zoomed out twice");

        // A click on the page sets 100 % whatever the zoom was.
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(5, 5));
        expectZoom(100, "a click on the page");
        // Wider than the window: the page starts 23 px in.
        EXPECT_EQ(page->x(), 23);
        // Steps count from the current zoom, so after the click 100 becomes 110.
        QTest::mouseClick(form->SpeedButton4(), Qt::LeftButton);
        expectZoom(110, "the next step starts from 100");

        // 40 steps of 10 go far past any bound, so the zoom has to stop at MaxZoom; 60 steps down
        // likewise have to stop at MinZoom.
        for (int i = 0; i < 40; ++i)
            QTest::mouseClick(form->SpeedButton4(), Qt::LeftButton);
        expectZoom(TPreviewForm::MaxZoom, "bounded above");
        for (int i = 0; i < 60; ++i)
            QTest::mouseClick(form->SpeedButton5(), Qt::LeftButton);
        expectZoom(TPreviewForm::MinZoom, "bounded below");

        // SpeedButton3 returns to the fitted zoom, still 71 at 715 px wide.
        QTest::mouseClick(form->SpeedButton3(), Qt::LeftButton);
        expectZoom(71, "fitted again");
        // A window with room for the whole page shows it at 100 %.
        form->resize(1100, 550);
        QApplication::processEvents();
        expectZoom(100, "refitted on resize");
    }));
    EXPECT_TRUE(rt.Preview(1));
}

TEST_F(PreviewFormTest, PrintingFromThePreviewKeepsItsBindingsAndPages)
{
    testing_support::PromptRecorder rec;
    TReportRunTime rt;
    prepareList(rt, 25);
    const QString pdf = filePath("page3.pdf");
    rec.onDialog(atNormalSize([&](TPreviewForm *form) {
        // Moving to page 2 first shows below that printing leaves the page on view unchanged.
        QTest::mouseClick(form->NextPageBtn(), Qt::LeftButton);
        // This handler answers the print dialog that PrintBtn opens, so it runs during the print,
        // which is why the stop button is enabled here and disabled again after the click.
        rec.onDialog([&](QDialog *d) {
            EXPECT_TRUE(form->SpeedButton2()->isEnabled()) << "中止打印 while the job runs";
            auto *dialog = qobject_cast<QPrintDialog *>(d);
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return int(QDialog::Rejected);
            dialog->printer()->setOutputFileName(pdf);
            // Only page 3 is asked for, so the file must hold exactly one page.
            dialog->printer()->setPrintRange(QPrinter::PageRange);
            dialog->printer()->setFromTo(3, 3);
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(form->PrintBtn(), Qt::LeftButton);
        EXPECT_EQ(pdfPageCount(pdf), 1);
        EXPECT_FALSE(form->SpeedButton2()->isEnabled());
        // Unlike the end of a preview, a print from it keeps the data sets registered.
        EXPECT_FALSE(rt.DataSets().isEmpty()) << "the preview keeps its bindings";
        EXPECT_TRUE(rt.PreviewActive());

        // The window's pages are still whole after the print rebuilt the cache.
        EXPECT_EQ(navigation(form).status, u8("第2／3页"));
        QTest::mouseClick(form->NextPageBtn(), Qt::LeftButton);
        EXPECT_EQ(shownPage(form).at(1), "23|R23|23");

        // Printing again from the preview (bindings kept) prints all pages.
        const QString all = filePath("all.pdf");
        // No range is set this time, so all three pages go to the file.
        rec.onDialog([&](QDialog *d) {
            auto *print = qobject_cast<QPrintDialog *>(d);
            EXPECT_NE(print, nullptr);
            if (!print)
                return int(QDialog::Rejected);
            print->printer()->setOutputFileName(all);
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(form->PrintBtn(), Qt::LeftButton);
        EXPECT_EQ(pdfPageCount(all), 3);
    }));
    EXPECT_TRUE(rt.Preview(1));
    // The bindings kept through both prints go only when the preview ends.
    EXPECT_TRUE(rt.DataSets().isEmpty()) << "released when the preview ends";
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join('|').toStdString();
}

// While it prints, the preview answers only 中止打印: a page leafed or a
// window closed in the middle would change what the print is printing.
TEST_F(PreviewFormTest, StoppingAPrintFromThePreviewLeavesNoFileAndNothingElseActsMeanwhile)
{
    testing_support::PromptRecorder rec;
    TReportRunTime rt;
    prepareList(rt, 25);
    const QString pdf = filePath("stopped.pdf");
    // printed starts true and visibleAfterDropped false, so a driver that never reaches the lines
    // setting them fails the checks below.
    bool printed = true, visibleAfterDropped = false;
    // Filled inside the timer callback and compared only after Preview has returned.
    Navigation duringPrint{}, afterDropped{};
    rec.onDialog(atNormalSize([&](TPreviewForm *form) {
        rec.onDialog([&](QDialog *d) {
            auto *print = qobject_cast<QPrintDialog *>(d);
            EXPECT_NE(print, nullptr);
            if (!print)
                return int(QDialog::Rejected);
            print->printer()->setOutputFileName(pdf);
            // As soon as the job lets events through, the user leafs on,
            // asks to close and presses Esc, which the print drops; then
            // 中止打印, which acts.
            QTimer::singleShot(0, form, [&, form] {
                // Read before any input, so it holds the state the print started with: page 1 of
                // 3.
                duringPrint = navigation(form);
                QTest::mouseClick(form->NextPageBtn(), Qt::LeftButton);
                QTest::mouseClick(form->CloseBtn(), Qt::LeftButton);
                QTest::keyClick(form, Qt::Key_Escape);
                // Equal to duringPrint only if the click on NextPageBtn was dropped.
                afterDropped = navigation(form);
                // The form stays visible only if the click on CloseBtn and the Esc key were both
                // dropped.
                visibleAfterDropped = form->isVisible();
                QTest::mouseClick(form->SpeedButton2(), Qt::LeftButton);
            });
            return int(QDialog::Accepted);
        });
        form->PrintBtn()->click();
        // Once the stopped job has ended, the stop button is disabled again.
        EXPECT_FALSE(form->SpeedButton2()->isEnabled());
        // Read inside the driver, while the form is still open, and checked after Preview returns.
        printed = QFile::exists(pdf);
    }));
    EXPECT_TRUE(rt.Preview(1));
    EXPECT_EQ(duringPrint.status, u8("第1／3页"));
    EXPECT_EQ(afterDropped, duringPrint);
    EXPECT_TRUE(visibleAfterDropped);
    EXPECT_FALSE(printed) << "the stopped job's file is removed";
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join('|').toStdString();
    // AbortPrinting is static; here it runs with no job left.
    EXPECT_TRUE(TReportRunTime::AbortPrinting()) << "with no job running, nothing to stop";
}

TEST_F(PreviewFormTest, PageSetupRebuildsThePagesOfTheTemplateFile)
{
    testing_support::PromptRecorder rec;
    const QString file = filePath("list.rep");
    TReportRunTime rt;
    listRun(rt, file);

    // Without a page set-up dialog the button offers nothing.
    rec.onDialog(atNormalSize([&](TPreviewForm *form) { EXPECT_FALSE(form->SpeedButton1()->isEnabled()); }));
    EXPECT_TRUE(rt.Preview(1));

    // The dialog saves a taller page into the file: 21 rows a page, 2 pages.
    QStringList asked;
    bool confirm = false;
    // The editor gets the template's file name; confirmed, it rewrites the file at 480 px and
    // returns true, otherwise it returns false and the file stays as it is.
    TReportRunTime::SetPageSetupEditor([&](QWidget *, const QString &name) {
        asked << name;
        if (confirm)
            writeListTemplate(file, 480);
        return confirm;
    });
    // The first preview released "D", so it is registered again for the second.
    rt.RegisterDataSet("D", detail.get());
    rec.onDialog(atNormalSize([&](TPreviewForm *form) {
        ASSERT_TRUE(form->SpeedButton1()->isEnabled());
        QTest::mouseClick(form->NextPageBtn(), Qt::LeftButton);
        QTest::mouseClick(form->SpeedButton1(), Qt::LeftButton);
        // Declined: the pages are not rebuilt and page 2 of 3 stays on view.
        EXPECT_EQ(navigation(form).status, u8("第2／3页")) << "not confirmed: nothing rebuilt";
        confirm = true;
        QTest::mouseClick(form->SpeedButton1(), Qt::LeftButton);
        // Confirmed: the pages are rebuilt from the rewritten file and the view returns to page 1
        // of 2.
        EXPECT_EQ(navigation(form), (Navigation{u8("第1／2页"), false, false, true, true}));
        QTest::mouseClick(form->But2(), Qt::LeftButton);
        // At 21 rows a page the 25 records make pages of 21 and 4, so the last page starts at
        // record 22.
        EXPECT_EQ(shownPage(form).at(1), "22|R22|22");
        EXPECT_EQ(form->Zoom, form->FitZoom()) << "fitted after the page set-up";
    }));
    EXPECT_TRUE(rt.Preview(1));
    // Both clicks ask the editor with the same file name, the declined one too.
    EXPECT_EQ(asked, QStringList({file, file}));
}

TEST_F(PreviewFormTest, TheComponentsOwnPreviewBindsThroughSetDataAndCountsItsPages)
{
    testing_support::PromptRecorder rec;
    // The owner is the parent of both the query and the run time; they go with it at the end of
    // the test.
    QWidget owner;
    const QString file = filePath("list.rep");
    writeListTemplate(file);
    fillDetail(25);
    auto query = this->query("SELECT * FROM DETAIL ORDER BY NO", &owner);
    // The name "Detail" is the one the SetDataSet line below names for "D".
    query->setObjectName("Detail");
    query->Open();

    // Created with owner as its parent, which the designer opener receives below.
    auto *rt = new TReportRunTime(&owner);
    setUpFields(*rt);

    // Neither a template nor bindings.
    rt->ShowPreview();
    EXPECT_EQ(rec.texts(), QStringList{u8("ReportFile或SetData属性未填列，不能预览")});
    rec.clear();

    rt->setReportFile(file);
    // The binding comes from a SetData line, not from RegisterDataSet.
    rt->addSetDataLine("SetDataSet(D,Detail);");
    rec.onDialog(atNormalSize([&](TPreviewForm *form) {
        // The controls are given back after the preview, as the check after ShowPreview shows.
        EXPECT_TRUE(query->ControlsDisabled()) << "the bound data set's controls rest while it is shown";
        // In the component's own preview both printing and page set-up are disabled.
        EXPECT_FALSE(form->PrintBtn()->isEnabled());
        EXPECT_FALSE(form->SpeedButton1()->isEnabled());
        EXPECT_EQ(navigation(form).status, u8("第1／3页"));
        EXPECT_EQ(shownPage(form).at(12), u8("第 1/3 页||")) << "the page total is the number of pages";
    }));
    rt->ShowPreview();
    EXPECT_FALSE(query->ControlsDisabled());
    EXPECT_EQ(rt->PageCount(), 0);
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join('|').toStdString();

    // An error while building still gives the controls back.
    auto fields = makeSharedArray<TPrintFields>();
    // A field the query does not have makes the build fail with the prompt below, and the controls
    // still come back.
    fields->push_back({"NOSUCH", u8("名称"), "D", false, true});
    rt->PrintFields = fields;
    rt->ShowPreview();
    EXPECT_EQ(rec.texts(), QStringList{u8("形成报表时发生错误，请检查各项参数与模板设置等是否正确")});
    EXPECT_FALSE(query->ControlsDisabled());

    // The designer opens the template file.
    QStringList opened;
    // From Design the opener gets the owner as its parent and no page bytes, only the file name.
    TReportRunTime::SetDesignerOpener([&](QWidget *w, const QString &name, QByteArray *page) {
        EXPECT_EQ(w, &owner);
        EXPECT_EQ(page, nullptr);
        opened << name;
    });
    rt->Design();
    EXPECT_EQ(opened, QStringList{file});
}

TEST_F(PreviewFormTest, EditingTheTemplateFromThePreviewRebuildsThePages)
{
    testing_support::PromptRecorder rec;
    const QString file = filePath("list.rep");
    TReportRunTime rt;
    listRun(rt, file);
    // EditEpt allows the edit button; it still shows only when a designer opener is set.
    rt.EditEpt = true;

    // Without a designer the button stays hidden even where it is allowed.
    rec.onDialog(atNormalSize([&](TPreviewForm *form) { EXPECT_FALSE(form->EditEptk()->isVisible()); }));
    EXPECT_TRUE(rt.Preview(1));

    QByteArray edited;
    // Keeps the page bytes handed over and rewrites the template at 480 px, as the page set-up
    // test does.
    TReportRunTime::SetDesignerOpener([&](QWidget *, const QString &, QByteArray *page) {
        if (page)
            edited = *page;
        writeListTemplate(file, 480);
    });
    rt.RegisterDataSet("D", detail.get());
    rec.onDialog(atNormalSize([&](TPreviewForm *form) {
        ASSERT_TRUE(form->EditEptk()->isVisible());
        QTest::mouseClick(form->NextPageBtn(), Qt::LeftButton);
        // PageStreams holds one byte stream per page; index 1 is page 2, the page on view after
        // Next.
        const QByteArray shown = form->PageStreams.at(1);
        QTest::mouseClick(form->EditEptk(), Qt::LeftButton);
        EXPECT_EQ(edited, shown) << "the designer gets the current page";
        // Rebuilt from the rewritten file: two pages, page 1 on view.
        EXPECT_EQ(navigation(form).status, u8("第1／2页"));
    }));
    EXPECT_TRUE(rt.Preview(1));
}

TEST_F(PreviewFormTest, APageOnTheScreenShowsItsChineseText)
{
    // Measured and painted with the real fonts.
    ScopedScreenCanvas realScreen(nullptr);
    testing_support::PromptRecorder rec;
    TReportRunTime rt;
    // Three records fit on one page.
    prepareList(rt, 3);
    QImage shot;
    QRect firstCell;
    rec.onDialog(atNormalSize([&](TPreviewForm *form) {
        // Back at 100 %, the view's pixels line up with the cell's TextRect, which the pixel loop
        // below relies on.
        QTest::mouseClick(form->ReportControl1(), Qt::LeftButton, {}, QPoint(2, 2)); // 100 %
        QApplication::processEvents();
        shot = form->ReportControl1()->grab().toImage();
        // The first cell of the first line holds the title text.
        const TReportCell *title = form->ReportControl1()->Lines().at(0)->Cells.at(0);
        firstCell = title->TextRect.toQRect();
        const QFontMetrics metrics(title->Font.toQFont());
        // Each title character must be in the cell's font; otherwise nothing readable could be
        // drawn for it.
        for (QChar c : u8("档案清单"))
            EXPECT_TRUE(metrics.inFont(c)) << "a font with the glyph of " << QString(c).toStdString();
        // When VEL_PREVIEW_SHOT names a path, the whole window's image is saved there; an unset
        // variable saves nothing.
        const QString saveTo = qEnvironmentVariable("VEL_PREVIEW_SHOT");
        if (!saveTo.isEmpty())
            form->grab().save(saveTo);
    }));
    ASSERT_TRUE(rt.Preview(1));
    ASSERT_FALSE(shot.isNull());
    // The title's text box holds dark glyph pixels inside its borders.
    int dark = 0;
    // Insets of 2 px at the top, 1 at the bottom, 6 on the left and 5 on the right keep the cell's
    // borders out of the count, so only glyph pixels count as dark.
    for (int y = firstCell.top() + 2; y < firstCell.bottom() - 1; ++y)
        for (int x = firstCell.left() + 6; x < firstCell.right() - 5; ++x)
            if (qGray(shot.pixel(x, y)) < 128)
                ++dark;
    EXPECT_GT(dark, 20);
}

} // namespace
