// A clerk who never touches the mouse: in every window Tab, from the first
// control until it comes back, reaches every button and input control, in the
// order the eye reads them (each step right or down, or on to the top of the
// next panel to the right), and leaves a grid with Ctrl+Tab.
#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTextEdit>
#include <QMenuBar>
#include <QScreen>
#include <QToolButton>

#include "UserWindowsFixture.h"
#include "app/DeleteDataForm.h"
#include "app/EnrolForm.h"
#include "app/LogonForm.h"
#include "app/MainForm.h"
#include "app/ProgramEntry.h"
#include "definitions/SelectArchiveFieldForm.h"
#include "definitions/SetArchiveFieldForm.h"
#include "definitions/SetArchivesDatePromptForm.h"
#include "definitions/SetTitleNameForm.h"
#include "framework/DateForm.h"
#include "framework/DirOpenForm.h"
#include "framework/FindFormDialog.h"
#include "framework/FindSimpleFormDialog.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/SelectItemForm.h"
#include "framework/VelAppPopForm.h"
#include "framework/WindowMessages.h"
#include "framework/VelButtonEditBase.h"
#include "import/SelectExcelFieldForm.h"
#include "import/SelectExcelIntoForm.h"
#include "core/VelQuery.h"
#include "records/ArchiveForm.h"
#include "records/SelectArchivesDetailExcelIntoForm.h"
#include "records/SelectFindArchivesForm.h"
#include "reports/SelectPrintTableForm.h"
#include "ui_MainForm.h"
#include "support/FindAnswers.h"

namespace {

// The composite control a widget belongs to: the line edit of a combo or spin
// box, the viewport of a grid or tree, the edit of a button edit.
QWidget *controlOf(QWidget *w, QWidget *window)
{
    for (QWidget *p = w; p && p != window; p = p->parentWidget())
        if (qobject_cast<QComboBox *>(p) || qobject_cast<QAbstractSpinBox *>(p)
            || qobject_cast<QAbstractItemView *>(p) || qobject_cast<QCalendarWidget *>(p)
            || qobject_cast<QTabBar *>(p) || dynamic_cast<VelButtonEditBase *>(p))
            return p;
    return w;
}

bool isReadOnly(const QWidget *w)
{
    if (auto *e = dynamic_cast<const VelButtonEditBase *>(w))
        return e->ReadOnly();
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->isReadOnly();
    if (auto *e = qobject_cast<const QTextEdit *>(w))
        return e->isReadOnly();
    if (auto *e = qobject_cast<const QPlainTextEdit *>(w))
        return e->isReadOnly();
    return false;
}

// A button or input control the user works with, visible and enabled (a
// control parked outside its panel's visible part is not in view).
bool mustBeReached(QWidget *w, QWidget *window)
{
    if (w->window() != window || controlOf(w, window) != w || !w->isEnabled() || !w->isVisibleTo(window) || w->visibleRegion().isEmpty())
        return false;
    const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
                         || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)
                         || qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)
                         || qobject_cast<QAbstractItemView *>(w) || dynamic_cast<VelButtonEditBase *>(w);
    return control && !isReadOnly(w);
}

// A radio button stands for its whole group: Tab enters a group once.
QWidget *reachKey(QWidget *w)
{
    if (auto *radio = qobject_cast<QRadioButton *>(w))
        if (radio->autoExclusive() || radio->group())
            return radio->parentWidget();
    return w;
}

QString nameOf(const QWidget *w)
{
    QString caption;
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        caption = b->text();
    if (caption.isEmpty())
        caption = w->accessibleName();
    return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
           + (caption.isEmpty() ? QString() : " \"" + caption + '"');
}

QRect globalRect(const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// A step that reads on: down to a lower row, right along the row, or on to the
// next panel to the right (whose top may stand higher).
bool readsOn(const QRect &from, const QRect &to)
{
    const int slack = 4;
    if (to.top() >= from.bottom() - slack)
        return true;
    if (to.left() >= from.right() - slack)
        return true;
    const bool sameRow = to.top() < from.bottom() && from.top() < to.bottom();
    return sameRow && to.left() > from.left() && to.top() >= from.top() - slack;
}

// A row of buttons heading a control: right above it and within its width
// (the date picker's year and month buttons over its calendar).
bool heads(const QRect &header, const QRect &control)
{
    const int slack = 4;
    return header.bottom() <= control.top() + slack && header.bottom() >= control.top() - 2 * slack
           && header.left() >= control.left() - slack && header.right() <= control.right() + slack;
}

// Walks the window's focus chain with Tab (Ctrl+Tab out of a grid or memo) and
// returns every fault, each naming the window and the control. From the
// control the window opens on, Tab may first take the buttons heading it.
QStringList walkFocusChain(QWidget *window, const QString &title)
{
    QStringList faults;
    window->activateWindow();
    QApplication::processEvents();
    QWidget *const opening = QApplication::focusWidget() && QApplication::focusWidget()->window() == window
                                 ? controlOf(QApplication::focusWidget(), window)
                                 : nullptr;
    QWidget *first = nullptr;
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisibleTo(window)
            && !w->focusProxy()) {
            first = w;
            break;
        }
    if (!first)
        return {title + ": no control takes the focus"};
    first->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QWidget *start = controlOf(QApplication::focusWidget() ? QApplication::focusWidget() : first, window);
    QList<QWidget *> visited{start};
    QSet<QWidget *> reached{reachKey(start)};
    for (int step = 0; step < 400; ++step) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus->window() != window) {
            faults << title + ": Tab left the window after " + nameOf(visited.last());
            break;
        }
        QWidget *control = controlOf(focus, window);
        auto *view = qobject_cast<QAbstractItemView *>(focus);
        const bool keepsTab = (view && view->tabKeyNavigation()) || qobject_cast<QTextEdit *>(control)
                              || qobject_cast<QPlainTextEdit *>(control);
        QTest::keyClick(focus, Qt::Key_Tab, keepsTab ? Qt::ControlModifier : Qt::NoModifier);
        QWidget *now = QApplication::focusWidget() ? controlOf(QApplication::focusWidget(), window) : nullptr;
        if (now == control) {
            faults << title + ": Tab stays in " + nameOf(control);
            break;
        }
        if (!now)
            continue;
        if (now == start)
            break;
        const bool heading = control == opening && heads(globalRect(now), globalRect(control));
        if (!readsOn(globalRect(control), globalRect(now)) && !heading)
            faults << title + ": " + nameOf(control) + " -> " + nameOf(now) + " runs against the layout";
        visited << now;
        reached << reachKey(now);
    }
    for (QWidget *w : window->findChildren<QWidget *>())
        if (mustBeReached(w, window) && !reached.contains(reachKey(w)))
            faults << title + ": " + nameOf(w) + " is never reached";
    return faults;
}

class FocusChainTest : public UserWindowsTest
{
protected:
    void SetUp() override
    {
        UserWindowsTest::SetUp();
        // The administrator may use every program, so that every window opens.
        grantEveryProgram(db(), QStringLiteral("A01"));
        db().exec(u8("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID) "
                     "VALUES ('001', 1, '文书', 'G001')"));
        db().exec(u8("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, "
                     "ARCHIVE_NAME) VALUES ('A1', '001', 'W-001', '采购合同')"));
        db().close();
        SetStartupChoiceHook([](StartupChoice) { return true; });
    }
    void TearDown() override
    {
        FinishApplication();
        SetStartupChoiceHook({});
        UserWindowsTest::TearDown();
    }

    void walk(QWidget *window)
    {
        window->show();
        QApplication::processEvents();
        walked << window->windowTitle();
        faults << walkFocusChain(window, window->windowTitle());
    }
    // Modal windows are walked, then closed; a list's first find lists all
    // its records. More drivers than windows: the spare ones never run.
    void walkDialogs(int count = 4)
    {
        for (int i = 0; i < count; ++i)
            prompts.onDialog([this](QDialog *d) {
                // Owned by the window that opens it (or by a window that one
                // owns), where the keyboard goes back when it closes.
                bool owned = false;
                for (QWidget *w = d->parentWidget(); w && !owned; w = w->parentWidget())
                    owned = w->window() == opener;
                // The sort and job choosers take their owner from the helper
                // that makes them, which is not checked here.
                if (!owned && !qobject_cast<SelectItemDialog *>(d))
                    faults << d->windowTitle() + ": not owned by " + (opener ? opener->windowTitle() : "?");
                walk(d);
                // A list opens its editor on a new record.
                if (auto *list = qobject_cast<TVelAppPopForm *>(d))
                    if (list->button_add->isEnabled() && list->button_add->isVisible()) {
                        QPointer<QWidget> outer = opener;
                        opener = list;
                        walkDialogs(2);
                        list->button_add->click();
                        opener = outer;
                    }
                if (auto *find = qobject_cast<TVelFindForm *>(d)) {
                    find->AllDataButton->click();
                    return find->result();
                }
                // An editor leaves its record as it found it.
                if (auto *cancel = d->findChild<QAbstractButton *>(QStringLiteral("button_cancel")))
                    if (cancel->isEnabled() && cancel->isVisible())
                        cancel->click();
                return int(QDialog::Rejected);
            });
    }
    template <class Dialog>
    void walkDialog()
    {
        auto *dialog = new Dialog(nullptr);
        walk(dialog);
        delete dialog;
    }

    QStringList faults;
    QStringList walked;
    QPointer<QWidget> opener; // the window whose button or menu opens the next dialogs
};

TEST_F(FocusChainTest, TabReachesEveryControlOfEveryWindowInReadingOrder)
{
    prompts.answer(QMessageBox::No); // no backup at start
    ASSERT_TRUE(StartApplication());
    TMainForm *main = MainForm;
    main->show();
    QApplication::processEvents();

    // Every window and dialog the main window's menus open (other than the
    // backup, restore and exit jobs).
    Ui::MainForm *ui = main->ui.get();
    for (QAction *item : {ui->MenuArchiveType, ui->N13, ui->N1, ui->N24, ui->EXCEL1, ui->N16, ui->USERMENU,
                          ui->CHANGEPASSWORDMENU, ui->N7, ui->N26, ui->N28}) {
        ASSERT_TRUE(item->isEnabled()) << item->text().toStdString();
        const QList<QPointer<QWidget>> before = testing_support::guardedTopLevels();
        walkDialogs();
        opener = main;
        item->trigger();
        QTest::qWait(20);
        // Closing the archive window frees the windows it owns (its find
        // dialog, a combo box's popup), which are later in this list.
        for (const QPointer<QWidget> &w : testing_support::guardedTopLevels())
            if (w && !before.contains(w) && w->isVisible()) {
                walked << w->windowTitle();
                faults << walkFocusChain(w, w->windowTitle());
                if (auto *archive = qobject_cast<TArchiveForm *>(w)) {
                    // The windows the archive window opens on its record.
                    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
                             archive->SpeedButton1, archive->SpeedButton2, archive->SpeedButton3,
                             archive->SpeedButton4, archive->button_close, archive->button_edit}) {
                        walkDialogs();
                        opener = archive;
                        b->click();
                        QTest::qWait(10);
                    }
                }
                w->close();
                QApplication::processEvents();
            }
    }

    walkDialog<TLogonForm>();
    walkDialog<TEnrolForm>();
    walkDialog<TDateForm>();
    walkDialog<TVelFindForm>();
    walkDialog<TVelFindSimpleForm>();
    walkDialog<TSelectArchivesTypeForm>();
    walkDialog<TSelectPrintTableForm>();
    walkDialog<TSelectExcelIntoForm>();
    walkDialog<TSelectExcelFieldForm>();
    walkDialog<TSelectArchivesDetailExcelIntoForm>();
    walkDialog<TSelectArchivesDetailExcelFieldForm>();
    walkDialog<TSetArchiveFieldForm>();
    walkDialog<TSetArchiveDetailFieldForm>();
    walkDialog<TDirOpenForm>();
    walkDialog<TYearForm>();
    walkDialog<TSelectArchiveFieldForm>();
    walkDialog<TSetArchivesDatePromptForm>();
    walkDialog<TSetTitleNameForm>();

    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
    // The walk saw the windows it set out to (a window that failed to open
    // would pass unseen otherwise).
    for (const char *title : {"档案资料录入编辑窗口", "档案快速查找窗口", "档案明细资料显示窗口", "档案明细资料录入编辑窗口",
                              "档案借阅录入编辑窗口", "档案电子文档保存浏览窗口", "档案电子文档保存窗口",
                              "档案图片保存浏览窗口", "档案图片保存窗口", "档案明细资料查询窗口", "档案借阅记录查询管理窗口",
                              "EXCEL资料导入管理窗口", "用户管理", "编号方式设置窗口", "档案类别选择窗口"})
        EXPECT_TRUE(walked.contains(QString::fromUtf8(title))) << title;
}

// Where the three dialogs open the keyboard, Tab goes on in the order the eye
// reads: the field settings' 修改标题 before 关闭 beside it; the date picker
// from its calendar to the year and month buttons over it, then 确定 and 关闭;
// the folder dialog's up-one-level button right after the drive beside it.
TEST_F(FocusChainTest, TabFromWhereTheDialogOpensReadsOn)
{
    const struct
    {
        std::function<QDialog *()> make;
        const char *from; // where the Tab presses start: "" where the dialog opens the keyboard
        QStringList order; // the controls Tab reaches from there, the start first
    } cases[] = {
        {[] { return new TSetArchiveDetailFieldForm(nullptr); }, "BitBtn1",
         {"BitBtn1", "Button_Close", "SpeedButton1"}},
        {[] { return new TDateForm(nullptr); }, "",
         {"qt_calendar_calendarview", "SpeedButton1", "SpeedButton2", "PrevMonthBtn", "NextMonthBtn", "button_ok",
          "button_close", "qt_calendar_calendarview"}},
        {[] { return new TDirOpenForm(nullptr); }, "",
         {"DriveComboBox1", "SpeedButton1", "DirectoryListBox1", "Edit1", "button_ok", "button_close",
          "DriveComboBox1"}},
    };
    for (const auto &c : cases) {
        std::unique_ptr<QDialog> dialog(c.make());
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        if (*c.from)
            dialog->findChild<QWidget *>(QString::fromLatin1(c.from))->setFocus(Qt::TabFocusReason);
        QStringList seen{QApplication::focusWidget()->objectName()};
        while (seen.size() < c.order.size()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget()->objectName();
        }
        EXPECT_EQ(seen, c.order);
    }
}

// Each window opens where it is placed: the record editors across the main
// window (the lending editor across its list) at 50 from the screen's top,
// the pickers in the middle of the screen, and none over the main window's
// menu bar, wherever the main window stands.
TEST_F(FocusChainTest, WindowsOpenWherePlacedAndNeverOverTheMainMenu)
{
    prompts.answer(QMessageBox::No); // no backup at start
    ASSERT_TRUE(StartApplication());
    TMainForm *main = MainForm;
    for (const int mainTop : {0, 70}) {
        SCOPED_TRACE(mainTop);
        main->showNormal();
        main->setGeometry(0, mainTop, 760, 600);
        QApplication::processEvents();
        QMenuBar *menu = main->menuBar();
        const int menuBottom = menu->mapToGlobal(QPoint(0, menu->height())).y();
        const int editorTop = std::max(50, menuBottom);
        if (mainTop > 0) {
            ASSERT_GT(menuBottom, 50) << "the main menu reaches below the editors' top";
        }
        const QRect screen = main->screen()->availableGeometry();
        QStringList seen;
        // The dialog as the user first sees it: across `across` (the main
        // window when null) at `top`, or mid-screen for a top of -1.
        auto check = [&](QDialog *d, const QWidget *across, int top) {
            d->show();
            QApplication::processEvents();
            seen << d->windowTitle();
            const QRect frame = d->frameGeometry();
            const std::string title = d->windowTitle().toStdString();
            if (top >= 0) {
                // Centred across the window, unless that would put it off the screen.
                const QWidget *over = across ? across : main;
                const int centred = over->frameGeometry().center().x() - frame.width() / 2;
                EXPECT_EQ(frame.left(), std::max(0, std::min(centred, screen.right() - frame.width()))) << title;
                EXPECT_EQ(frame.top(), top) << title;
            } else {
                EXPECT_LE((frame.center() - screen.center()).manhattanLength(), 2) << title;
            }
            EXPECT_GE(frame.top(), menuBottom) << title;
        };
        auto cancelAndClose = [](QDialog *d) {
            if (auto *cancel = d->findChild<QAbstractButton *>(QStringLiteral("button_cancel")))
                if (cancel->isEnabled() && cancel->isVisible())
                    cancel->click();
            return int(QDialog::Rejected);
        };
        auto placed = [&](const QWidget *across, int top) {
            prompts.onDialog([&, across, top](QDialog *d) {
                check(d, across, top);
                return cancelAndClose(d);
            });
        };

        prompts.onDialog(answerFindWithAllData);
        main->ui->N13->trigger();
        QApplication::processEvents();
        auto *archive = qobject_cast<TArchiveForm *>(FindTopLevelWindow(QStringLiteral("ArchiveForm")));
        ASSERT_NE(archive, nullptr);
        EXPECT_GE(archive->frameGeometry().top(), menuBottom);

        // The record editor, and from it the archive-type picker.
        prompts.onDialog([&](QDialog *d) {
            check(d, nullptr, editorTop);
            placed(nullptr, -1);
            if (auto *typeButton = d->findChild<QAbstractButton *>(QStringLiteral("Button_Type")))
                typeButton->click();
            return cancelAndClose(d);
        });
        archive->button_edit->click();
        placed(nullptr, -1); // the quick find
        archive->button_close->click();

        // The lists' editors, opened with their add buttons.
        for (QAbstractButton *list : {static_cast<QAbstractButton *>(archive->SpeedButton1),
                                      static_cast<QAbstractButton *>(archive->SpeedButton2),
                                      static_cast<QAbstractButton *>(archive->SpeedButton3)}) {
            prompts.onDialog([&, list](QDialog *d) {
                d->show();
                QApplication::processEvents();
                EXPECT_GE(d->frameGeometry().top(), menuBottom) << d->windowTitle().toStdString();
                auto *pop = qobject_cast<TVelAppPopForm *>(d);
                EXPECT_NE(pop, nullptr);
                if (pop) {
                    // The lending editor goes across its list, the others across the main window.
                    placed(list == archive->SpeedButton2 ? d : nullptr, editorTop);
                    pop->button_add->click();
                }
                return int(QDialog::Rejected);
            });
            list->click();
        }
        archive->close();
        QApplication::processEvents();
        EXPECT_EQ(seen.size(), 6) << seen.join(QStringLiteral(", ")).toStdString();
    }
}

} // namespace
