/*
 * Builds the standard tool bar inside the base form's client area, gives each button a style icon
 * and connects it to its virtual handler. The form's own client area then becomes the area below
 * the bar, so a derived window's content goes there. Showing the form sets the Tab order and puts
 * the focus on the bar. Closing frees the window, and F5 to F12 press their buttons.
 */
#include "framework/VelAppForm.h"

#include <QStyle>
#include <QToolButton>

#include "core/ExceptionHandler.h"
#include "framework/DialogSupport.h"
#include "framework/KeyboardFocus.h"
#include "platform/ScopeGuards.h"
#include "ui_VelAppForm.h"

TVelAppForm::TVelAppForm(QWidget *owner)
    : TVelBaseForm(owner)
    , m_appUi(std::make_unique<Ui::VelAppForm>())
{
    // The bar's form goes into the base class's client area. The clientArea override then returns
    // AppClient from this form, so later content sits below the bar.
    setupUiIn(TVelBaseForm::clientArea(), *m_appUi);
    Ui::VelAppForm &ui = *m_appUi;
    CoolBar1 = ui.CoolBar1;
    ToolBar1 = ui.ToolBar1;
    button_add = ui.button_add;
    button_edit = ui.button_edit;
    button_delete = ui.button_delete;
    button_save = ui.button_save;
    button_cancel = ui.button_cancel;
    button_find = ui.button_find;
    button_First = ui.button_First;
    button_Prior = ui.button_Prior;
    button_next = ui.button_next;
    button_Last = ui.button_Last;
    Button_Other = ui.Button_Other;
    button_check = ui.button_check;
    button_print = ui.button_print;
    button_close = ui.button_close;

    // The pictures come from the style, so they match the desktop.
    const struct
    {
        QToolButton *button;
        QStyle::StandardPixmap picture;
        void (TVelAppForm::*handler)();
    } buttons[] = {
        {button_add, QStyle::SP_FileIcon, &TVelAppForm::button_addClick},
        {button_edit, QStyle::SP_FileDialogDetailedView, &TVelAppForm::button_editClick},
        {button_delete, QStyle::SP_TrashIcon, &TVelAppForm::button_deleteClick},
        {button_save, QStyle::SP_DialogSaveButton, &TVelAppForm::saveClicked},
        {button_cancel, QStyle::SP_DialogCancelButton, &TVelAppForm::button_cancelClick},
        {button_find, QStyle::SP_FileDialogContentsView, &TVelAppForm::button_findClick},
        {button_First, QStyle::SP_MediaSkipBackward, &TVelAppForm::button_FirstClick},
        {button_Prior, QStyle::SP_MediaSeekBackward, &TVelAppForm::button_PriorClick},
        {button_next, QStyle::SP_MediaSeekForward, &TVelAppForm::button_nextClick},
        {button_Last, QStyle::SP_MediaSkipForward, &TVelAppForm::button_LastClick},
        {Button_Other, QStyle::SP_FileDialogNewFolder, &TVelAppForm::Button_OtherClick},
        {button_check, QStyle::SP_DialogApplyButton, &TVelAppForm::button_checkClick},
        {button_print, QStyle::SP_FileDialogInfoView, &TVelAppForm::button_printClick},
        {button_close, QStyle::SP_DialogCloseButton, &TVelAppForm::button_closeClick},
    };
    for (const auto &b : buttons) {
        b.button->setIcon(style()->standardIcon(b.picture));
        // The handler is virtual: the derived window's own runs.
        connectHandled(b.button, &QToolButton::clicked, this, b.handler);
    }
}

TVelAppForm::~TVelAppForm() = default;

QWidget *TVelAppForm::clientArea() const
{
    return m_appUi->AppClient;
}

void TVelAppForm::FormShow()
{
    // The base show runs first, and the focus set below then takes over from it.
    TVelBaseForm::FormShow();
    // Buttons a window adds to the bar take their place in its Tab order.
    DialogSupport::tabAlongLayout(ToolBar1->layout());
    // If the cool bar is hidden, the focus is left where the base show put it.
    if (!CoolBar1->isVisibleTo(this))
        return;
    // The tool bar has the keyboard: its first button that can be pressed,
    // so that the focus shows.
    if (!KeyboardFocus::focusFirstIn(ToolBar1))
        ToolBar1->setFocus();
}

void TVelAppForm::FormClose(TCloseAction &Action)
{
    TVelBaseForm::FormClose(Action);
    // Whatever the base chose, the window is freed on close.
    Action = caFree;
}

void TVelAppForm::FormKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    // The base handling runs first, and the key is then passed on to the button map.
    TVelBaseForm::FormKeyDown(Key, Shift);
    KeyboardFocus::pressKeyButton(Key, {{Qt::Key_F5, button_add},
                                        {Qt::Key_F6, button_edit},
                                        {Qt::Key_F7, button_delete},
                                        {Qt::Key_F8, button_save},
                                        {Qt::Key_F9, button_cancel},
                                        {Qt::Key_F10, button_find},
                                        {Qt::Key_F11, button_print},
                                        {Qt::Key_F12, button_close}});
}

void TVelAppForm::saveClicked()
{
    // The save hands the focus to the tool bar; where it stays there, it
    // ends on the bar's first button, marked as when the window opened.
    const auto onward = onScopeExit([this] { KeyboardFocus::focusOnFromHolder(ToolBar1); });
    button_saveClick();
}

void TVelAppForm::button_saveClick()
{
    // The check flag is cleared before the focus moves, so a save always needs a new 确认.
    m_checked = false;
    ToolBar1->setFocus();
}

void TVelAppForm::button_checkClick()
{
    m_checked = true;
}

void TVelAppForm::button_closeClick()
{
    // This goes through the normal close path, so FormClose and the base's checks still apply.
    close();
}
