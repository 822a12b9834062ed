/*
 * Builds the pop-up record editor on TVelBaseForm. Its form goes into the base's client area, and
 * Panel1 becomes the client area for a derived window's editors. The buttons of Panel2 are wired
 * both to the data source DS, which takes them over, and to virtual handlers. Those handlers act
 * on EditDataSet, which must be set by the first show, when FormShow hands it to DS along with the
 * rights. Closing only hides the window, and it is refused while a record is being edited or
 * added.
 */
#include "framework/VelBasePopEditShowForm.h"

#include <QEvent>
#include <QFrame>
#include <QPushButton>

#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/DialogSupport.h"
#include "framework/KeyboardFocus.h"
#include "framework/VelChild.h"
#include "framework/VelDataSource.h"
#include "platform/ScopeGuards.h"
#include "platform/SilentAbort.h"
#include "ui_VelBasePopEditShowForm.h"

TVelBasePopEditShowForm::TVelBasePopEditShowForm(QWidget *owner)
    : TVelBaseForm(owner)
    , m_editUi(std::make_unique<Ui::VelBasePopEditShowForm>())
{
    // The base's client area is named explicitly because this class's clientArea() returns Panel1,
    // which is not assigned until the next lines.
    setupUiIn(TVelBaseForm::clientArea(), *m_editUi);
    // The system menu only: no minimise or maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    Ui::VelBasePopEditShowForm &ui = *m_editUi;
    // Copies the form's widgets into the members that derived windows and the handlers below use.
    Panel1 = ui.Panel1;
    Panel2 = ui.Panel2;
    Button_add = ui.Button_add;
    button_edit = ui.button_edit;
    button_delete = ui.button_delete;
    button_save = ui.button_save;
    button_cancel = ui.button_cancel;
    Button_Print = ui.Button_Print;
    button_Ok = ui.button_Ok;
    button_close = ui.button_close;
    button1_first = ui.button1_first;
    button1_prior = ui.button1_prior;
    button1_next = ui.button1_next;
    button1_last = ui.button1_last;

    // Parented to the window, so Qt frees it with the window.
    DS = new TVelDataSource(this);
    DS->setObjectName(QStringLiteral("DS"));
    DS->Button_Add = Button_add;
    DS->Button_Edit = button_edit;
    DS->Button_Delete = button_delete;
    DS->Button_Find = Button_add;
    DS->Button_Print = Button_Print;
    DS->Button_Save = button_save;
    DS->Button_Cancel = button_cancel;
    DS->Button_Close = button_close;
    DS->Button_Prior = button1_prior;
    DS->Button_Next = button1_next;
    DS->Button_First = button1_first;
    DS->Button_Last = button1_last;
    DS->setActiveColor(true);

    // A table of buttons and their member handlers, so that one loop wires them all. 保存 goes to
    // saveClicked, which wraps the virtual button_saveClick with focus handling.
    const struct
    {
        QPushButton *button;
        void (TVelBasePopEditShowForm::*handler)();
    } buttons[] = {
        {Button_add, &TVelBasePopEditShowForm::Button_addClick},
        {button_edit, &TVelBasePopEditShowForm::button_editClick},
        {button_delete, &TVelBasePopEditShowForm::button_deleteClick},
        {button_save, &TVelBasePopEditShowForm::saveClicked},
        {button_cancel, &TVelBasePopEditShowForm::button_cancelClick},
        {Button_Print, &TVelBasePopEditShowForm::Button_PrintClick},
        {button_Ok, &TVelBasePopEditShowForm::button_OkClick},
        {button_close, &TVelBasePopEditShowForm::button_closeClick},
        {button1_first, &TVelBasePopEditShowForm::button1_firstClick},
        {button1_prior, &TVelBasePopEditShowForm::button1_priorClick},
        {button1_next, &TVelBasePopEditShowForm::button1_nextClick},
        {button1_last, &TVelBasePopEditShowForm::button1_lastClick},
    };
    for (const auto &b : buttons)
        // The handler is virtual: the derived window's own runs.
        connectHandled(b.button, &QPushButton::clicked, this, b.handler);
}

TVelBasePopEditShowForm::~TVelBasePopEditShowForm() = default;

QWidget *TVelBasePopEditShowForm::clientArea() const
{
    return Panel1;
}

// ---- show, activation, close ----------------------------------------------------------------

void TVelBasePopEditShowForm::FormShow()
{
    // The base runs first, taking the menu locks and setting the font.
    TVelBaseForm::FormShow();
    // Rights are looked up only when both names are set; otherwise whatever the opener put in
    // Rights stays.
    if (!ComposeName.isEmpty() && !ProgramName.isEmpty())
        Rights = VelChild->GetRights(ComposeName, ProgramName, CurrentUserID);
    // Edit and delete follow the add right, as ConfigureDataSource does too.
    Button_add->setEnabled(Rights.Add);
    button_edit->setEnabled(Rights.Add);
    button_delete->setEnabled(Rights.Add);
    Button_Print->setEnabled(Rights.Print);
    // The data set is attached to DS before the rights, colours and control states are applied to
    // it.
    DS->setDataSet(EditDataSet);
    ConfigureDataSource(DS);
    DS->ApplyControlStates();
    // Tab reads the editors, then the button row left to right, with the
    // buttons a window adds to the row in their places.
    DialogSupport::tabAlongLayout(Panel2->layout(), DialogSupport::lastInTabOrder(Panel1));
}

// Each activation runs FormActivate first, and the event still goes on to the base.
bool TVelBasePopEditShowForm::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return TVelBaseForm::event(event);
}

void TVelBasePopEditShowForm::FormActivate()
{
    // A record left in edit or insert while the save button is off is cancelled, so the window
    // does not come back into an edit it cannot save.
    if (editingDataSet() && !button_save->isEnabled())
        EditDataSet->CancelRecord();
}

void TVelBasePopEditShowForm::FormCloseQuery(bool &CanClose)
{
    // The base may already refuse the close; an edit or add in progress refuses it as well, with a
    // warning.
    TVelBaseForm::FormCloseQuery(CanClose);
    if (editingDataSet()) {
        ShowWarning(QStringLiteral("必须先按“保存”或“取消”按钮后才能关闭窗口"));
        CanClose = false;
    }
}

void TVelBasePopEditShowForm::FormClose(TCloseAction &Action)
{
    // caHide replaces the base's caFree, so closing only hides the window, while the base's
    // closing flag is still set.
    TVelBaseForm::FormClose(Action);
    Action = caHide;
}

void TVelBasePopEditShowForm::FormKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    TVelBaseForm::FormKeyDown(Key, Shift);
    // The keys are F3 and F5 to F9, F11 and F12; F10 has no button here.
    KeyboardFocus::pressKeyButton(Key, {{Qt::Key_F3, button_Ok},
                                        {Qt::Key_F5, Button_add},
                                        {Qt::Key_F6, button_edit},
                                        {Qt::Key_F7, button_delete},
                                        {Qt::Key_F8, button_save},
                                        {Qt::Key_F9, button_cancel},
                                        {Qt::Key_F11, Button_Print},
                                        {Qt::Key_F12, button_close}});
}

// ---- buttons ---------------------------------------------------------------------------------

void TVelBasePopEditShowForm::requireOpenDataSet() const
{
    // A missing or closed data set ends the calling handler by throwing SilentAbort.
    if (!EditDataSet || !EditDataSet->Active())
        throw SilentAbort();
}

bool TVelBasePopEditShowForm::editingDataSet() const
{
    // No data set counts as not editing, so activation and close work before one is set.
    if (!EditDataSet)
        return false;
    const DataSetState s = EditDataSet->State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

bool TVelBasePopEditShowForm::hasRecords() const
{
    return EditDataSet && !EditDataSet->IsEmpty();
}

void TVelBasePopEditShowForm::Button_addClick()
{
    requireOpenDataSet();
    // The working date is refreshed before each add or edit.
    RefreshSessionDate();
    EditDataSet->AddRecord();
}

void TVelBasePopEditShowForm::button_editClick()
{
    requireOpenDataSet();
    // An empty data set has no record to edit, so the handler returns quietly.
    if (EditDataSet->IsEmpty())
        return;
    RefreshSessionDate();
    EditDataSet->EditRecord();
}

void TVelBasePopEditShowForm::button_deleteClick()
{
    requireOpenDataSet();
    if (!EditDataSet->IsEmpty())
        EditDataSet->RemoveRecord();
}

void TVelBasePopEditShowForm::saveClicked()
{
    // The save hands the focus to the button row, whichever control had it;
    // where it stays there, it ends on the row's first button that can be
    // pressed, where it shows. A refused field keeps the focus it was given.
    const auto onward = onScopeExit([this] { KeyboardFocus::focusOnFromHolder(Panel2); });
    button_saveClick();
}

void TVelBasePopEditShowForm::button_saveClick()
{
    // Taking the focus off the editor first makes it hand over its typed text, and it happens even
    // when the open check below aborts.
    Panel2->setFocus();
    requireOpenDataSet();
    // Saves only in edit or insert; in browse the button does nothing more.
    if (editingDataSet())
        EditDataSet->SaveRecord();
}

void TVelBasePopEditShowForm::button_cancelClick()
{
    requireOpenDataSet();
    EditDataSet->CancelRecord();
}

void TVelBasePopEditShowForm::button_OkClick()
{
    // Without a data set there is no record to choose either.
    if (!EditDataSet || EditDataSet->RecordCount() == 0) {
        ShowWarning(QStringLiteral("必须选择一个记录"));
        return;
    }
    // Accepted is reached only when the data set holds at least one record.
    closeWithResult(Accepted);
}

void TVelBasePopEditShowForm::button_closeClick()
{
    closeWithResult(Rejected);
}

void TVelBasePopEditShowForm::button1_firstClick()
{
    // Moving on an empty or missing data set does nothing.
    if (hasRecords())
        EditDataSet->First();
}

void TVelBasePopEditShowForm::button1_priorClick()
{
    if (!hasRecords())
        return;
    // Bof after Prior means the cursor could go no further back. For example, on the first record
    // Prior stays there and the warning shows.
    EditDataSet->Prior();
    if (EditDataSet->Bof())
        ShowWarning(QStringLiteral("已到第一个纪录"));
}

void TVelBasePopEditShowForm::button1_nextClick()
{
    if (!hasRecords())
        return;
    // Likewise, Eof after Next means the cursor was already on the last record.
    EditDataSet->Next();
    if (EditDataSet->Eof())
        ShowWarning(QStringLiteral("已到最后一个纪录"));
}

void TVelBasePopEditShowForm::button1_lastClick()
{
    if (hasRecords())
        EditDataSet->Last();
}
