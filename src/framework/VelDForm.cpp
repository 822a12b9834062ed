/*
 * Builds the base data window that the derived data windows extend. The constructor sets up the
 * designer form in the inherited client area, creates the query with its update object, and
 * creates a data source wired to the tool buttons. FormCreate sets the query's connection, and
 * FormShow reads the rights before configuring the query and data source and applying the control
 * states. Each button handler runs the inherited one first, then opens a pending list through
 * m_listReopen; the data-changing commands then abort silently on a closed query. Add and edit
 * record which of the two is under way and move the focus to the first field that takes typing.
 */
#include "framework/VelDForm.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>

#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/ListedRecords.h"
#include "framework/VelButtonEditBase.h"
#include "framework/VelChild.h"
#include "framework/VelDataSource.h"
#include "platform/SilentAbort.h"
#include "platform/UpdateSql.h"
#include "ui_VelDForm.h"

TVelDForm::TVelDForm(QWidget *owner)
    : TVelAppForm(owner)
    , m_dUi(std::make_unique<Ui::VelDForm>())
{
    // The inherited client area is named explicitly because clientArea is overridden to return
    // Panel1, which is null until this call fills it.
    setupUiIn(TVelAppForm::clientArea(), *m_dUi);
    Panel1 = m_dUi->Panel1;
    setMinimumSize(758, 500);
    setMaximumSize(760, 505);
    // No record is being edited yet, so save and cancel start off; the check button is not shown
    // at all.
    button_save->setEnabled(false);
    button_cancel->setEnabled(false);
    button_check->setVisible(false);

    UpdateSQL1 = new UpdateSql(this);
    UpdateSQL1->setObjectName(QStringLiteral("UpdateSQL1"));

    Query = new TVelQuery(this);
    Query->setObjectName(QStringLiteral("Query"));
    Query->setCachedUpdates(true);
    Query->setAutoCalcFields(false);
    // Only the head of a statement; a derived window completes the SQL in its own FormCreate.
    Query->SQL().setText(QStringLiteral("SELECT  *  FROM  "));
    Query->setUpdateObject(UpdateSQL1);

    // The data source gets this window as owner, so its control walk covers this window's
    // components; each button pointer given to it lets it switch that button by state and rights.
    DS = new TVelDataSource(Query, this);
    DS->setObjectName(QStringLiteral("DS"));
    DS->ButtonAdd = button_add;
    DS->ButtonEdit = button_edit;
    DS->ButtonPrint = button_print;
    DS->ButtonCheck = button_check;
    DS->ButtonDelete = button_delete;
    DS->ButtonCancel = button_cancel;
    DS->ButtonSave = button_save;
    DS->ButtonFind = button_find;
    DS->ButtonPrior = button_Prior;
    DS->ButtonNext = button_next;
    DS->ButtonFirst = button_First;
    DS->ButtonLast = button_Last;
    // Without this, StateChanged neither switches buttons nor recolours controls.
    DS->setActiveColor(true);
}

TVelDForm::~TVelDForm() = default;

QWidget *TVelDForm::clientArea() const
{
    return Panel1;
}

void TVelDForm::FormCreate()
{
    TVelAppForm::FormCreate();
    Query->setStatusEditValue(QStringLiteral("未审核"));
    // The SQL type and database name come from global settings at creation time, before any
    // derived window sets its SQL.
    Query->setSqlType(DatabaseSqlType);
    Query->setDatabaseName(QLatin1String(MainDatabaseName));
}

void TVelDForm::FormShow()
{
    TVelAppForm::FormShow();
    if (!ComposeName.isEmpty() && !ProgramName.isEmpty()) {
        // Rights are read only when both names are set; the edit and delete buttons take the add
        // right here, not their own.
        Rights = VelChild->GetRights(ComposeName, ProgramName, CurrentUserID);
        button_add->setEnabled(Rights.Add);
        button_edit->setEnabled(Rights.Add);
        button_delete->setEnabled(Rights.Add);
        button_print->setEnabled(Rights.Print);
        button_check->setEnabled(Rights.Verify);
    } else {
        // A window without names is open to every user for add, edit and
        // delete; print and verify stay off through the data source.
        Rights.Add = true;
        button_add->setEnabled(true);
        button_edit->setEnabled(true);
        button_delete->setEnabled(true);
    }
    // Configuration comes after the rights are known, and ApplyControlStates then sets read-only
    // state and colours for the current state directly, without a state change.
    ConfigureQuery(Query);
    ConfigureDataSource(DS);
    DS->ApplyControlStates();
}

void TVelDForm::FormClose(TCloseAction &Action)
{
    TVelAppForm::FormClose(Action);
    // caFree is set after the inherited handler, so the window is freed on close whatever that
    // handler chose.
    Action = caFree;
}

void TVelDForm::openPendingList()
{
    // Only windows that set m_listReopen have a pending list to open; a refused open propagates to
    // the caller.
    if (m_listReopen)
        m_listReopen->openNow();
}

void TVelDForm::requireOpenQuery()
{
    openPendingList();
    // The command ends without a message when the list is still closed.
    if (!Query->Active())
        throw SilentAbort();
}

void TVelDForm::button_addClick()
{
    TVelAppForm::button_addClick();
    requireOpenQuery();
    RefreshSessionDate();
    Query->AddRecord();
    // The flags change only after AddRecord returns, so an add that throws leaves the previous
    // flags.
    m_adding = true;
    m_editing = false;
    setChecked(false);
    focusFirstEditor();
}

void TVelDForm::button_editClick()
{
    TVelAppForm::button_editClick();
    requireOpenQuery();
    // An empty list has no record to edit, so nothing happens and the flags stay as they were.
    if (Query->IsEmpty())
        return;
    RefreshSessionDate();
    Query->EditRecord();
    m_adding = false;
    m_editing = true;
    setChecked(false);
    focusFirstEditor();
}

void TVelDForm::focusFirstEditor()
{
    // Walks the focus chain from the window until it wraps back to it; the first line, combo or
    // text edit that has a DataField and is tabbable, enabled, visible and writable gets the
    // focus.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        const bool editor = qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
                            || qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w);
        if (!editor || w->window() != this || w->property("DataField").toString().isEmpty()
            || (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !w->isEnabled() || !w->isVisibleTo(this))
            continue;
        auto *line = qobject_cast<QLineEdit *>(w);
        auto *buttonEdit = dynamic_cast<VelButtonEditBase *>(w);
        // A button edit answers for its own read-only state; a plain line edit uses Qt's.
        if ((buttonEdit && buttonEdit->ReadOnly()) || (!buttonEdit && line && line->isReadOnly()))
            continue;
        // As Tab enters it: a value the add filled in is selected, so typing replaces it.
        w->setFocus(Qt::TabFocusReason);
        return;
    }
}

void TVelDForm::button_deleteClick()
{
    TVelAppForm::button_deleteClick();
    requireOpenQuery();
    if (!Query->IsEmpty())
        Query->RemoveRecord();
}

void TVelDForm::button_saveClick()
{
    TVelAppForm::button_saveClick();
    requireOpenQuery();
    const DataSetState s = Query->State();
    // Outside Edit and Insert there is nothing to save, so a browsing query is left alone.
    if (s == DataSetState::Edit || s == DataSetState::Insert)
        Query->SaveRecord();
}

void TVelDForm::button_cancelClick()
{
    TVelAppForm::button_cancelClick();
    requireOpenQuery();
    Query->CancelRecord();
}

void TVelDForm::button_checkClick()
{
    // Verify does nothing on an empty query, and it clears both flags before the inherited handler
    // runs.
    if (Query->IsEmpty())
        return;
    m_adding = false;
    m_editing = false;
    TVelAppForm::button_checkClick();
}

bool TVelDForm::hasRecords()
{
    // The list is opened first so that the emptiness check sees its rows.
    openPendingList();
    if (Query->IsEmpty()) {
        ShowWarning(QStringLiteral("没有数据记录"));
        return false;
    }
    return true;
}

void TVelDForm::button_FirstClick()
{
    if (hasRecords())
        Query->First();
}

void TVelDForm::button_PriorClick()
{
    if (!hasRecords())
        return;
    Query->Prior();
    // The warning appears when Bof is set after the move.
    if (Query->Bof())
        ShowWarning(QStringLiteral("已到第一个纪录"));
}

void TVelDForm::button_nextClick()
{
    if (!hasRecords())
        return;
    Query->Next();
    if (Query->Eof())
        ShowWarning(QStringLiteral("已到最后一个纪录"));
}

void TVelDForm::button_LastClick()
{
    if (hasRecords())
        Query->Last();
}
