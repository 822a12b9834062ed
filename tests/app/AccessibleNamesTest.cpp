// Screen readers know an input control by its accessible name: every window of
// the program, opened from the main window or built as a dialog of its own,
// names each visible input control after its caption.
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTextEdit>
#include <QToolButton>
#include <functional>

#include "UserWindowsFixture.h"
#include "app/EnrolForm.h"
#include "app/LogonForm.h"
#include "app/MainForm.h"
#include "app/ProgramEntry.h"
#include "definitions/SelectArchiveFieldForm.h"
#include "definitions/SetArchiveFieldForm.h"
#include "definitions/SetArchivesDatePromptForm.h"
#include "definitions/SetTitleNameForm.h"
#include "framework/DateForm.h"
#include "framework/FindFormDialog.h"
#include "framework/FindSimpleFormDialog.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/VelTreeView.h"
#include "import/EditIntoArchivesForm.h"
#include "import/SelectExcelFieldForm.h"
#include "import/SelectExcelIntoForm.h"
#include "platform/AccessibleNames.h"
#include "records/EditArchivesForm.h"
#include "records/SelectArchivesDetailExcelIntoForm.h"
#include "records/SelectFindArchivesForm.h"
#include "reports/SelectPrintTableForm.h"
#include "ui_MainForm.h"

namespace {

bool isCheckedControl(const QWidget *w)
{
    // The line edit inside a spin box or combo box speaks for its owner.
    const QWidget *parent = w->parentWidget();
    if (qobject_cast<const QLineEdit *>(w) && parent
        && (qobject_cast<const QComboBox *>(parent) || qobject_cast<const QAbstractSpinBox *>(parent)))
        return false;
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w)
        || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
        || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QCheckBox *>(w)
        || qobject_cast<const QRadioButton *>(w);
}

// "Window/objectName" of every visible input control without a name.
QStringList unnamedControls(QWidget *window)
{
    QStringList missing;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || !isCheckedControl(w))
            continue;
        QString name = w->accessibleName();
        if (name.isEmpty())
            if (auto *button = qobject_cast<QAbstractButton *>(w))
                name = AccessibleNames::captionName(button->text());
        if (name.trimmed().isEmpty())
            missing << QString::fromLatin1(window->metaObject()->className()) + '/' + w->objectName();
    }
    return missing;
}

// "Window/objectName (caption, width)" of every visible button whose caption
// does not fit: a push button's text (and icon) must fit its contents
// rectangle, a tool button's inside its frame, a check or radio box must be as
// wide as the style asks.
QStringList clippedButtons(QWidget *window)
{
    QStringList clipped;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        const QString text = b->text().remove(QLatin1Char('&'));
        if (!b->isVisible() || text.isEmpty())
            continue;
        const QString where = QString::fromLatin1(window->metaObject()->className()) + '/' + b->objectName() + " ("
                              + text + ", " + QString::number(b->width()) + ")";
        if (auto *push = qobject_cast<QPushButton *>(b)) {
            QStyleOptionButton option;
            option.initFrom(push);
            option.features = push->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
            const QRect contents = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
            int needed = push->fontMetrics().horizontalAdvance(text);
            if (!push->icon().isNull())
                needed += push->iconSize().width() + 4;
            if (needed > contents.width())
                clipped << where;
        } else if (auto *tool = qobject_cast<QToolButton *>(b)) {
            // A tool button draws its label inside its frame.
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
                continue;
            const int frame = tool->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tool);
            int needed = tool->fontMetrics().horizontalAdvance(text);
            if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !tool->icon().isNull())
                needed += tool->iconSize().width() + 4;
            if (needed > tool->width() - 2 * frame)
                clipped << where;
        } else if (qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b)) {
            if (b->width() < b->sizeHint().width())
                clipped << where;
        }
    }
    return clipped;
}

class AccessibleNamesTest : public UserWindowsTest
{
protected:
    void SetUp() override
    {
        UserWindowsTest::SetUp();
        // The administrator may use every program, so that every window opens.
        grantEveryProgram(db(), QStringLiteral("A01"));
        db().close();
        SetStartupChoiceHook([](StartupChoice) { return true; });
    }
    void TearDown() override
    {
        FinishApplication();
        SetStartupChoiceHook({});
        UserWindowsTest::TearDown();
    }

    // Opens every window and dialog of the program in turn and hands each,
    // shown as the user sees it, to `visit`.
    void visitEveryWindow(const std::function<void(QWidget *)> &visit);
    static void check(QWidget *dialog, const std::function<void(QWidget *)> &visit)
    {
        dialog->show();
        QApplication::processEvents();
        visit(dialog);
        dialog->hide();
    }
    template <class Dialog>
    static void checkDialog(const std::function<void(QWidget *)> &visit)
    {
        Dialog *dialog = new Dialog(nullptr);
        check(dialog, visit);
        delete dialog;
    }

    QStringList missing;
};

TEST_F(AccessibleNamesTest, EveryWindowNamesItsInputControlsAfterTheirCaptions)
{
    visitEveryWindow([this](QWidget *w) { missing << unnamedControls(w); });
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
}

// Every button shows its whole caption: the text fits in the button's
// contents (at the scale the test runs at: ctest runs it at 1 and at 1.5).
TEST_F(AccessibleNamesTest, EveryButtonCaptionFitsItsButton)
{
    visitEveryWindow([this](QWidget *w) { missing << clippedButtons(w); });
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
}

void AccessibleNamesTest::visitEveryWindow(const std::function<void(QWidget *)> &visit)
{
    prompts.answer(QMessageBox::No); // no backup at start
    ASSERT_TRUE(StartApplication());
    TMainForm *main = MainForm;
    main->show();
    QApplication::processEvents();
    visit(main);

    // Every window and dialog the main window's menus open (other than the
    // backup, restore and exit jobs).
    Ui::MainForm *ui = main->ui.get();
    int dialogsRun = 0;
    for (QAction *item : {ui->MenuArchiveType, ui->N13, ui->N1, ui->N24, ui->EXCEL1, ui->N16, ui->USERMENU,
                          ui->CHANGEPASSWORDMENU, ui->N7, ui->N26, ui->N28}) {
        if (!item->isEnabled())
            continue;
        // Guarded, so that a window freed since cannot match a new one at its address.
        const QList<QPointer<QWidget>> before = testing_support::guardedTopLevels();
        const int dialogsBefore = dialogsRun;
        const std::size_t messagesBefore = prompts.messages().size();
        prompts.onDialog([&](QDialog *d) {
            ++dialogsRun;
            check(d, visit);
            return int(QDialog::Rejected);
        });
        item->trigger();
        // Until the item's window is up, or its dialog or message has been shown.
        const auto answered = [&] {
            if (dialogsRun != dialogsBefore || prompts.messages().size() != messagesBefore)
                return true;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (!before.contains(w) && w->isVisible())
                    return true;
            return false;
        };
        EXPECT_TRUE(QTest::qWaitFor(answered)) << item->objectName().toStdString();
        // Closing a window frees it and the windows it owns, so the new
        // windows are held by guarded pointers before any of them closes.
        QList<QPointer<QWidget>> opened;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (!before.contains(w) && w->isVisible())
                opened.append(w);
        for (const QPointer<QWidget> &w : opened)
            if (w && w->isVisible()) {
                visit(w);
                w->close();
                QApplication::processEvents();
            }
    }

    checkDialog<TLogonForm>(visit);
    checkDialog<TEnrolForm>(visit);
    checkDialog<TDateForm>(visit);
    checkDialog<TVelFindForm>(visit);
    checkDialog<TVelFindSimpleForm>(visit);
    checkDialog<TSelectArchivesTypeForm>(visit);
    checkDialog<TSelectFindArchivesForm>(visit);
    checkDialog<TSelectPrintTableForm>(visit);
    checkDialog<TSelectExcelIntoForm>(visit);
    checkDialog<TSelectExcelFieldForm>(visit);
    checkDialog<TSelectArchivesDetailExcelIntoForm>(visit);
    checkDialog<TSelectArchivesDetailExcelFieldForm>(visit);
    checkDialog<TSetArchiveFieldForm>(visit);
    checkDialog<TSelectArchiveFieldForm>(visit);
    checkDialog<TSetArchivesDatePromptForm>(visit);
    checkDialog<TSetTitleNameForm>(visit);
    // The record editors, over no records.
    for (TVelBaseForm *editor : {static_cast<TVelBaseForm *>(TVelBaseForm::Create<TEditArchivesForm>(nullptr)),
                                 static_cast<TVelBaseForm *>(TVelBaseForm::Create<TEditIntoArchivesForm>(nullptr))}) {
        check(editor, visit);
        delete editor;
    }
}

TEST(AccessibleNames, CaptionsLoseAcceleratorsAndColons)
{
    const struct
    {
        const char *caption;
        const char *name;
    } cases[] = {
        {"用户编号：", "用户编号"}, {"口令(&P):", "口令"}, {"&Name:", "Name"}, {"增加F5", "增加F5"}, {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AccessibleNames::captionName(QString::fromUtf8(c.caption)), QString::fromUtf8(c.name)) << c.caption;
}

TEST(AccessibleNames, BuddyFirstThenTheLabelLeftOfTheControlThenAbove)
{
    QWidget window;
    auto *buddyLabel = new QLabel(QString::fromUtf8("口令："), &window);
    auto *nearLabel = new QLabel(QString::fromUtf8("用户编号："), &window);
    auto *password = new QLineEdit(&window);
    auto *user = new QLineEdit(&window);
    auto *topLabel = new QLabel(QString::fromUtf8("备注"), &window);
    auto *note = new QPlainTextEdit(&window);
    auto *named = new QLineEdit(&window);
    named->setAccessibleName(QStringLiteral("kept"));
    // The buddy label stands left of the user edit, yet names the password edit.
    nearLabel->setGeometry(10, 10, 80, 20);
    user->setGeometry(100, 10, 120, 20);
    buddyLabel->setGeometry(230, 10, 60, 20);
    buddyLabel->setBuddy(password);
    password->setGeometry(300, 40, 120, 20);
    topLabel->setGeometry(10, 70, 60, 18);
    note->setGeometry(10, 90, 300, 80);
    named->setGeometry(100, 180, 100, 20);
    window.show();
    EXPECT_EQ(password->accessibleName(), QString::fromUtf8("口令"));
    EXPECT_EQ(user->accessibleName(), QString::fromUtf8("用户编号"));
    EXPECT_EQ(note->accessibleName(), QString::fromUtf8("备注"));
    EXPECT_EQ(named->accessibleName(), QStringLiteral("kept"));
}

} // namespace
