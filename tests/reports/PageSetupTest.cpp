// The page set-up windows: the template file's page set-up (margins and the
// printer's page written back into the file), the designer's page set-up
// with its custom and standard paper and the cancel that puts everything
// back, the custom paper size window and the owner rule of their base.
//
// The current printer is PDF output with A4 portrait paper and no margins, so
// a printer page is the whole sheet: A4 is 794 x 1123 screen pixels at 96
// pixels per inch.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "framework/VelEdit.h"
#include "platform/PrinterDevMode.h"
#include "reports/FixedReportCanvas.h"
#include "reports/KestrinForm.h"
#include "reports/MarginForm.h"
#include "reports/MarginkForm.h"
#include "reports/PageSetupTarget.h"
#include "reports/ReportLine.h"
#include "reports/SetPrintPaperForm.h"
#include "support/TestSupport.h"

using namespace printer_devmode;

namespace {

// Drives the page set-up windows as a user would and checks what they leave in the template file,
// the designer's page settings and the current printer. Paper holds a paper code, orientation,
// length and width so expectations compare with one EXPECT_EQ, and PrintTo makes gtest print them
// readably. The fixture resets the printer to A4 portrait without margins before each test and
// queues handlers on the prompt recorder. Each handler must be queued before the click or call
// that opens its modal window, because the recorder answers the next dialog with it. TearDown
// clears the static chooser hook so one test's choice cannot leak into the next.
struct Paper
{
    // Length and width are in tenths of a millimetre: entering a custom paper of 100 x 150 mm is
    // expected as length 1500, width 1000.
    int code, orientation, length, width;
    bool operator==(const Paper &) const = default;
};
void PrintTo(const Paper &p, std::ostream *os)
{
    *os << "{" << p.code << ", " << p.orientation << ", " << p.length << ", " << p.width << "}";
}

const Paper kA4{9, 1, 2970, 2100};
const Paper kA5Landscape{11, 2, 2100, 1480};
// An all-zero paper, as a template with no paper of its own stores it.
const Paper kNone{0, 0, 0, 0};

Paper paperOf(const ReportPageSettings &s) { return {s.PaperSize, s.Orientation, s.PaperLength, s.PaperWidth}; }
Paper printerPaper()
{
    // Reads back what the printer holds now, so a test can see whether a form pushed a paper to
    // it.
    const DevMode m = readDevMode(currentPrinter());
    return {m.PaperSize, m.Orientation, m.PaperLength, m.PaperWidth};
}
void setPaper(ReportPageSettings &s, const Paper &p)
{
    s.PaperSize = p.code;
    s.Orientation = p.orientation;
    s.PaperLength = p.length;
    s.PaperWidth = p.width;
}

class PageSetupTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Starts from a fresh printer and fixes A4 portrait with zero margins, so a printer page
        // is the whole sheet and page sizes such as 794 x 1123 are exact.
        resetCurrentPrinter();
        QPrinter &p = currentPrinter();
        p.setPageSize(QPageSize(QPageSize::A4));
        p.setPageOrientation(QPageLayout::Portrait);
        p.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        // The designer widget owns every form under test, and the page set-up windows refuse to be
        // built without an owner.
        designer.show();
    }
    void TearDown() override
    {
        // The chooser hook is static, so a choice set by chooseOption would otherwise stay in
        // force for later tests.
        TMarginkForm::SelectItemQueryOf2 = {};
        resetCurrentPrinter();
        TempFolderTest::TearDown();
    }

    // A template of two lines with the given paper and margins 20, 20, 10, 15.
    QString writeTemplate(const QString &name, const Paper &paper)
    {
        TReportTemplate t;
        for (int i = 0; i < 2; ++i) {
            auto *line = new TReportLine;
            line->Control = &t;
            // Three cells of width 600 on each line give the template real content, so a load that
            // drops lines would show.
            line->CreateCells(t.LeftMargin, 3, 600);
            t.Lines.append(line);
        }
        // Relayout comes before setPaper so the paper written is the one given, not one the layout
        // might derive.
        t.Relayout();
        setPaper(t, paper);
        const QString path = filePath(name);
        // Saving uses the fixture's temporary folder, which is removed after the test.
        EXPECT_TRUE(t.SaveToFile(path));
        return path;
    }
    static ReportPageSettings readTemplate(const QString &path)
    {
        TReportTemplate t;
        EXPECT_TRUE(t.LoadFromFile(path));
        // Slices the loaded template down to its page settings, which is all the tests compare.
        return t;
    }

    // The next modal window is shown and `act` plays the user; the window's
    // result is what the user left it with.
    template <class Form>
    void onDialog(std::function<void(Form *)> act)
    {
        // The handler runs when the form under test calls its modal exec, so it plays the user at
        // that moment.
        prompts.onDialog([act](QDialog *d) {
            auto *form = qobject_cast<Form *>(d);
            // A different dialog type means the flow opened the wrong window; the test fails and
            // the dialog is rejected rather than crashing on a null form.
            EXPECT_NE(form, nullptr);
            if (!form)
                return int(QDialog::Rejected);
            // Shown so that focus, visibility and clicks behave as in a real window.
            form->show();
            act(form);
            // The result the buttons set is returned as the modal result; with no button clicked
            // it stays Rejected.
            const int result = form->result();
            form->hide();
            return result;
        });
    }
    // The printer set-up dialog: the user picks a paper and confirms, or cancels.
    void onPrinterSetup(std::optional<QPageSize> size, QPageLayout::Orientation orientation = QPageLayout::Portrait)
    {
        prompts.onDialog([size, orientation](QDialog *d) {
            auto *dialog = qobject_cast<QPageSetupDialog *>(d);
            EXPECT_NE(dialog, nullptr);
            // No size means the user cancelled, so the printer keeps its paper.
            if (!dialog || !size)
                return int(QDialog::Rejected);
            // Changing the dialog's own printer is what a user's pick would do, so the form under
            // test reads the new paper from there.
            dialog->printer()->setPageSize(*size);
            dialog->printer()->setPageOrientation(orientation);
            return int(QDialog::Accepted);
        });
    }
    void chooseOption(int option)
    {
        // Replaces the two-way chooser: it records the three texts the form passes and answers
        // option, where 1 leads to the custom paper window, 2 to the printer set-up and 0 to
        // neither.
        TMarginkForm::SelectItemQueryOf2 = [this, option](const QString &a, const QString &b, const QString &c) {
            choices << QStringList{a, b, c};
            return option;
        };
    }
    static void setMargins(QSpinBox *l, QSpinBox *t, QSpinBox *r, QSpinBox *b, QList<int> v)
    {
        l->setValue(v[0]);
        t->setValue(v[1]);
        r->setValue(v[2]);
        b->setValue(v[3]);
    }

    // Declared before screen, so the canvas outlives the scoped object that refers to it.
    FixedReportCanvas canvas;
    ScopedScreenCanvas screen{&canvas};
    testing_support::PromptRecorder prompts;
    QWidget designer;
    QList<QStringList> choices;
};

// ---- the page set-up of a template file --------------------------------------------

TEST_F(PageSetupTest, ConfirmingWritesMarginsPaperAndThePrintersPageIntoTheFile)
{
    // kept is the paper expected in the saved file: the template's own, or the printer's A4 when
    // the template had none.
    const struct {
        const char *name;
        Paper paper;
        int width, height;
        Paper kept;
    } cases[] = {
        {"a4", kA4, 794, 1123, kA4},
        {"a5", kA5Landscape, 794, 559, kA5Landscape},
        {"custom", {256, 1, 1000, 1500}, 567, 378, {256, 1, 1000, 1500}}, // 150 x 100 mm
        {"none", kNone, 794, 1123, kA4},                                  // the printer's paper
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The printer is reset to A4 each round because the previous case pushed its own paper to
        // it.
        currentPrinter().setPageSize(QPageSize(QPageSize::A4));
        currentPrinter().setPageOrientation(QPageLayout::Portrait);
        const QString path = writeTemplate(QString::fromLatin1(c.name), c.paper);
        std::unique_ptr<TMarginForm> form(TMarginForm::CreateForFile(&designer, path));
        ASSERT_TRUE(form);
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8("报表属性设置"));
        // A template with paper code 0 leaves the printer on its A4.
        EXPECT_EQ(printerPaper(), c.paper.code ? c.paper : kA4); // the template's paper went to the printer
        onDialog<TMarginForm>([](TMarginForm *f) {
            EXPECT_EQ(f->LeftMargin->value(), 20);
            EXPECT_EQ(f->TopMargin->value(), 20);
            EXPECT_EQ(f->RightMargin->value(), 10);
            EXPECT_EQ(f->BottomMargin->value(), 15);
            setMargins(f->LeftMargin, f->TopMargin, f->RightMargin, f->BottomMargin, {25, 30, 12, 18});
            QTest::mouseClick(f->BitBtn1, Qt::LeftButton);
        });
        // Runs the form modally; the onDialog handler above sets the margins and clicks 确定.
        EXPECT_EQ(UserPrompts::execDialog(form.get()), QDialog::Accepted);
        EXPECT_EQ(form->Confirmed, 1);
        // After confirming, the form's own report control holds no lines.
        EXPECT_TRUE(form->ReportControl1.Lines.isEmpty());

        const ReportPageSettings s = readTemplate(path);
        EXPECT_EQ(QList<int>({s.LeftMarginMm, s.TopMarginMm, s.RightMarginMm, s.BottomMarginMm}),
                  QList<int>({25, 30, 12, 18}));
        // 25 x 3.6095238 = 90.24, 30 x 3.4915825 = 104.75, 12 x 3.6095238 = 43.31, 18 x 3.4915825 = 62.85
        EXPECT_EQ(QList<int>({s.LeftMargin, s.TopMargin, s.RightMargin, s.BottomMargin}),
                  QList<int>({90, 105, 43, 63}));
        // Page size is the printer's page at 96 pixels per inch: A5 landscape is 210 x 148 mm, so
        // 794 x 559; the custom case is 150 x 100 mm, 567 x 378.
        EXPECT_EQ(s.PageWidth, c.width);
        EXPECT_EQ(s.PageHeight, c.height);
        EXPECT_EQ(paperOf(s), c.kept);
    }
    EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(PageSetupTest, CancelLeavesTheFileAsItWas)
{
    // The file's bytes are read before the dialog so the cancel can be checked byte for byte.
    const QString path = writeTemplate("t", kA4);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    onDialog<TMarginForm>([](TMarginForm *m) {
        // A change made in the window must not reach the file when 取消 follows.
        m->LeftMargin->setValue(40);
        QTest::mouseClick(m->BitBtn2, Qt::LeftButton);
    });
    // EditFile reports false when the user cancels.
    EXPECT_FALSE(TMarginForm::EditFile(&designer, path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// Setup confirms the page set-up by itself and keeps the window open; the
// paper chosen there becomes the template's page and paper on 确定.
TEST_F(PageSetupTest, PrinterSetupChangesThePaperTheFileIsSavedWith)
{
    const QString path = writeTemplate("t", kA4);
    onDialog<TMarginForm>([this](TMarginForm *m) {
        // The first press of Setup is cancelled, and Confirmed must stay 0.
        onPrinterSetup(std::nullopt);
        QTest::mouseClick(m->SpeedButton2, Qt::LeftButton);
        EXPECT_EQ(m->Confirmed, 0);
        onPrinterSetup(QPageSize(QPageSize::A5), QPageLayout::Landscape);
        QTest::mouseClick(m->SpeedButton2, Qt::LeftButton);
        // The accepted printer set-up confirms the page set-up at once, without 确定.
        EXPECT_EQ(m->Confirmed, 1);
        EXPECT_TRUE(m->isVisible());
        QTest::mouseClick(m->BitBtn1, Qt::LeftButton);
    });
    EXPECT_TRUE(TMarginForm::EditFile(&designer, path));
    const ReportPageSettings s = readTemplate(path);
    EXPECT_EQ(s.PageWidth, 794);
    EXPECT_EQ(s.PageHeight, 559);
    // The saved page 794 x 559 is A5 landscape at 96 pixels per inch.
    EXPECT_EQ(paperOf(s), kA5Landscape);
}

TEST_F(PageSetupTest, ATemplateThatCannotBeLoadedLeavesNoWindow)
{
    QFile bad(filePath("bad"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a template");
    bad.close();
    // One path does not exist and one holds bytes that are not a template; both must fail the same
    // way.
    for (const QString &path : {filePath("missing"), filePath("bad")}) {
        prompts.clear();
        EXPECT_EQ(TMarginForm::CreateForFile(&designer, path), nullptr);
        // Each failure shows exactly one message.
        EXPECT_EQ(prompts.texts().size(), 1u) << path.toStdString();
        EXPECT_FALSE(TMarginForm::EditFile(&designer, path));
    }
    // No half-built form is left as a child of the owner.
    EXPECT_TRUE(designer.findChildren<TMarginForm *>().isEmpty());
}

// A template that cannot be written back is not confirmed: the window stays
// open with the writer's message, and the user can still give up.
TEST_F(PageSetupTest, AFailedSaveIsNotConfirmed)
{
    QDir(dbFolder()).mkdir("sub");
    const QString path = writeTemplate("sub/t", kA4);
    onDialog<TMarginForm>([this](TMarginForm *m) {
        // The folder is removed while the window is open, so writing the template back must fail.
        QDir(filePath("sub")).removeRecursively();
        QTest::mouseClick(m->BitBtn1, Qt::LeftButton);
        EXPECT_TRUE(m->isVisible());
        EXPECT_EQ(m->Confirmed, 0);
        // The writer's message is shown once, and the window stays open for a retry or a cancel.
        EXPECT_EQ(prompts.texts().size(), 1u);
        QTest::mouseClick(m->BitBtn2, Qt::LeftButton);
    });
    EXPECT_FALSE(TMarginForm::EditFile(&designer, path));
}

// ---- the designer's page set-up ------------------------------------------------------

class DesignerPageSetupTest : public PageSetupTest
{
protected:
    void SetUp() override
    {
        PageSetupTest::SetUp();
        // 758 x 1037 pixels is 210 x 297 mm, matching the A4 paper set next.
        control.SetPageSize(758, 1037);
        setPaper(control, kA4);
    }
    // Returns 1 for 确定 and 2 for 取消 or Esc; the callback counts how often the designer is asked to
    // fit its page again.
    int run() { return TMarginkForm::RunForDesigner(&designer, control, [this] { ++fits; }); }
    // The custom paper window: checks what it was prefilled with, enters a size.
    void onCustomPaper(const char *width, const char *height, const char *prefillW = nullptr,
                       const char *prefillH = nullptr)
    {
        // Captured by copy because the handler runs after this function has returned.
        onDialog<TSetPrintPaperForm>([=](TSetPrintPaperForm *p) {
            // The prefill is checked only when the caller gives one.
            if (prefillW) {
                EXPECT_EQ(p->VelEdit1->text(), QString::fromLatin1(prefillW));
                EXPECT_EQ(p->VelEdit2->text(), QString::fromLatin1(prefillH));
            }
            p->VelEdit1->setText(QString::fromLatin1(width));
            p->VelEdit2->setText(QString::fromLatin1(height));
            QTest::mouseClick(p->Button_ok, Qt::LeftButton);
        });
    }

    TPageSetupTemplate control;
    int fits = 0;
};

TEST_F(DesignerPageSetupTest, MarginsChangeOnlyWhenConfirmed)
{
    const struct {
        const char *how;
        int result;
        // mm are the margins expected after the run: the entered ones on 确定, the starting 20, 20,
        // 10, 15 otherwise.
        QList<int> mm;
    } cases[] = {
        {"ok", 1, {25, 30, 12, 18}},
        {"cancel", 2, {20, 20, 10, 15}},
        {"esc", 2, {20, 20, 10, 15}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        // Margins are set again each round, since the ok case changed them.
        control.SetMargins(20, 20, 10, 15);
        const QString how = QString::fromLatin1(c.how);
        onDialog<TMarginkForm>([how](TMarginkForm *f) {
            EXPECT_EQ(f->windowTitle(), QString::fromUtf8("报表属性设置"));
            EXPECT_EQ(f->LeftMargin->value(), 20);
            setMargins(f->LeftMargin, f->TopMargin, f->RightMargin, f->BottomMargin, {25, 30, 12, 18});
            if (how == "ok")
                QTest::mouseClick(f->BitBtn1, Qt::LeftButton);
            else if (how == "cancel")
                QTest::mouseClick(f->BitBtn2, Qt::LeftButton);
            else
                QTest::keyClick(f, Qt::Key_Escape);
        });
        EXPECT_EQ(run(), c.result);
        int l, t, r, b;
        control.GetMargins(l, t, r, b);
        EXPECT_EQ(QList<int>({l, t, r, b}), c.mm);
        // Pixel margins follow the millimetres: 25 mm gives 90 pixels across, 18 mm gives 63 down.
        EXPECT_EQ(control.LeftMargin, page_units::mmToPixelsX(c.mm[0]));
        EXPECT_EQ(control.BottomMargin, page_units::mmToPixelsY(c.mm[3]));
    }
}

// 758 x 1037 pixels is 210 x 297 mm, and back; any other size is rounded
// both ways at 3.6095238 and 3.49158249158 pixels per millimetre.
TEST_F(DesignerPageSetupTest, CustomPaperSetsThePageInPixelsAndACustomPaper)
{
    const struct {
        const char *width, *height;
        int px, py;
    } cases[] = {
        {"210", "297", 758, 1037},
        {"100", "150", 361, 524}, // 360.95 and 523.74
        {"297", "210", 1072, 733},
    };
    // Option 1 takes the custom paper path for every case.
    chooseOption(1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        // Page and paper are reset each round, and the window is expected to prefill 210 and 297
        // from this A4 page.
        control.SetPageSize(758, 1037);
        setPaper(control, kA4);
        fits = 0;
        onDialog<TMarginkForm>([&](TMarginkForm *f) {
            // Queued before the Setup click that opens the custom paper window inside this one.
            onCustomPaper(c.width, c.height, "210", "297");
            QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
            QTest::mouseClick(f->BitBtn1, Qt::LeftButton);
        });
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(control.PageWidth, c.px);
        EXPECT_EQ(control.PageHeight, c.py);
        EXPECT_EQ(control.SavedPageWidth(), c.px);
        // A custom paper of the size entered, upright.
        EXPECT_EQ(paperOf(control), (Paper{256, 1, QString::fromLatin1(c.height).toInt() * 10,
                                           QString::fromLatin1(c.width).toInt() * 10}));
        // One page change leads to exactly one fit.
        EXPECT_EQ(fits, 1);
    }
    // The chooser gets the custom option, the standard option and the window title, in that order.
    EXPECT_EQ(choices.first(),
              QString::fromUtf8("设置自定义纸张大小,设置标准纸张大小,设置选择窗口").split(QLatin1Char(',')));
}

TEST_F(DesignerPageSetupTest, ClosingTheChoiceOrThePaperWindowChangesNothing)
{
    // Option 0 closes the chooser without a pick; option 1 opens the paper window, which is then
    // closed.
    for (int option : {0, 1}) {
        chooseOption(option);
        onDialog<TMarginkForm>([](TMarginkForm *f) {
            QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
            QTest::mouseClick(f->BitBtn1, Qt::LeftButton);
        });
        // The paper window, when chosen, is closed without a size.
        if (option == 1)
            onDialog<TSetPrintPaperForm>(
                [](TSetPrintPaperForm *p) { QTest::mouseClick(p->Button_Close, Qt::LeftButton); });
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(control.PageWidth, 758);
        EXPECT_EQ(paperOf(control), kA4);
        // Nothing changed, so the designer is never asked to fit its page.
        EXPECT_EQ(fits, 0);
        prompts.clear();
    }
}

TEST_F(DesignerPageSetupTest, StandardPaperComesFromThePrinterSetup)
{
    // Option 2 takes the standard paper path through the printer set-up dialog.
    chooseOption(2);
    onDialog<TMarginkForm>([this](TMarginkForm *f) {
        onPrinterSetup(QPageSize(QPageSize::A5), QPageLayout::Landscape);
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QTest::mouseClick(f->BitBtn1, Qt::LeftButton);
    });
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(paperOf(control), kA5Landscape);
    // The page becomes the printer's A5 landscape page, 794 x 559.
    EXPECT_EQ(control.PageWidth, 794);
    EXPECT_EQ(control.PageHeight, 559);
    EXPECT_EQ(fits, 1);

    // A cancelled printer set-up leaves page and paper alone.
    onDialog<TMarginkForm>([this](TMarginkForm *f) {
        onPrinterSetup(std::nullopt);
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QTest::mouseClick(f->BitBtn1, Qt::LeftButton);
    });
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(paperOf(control), kA5Landscape);
    EXPECT_EQ(control.PageHeight, 559);
    // The fit count stays at 1: a cancelled set-up asks for no fit.
    EXPECT_EQ(fits, 1);
}

// 取消 after a paper was chosen puts back the page size and paper of the
// editor, and the printer's paper, also for a template that had no paper of
// its own (remembered paper length 0).
TEST_F(DesignerPageSetupTest, CancelPutsPageAndPaperBack)
{
    const struct {
        const char *name;
        Paper paper;
        int choice;
        // The printer holds this paper while the window is open and again after 取消; a template
        // with no paper leaves the printer on A4.
        Paper printerAfter;
    } cases[] = {
        {"A4, custom", kA4, 1, kA4},
        {"A4, standard", kA4, 2, kA4},
        {"none, custom", kNone, 1, kA4},
        {"none, standard", kNone, 2, kA4},
        {"A5 landscape, standard", kA5Landscape, 2, kA5Landscape},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh A4 printer each round, since the previous case changed its paper.
        resetCurrentPrinter();
        currentPrinter().setPageSize(QPageSize(QPageSize::A4));
        currentPrinter().setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        // 700 x 1000 matches no paper, so the put-back size is not one recomputed from a paper.
        control.SetPageSize(700, 1000);
        setPaper(control, c.paper);
        fits = 0;
        chooseOption(c.choice);
        onDialog<TMarginkForm>([&](TMarginkForm *f) {
            EXPECT_EQ(printerPaper(), c.printerAfter); // the editor's paper went to the printer
            if (c.choice == 1)
                onCustomPaper("120", "80");
            else
                onPrinterSetup(QPageSize(QPageSize::Letter), QPageLayout::Landscape);
            QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
            // The chosen paper has already changed the page before 取消.
            EXPECT_NE(control.PageWidth, 700);
            QTest::mouseClick(f->BitBtn2, Qt::LeftButton);
        });
        EXPECT_EQ(run(), 2);
        EXPECT_EQ(control.PageWidth, 700);
        EXPECT_EQ(control.PageHeight, 1000);
        EXPECT_EQ(control.SavedPageWidth(), 700);
        EXPECT_EQ(paperOf(control), c.paper);
        EXPECT_EQ(printerPaper(), c.printerAfter);
        // Two fits: one after the paper was chosen, one after 取消 put the page back.
        EXPECT_EQ(fits, 2);
    }
}

// ---- the custom paper window ------------------------------------------------------------

TEST_F(PageSetupTest, CustomPaperWindowNeedsAWidthAndAHeight)
{
    const struct {
        const char *width, *height, *message;
        // The edit that must hold focus after the refusal.
        int focus; // 1 or 2: the edit focused
    } cases[] = {
        {"  ", "297", "必须输入纸张宽度", 1},
        {"210", "", "必须输入纸张高度", 2},
        {"0", "297", "纸张宽度必须大于零", 1},
        {"210", "-5", "纸张高度必须大于零", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        TSetPrintPaperForm p(&designer);
        p.show();
        // The width edit takes focus when the window opens.
        EXPECT_EQ(p.focusWidget(), p.VelEdit1);
        p.VelEdit1->setText(QString::fromLatin1(c.width));
        p.VelEdit2->setText(QString::fromLatin1(c.height));
        prompts.clear();
        QTest::mouseClick(p.Button_ok, Qt::LeftButton);
        EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(c.message)});
        // A refused entry keeps the window open for correction.
        EXPECT_TRUE(p.isVisible());
        EXPECT_EQ(p.focusWidget(), c.focus == 1 ? p.VelEdit1 : p.VelEdit2);
    }

    TSetPrintPaperForm p(&designer);
    EXPECT_EQ(p.size(), QSize(301, 153));
    EXPECT_EQ(p.windowTitle(), QString::fromUtf8("自定义纸张大小设置窗口"));
    // The width edit keeps its colour when focused.
    EXPECT_EQ(p.VelEdit1->ColorOnFocus(), p.VelEdit1->Color());
    p.show();
    // Enter moves on; the edits take digits only, at most seven.
    QTest::keyClicks(p.VelEdit1, "12a345678");
    // The letter is dropped and the eighth digit is refused.
    EXPECT_EQ(p.VelEdit1->text(), QStringLiteral("1234567"));
    QTest::keyClick(p.VelEdit1, Qt::Key_Return);
    EXPECT_EQ(p.focusWidget(), p.VelEdit2);
    QTest::keyClicks(p.VelEdit2, "300");
    QTest::keyClick(p.VelEdit2, Qt::Key_Return);
    // Enter in the height edit only moves focus, so the window stays open.
    EXPECT_TRUE(p.isVisible()); // Enter is no OK
    QTest::mouseClick(p.Button_ok, Qt::LeftButton);
    EXPECT_EQ(p.result(), TSetPrintPaperForm::ResultOk);

    TSetPrintPaperForm closed(&designer);
    closed.show();
    QTest::mouseClick(closed.Button_Close, Qt::LeftButton);
    // The close button gives a result of its own, distinct from ResultOk.
    EXPECT_EQ(closed.result(), TSetPrintPaperForm::ResultClose);
}

// ---- the base and the chooser ------------------------------------------------------------

TEST_F(PageSetupTest, PageSetupWindowsNeedAnOwner)
{
    try {
        TKestrinForm form(nullptr);
        // Reached only if construction without an owner did not throw.
        FAIL() << "created without an owner";
    } catch (const std::logic_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8("不允许调用该方法"));
    }
    TPageSetupTemplate t;
    EXPECT_THROW(TMarginkForm(nullptr, t, {}), std::logic_error);
    std::unique_ptr<TKestrinForm> owned(TKestrinForm::CreateOwned<TKestrinForm>(&designer));
    // CreateOwned sets the given owner as parent widget.
    EXPECT_EQ(owned->parentWidget(), &designer);
}

TEST_F(PageSetupTest, BuiltInChooserGivesTheOptionOrNothing)
{
    // Picks are checked as 1 and 2, then 0 for a rejected chooser.
    for (int pick : {1, 2, 0}) {
        prompts.onDialog([pick](QDialog *d) {
            EXPECT_EQ(d->windowTitle(), QString::fromUtf8("设置选择窗口"));
            auto *list = d->findChild<QListWidget *>();
            if (pick == 0)
                return int(QDialog::Rejected);
            // Rows count from 0, so pick 1 selects the first row and the chooser answers 1.
            list->setCurrentRow(pick - 1);
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(TMarginkForm::DefaultChooseOfTwo(QString::fromUtf8("设置自定义纸张大小"),
                                                   QString::fromUtf8("设置标准纸张大小"),
                                                   QString::fromUtf8("设置选择窗口")),
                  pick);
    }
}

} // namespace
