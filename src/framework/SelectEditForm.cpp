/*
 * Runs a modal dialog for choosing one value from a code table and for editing that table's rows;
 * SelectCodeValue is the usual way in. SetCodeTable must run first: it checks the table and column
 * against DatabaseSchema, then builds the select, update, insert and delete statements and the
 * duplicate check. On the first show, FormShow fills the creator and editor defaults from the
 * current user and session date. The query caches its edits and writes them through UpdateSQL1.
 * DSStateChange swaps the search edit for the bound edit while a row is being added or changed,
 * and every close passes through done, which refuses while such an edit is open.
 */
#include "framework/SelectEditForm.h"

#include "ui_SelectEditForm.h"

#include <QKeyEvent>
#include <QShowEvent>
#include <stdexcept>

#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/DialogSupport.h"
#include "framework/KeyboardFocus.h"
#include "framework/VelDBEdit.h"
#include "framework/VelDataSource.h"
#include "framework/VelEdit.h"
#include "framework/VelNDBGrid.h"
#include "framework/WindowRoutines.h"
#include "platform/DataEngine.h"
#include "platform/DatabaseSchema.h"
#include "platform/DataSetTableModel.h"
#include "platform/Field.h"
#include "platform/UpdateSql.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"

namespace {

// The display width (characters) of the value column.
constexpr int kValueWidth = 60;

TFieldsData fieldEntry(const QString &name, const QString &label, const QString &type, bool required = false)
{
    // Fixes the remaining FieldEntry arguments to an empty string, 0 and true, so the entries
    // below differ only in name, label, type and whether they are required.
    return FieldEntry(name, label, type, QString(), 0, true, required);
}

// Both the main Return key and the keypad Enter count.
bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

// The four shared arrays are handed to the query here. SetCodeTable and FormShow later refill
// these same arrays in place, so the query sees the new entries without being handed them again.
TSelectEditForm::TSelectEditForm(QWidget *owner)
    : QDialog(owner)
    , ui(std::make_unique<Ui::SelectEditForm>())
    , m_fieldsData(makeSharedArray<TFieldsData>())
    , m_checks(makeSharedArray<TCheckData>())
    , m_inserts(makeSharedArray<TInsertData>())
    , m_edits(makeSharedArray<TEditData>())
{
    ui->setupUi(this);
    Label1 = ui->Label1;
    VelEdit1 = ui->VelEdit1;
    VelDBEdit1 = ui->VelDBEdit1;
    DBGrid = ui->DBGrid;
    button_close = ui->button_close;
    button_Ok = ui->button_Ok;
    button_add = ui->button_add;
    button_edit = ui->button_edit;
    button_delete = ui->button_delete;
    button_save = ui->button_save;
    button_cancel = ui->button_cancel;
    button_All = ui->button_All;

    UpdateSQL1 = new UpdateSql(this);
    UpdateSQL1->setObjectName(QStringLiteral("UpdateSQL1"));
    Query = new TVelQuery(this);
    Query->setObjectName(QStringLiteral("Query"));
    // Edits stay cached in the query and are written through UpdateSQL1, whose statements
    // SetCodeTable fills.
    Query->setCachedUpdates(true);
    Query->setAutoCalcFields(false);
    Query->setUpdateObject(UpdateSQL1);
    Query->OwnStatements = true;
    Query->setSqlType(DatabaseSqlType);
    Query->setDatabaseName(QLatin1String(MainDatabaseName));
    // After any move or post, VelEdit1 shows the value of the current row.
    Query->AfterScroll = [this](DataSet &) { showCurrentValue(); };
    Query->AfterPost = [this](DataSet &) { showCurrentValue(); };

    DS = new TVelDataSource(Query, this);
    DS->setObjectName(QStringLiteral("DS"));
    DS->Button_Add = button_add;
    DS->Button_Edit = button_edit;
    DS->Button_Delete = button_delete;
    DS->Button_Find = button_All;
    DS->Button_Save = button_save;
    DS->Button_Cancel = button_cancel;
    DS->Button_Close = button_close;
    DS->setActiveColor(true);
    DS->setWindowStateChange([this](DataSource &) { DSStateChange(); });
    button_save->setEnabled(false);
    button_cancel->setEnabled(false);

    // The field definitions; the value column's entry is filled by SetCodeTable.
    *m_fieldsData = {fieldEntry(QString(), QString(), QStringLiteral("C")),
                     fieldEntry(QStringLiteral("CREATE_NAME"), QStringLiteral("建档人员"), QStringLiteral("C"), true),
                     fieldEntry(QStringLiteral("CREATE_DATE"), QStringLiteral("建档日期"), QStringLiteral("D")),
                     fieldEntry(QStringLiteral("EDIT_NAME"), QStringLiteral("修改人员"), QStringLiteral("C")),
                     fieldEntry(QStringLiteral("EDIT_DATE"), QStringLiteral("修改日期"), QStringLiteral("D"))};
    Query->SetFieldsData(m_fieldsData);
    Query->SetCheckData(m_checks);
    Query->SetInsertData(m_inserts);
    Query->SetEditData(m_edits);
    DBGrid->SetFieldsData(m_fieldsData);
    DBGrid->setDataSource(DS);
    DBGrid->setForce100Rows(true);
    DBGrid->setColor(FormColor);
    DBGrid->setColorOnFocus(FormColor);
    Query->setDBNGride(DBGrid);

    VelDBEdit1->setDataSource(DS);
    VelDBEdit1->setColor(FormColor);
    VelDBEdit1->setColorOnFocus(FocusColor);
    // The bound edit stays hidden and read-only until DSStateChange sees an insert or an edit.
    VelDBEdit1->setReadOnly(true);
    VelDBEdit1->hide();

    connectHandled(button_close, &QPushButton::clicked, this, &TSelectEditForm::button_closeClick);
    connectHandled(button_Ok, &QPushButton::clicked, this, &TSelectEditForm::button_OkClick);
    connectHandled(button_add, &QPushButton::clicked, this, &TSelectEditForm::button_addClick);
    connectHandled(button_edit, &QPushButton::clicked, this, &TSelectEditForm::button_editClick);
    connectHandled(button_delete, &QPushButton::clicked, this, &TSelectEditForm::button_deleteClick);
    connectHandled(button_save, &QPushButton::clicked, this, &TSelectEditForm::button_saveClick);
    connectHandled(button_cancel, &QPushButton::clicked, this, &TSelectEditForm::button_cancelClick);
    connectHandled(button_All, &QPushButton::clicked, this, &TSelectEditForm::button_AllClick);
    connectHandled(DBGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &at) {
        // The row double-clicked is the one chosen.
        if (Query->Active() && at.isValid() && at.row() < Query->RecordCount())
            DBGrid->tableModel()->setCurrentRow(at.row());
        // This runs even when the clicked index lay outside the records; the row accepted is then
        // the one that was already current.
        DBGridDblClick();
    });

    // The window sees every key before the control that has the focus.
    const auto children = findChildren<QWidget *>();
    // Only the widgets that exist at this point get the filter; a child added later handles its
    // own keys without it.
    for (QWidget *w : children)
        w->installEventFilter(this);
}

TSelectEditForm::~TSelectEditForm()
{
    // FormDestroy: the grid and the edit let go of the query, which closes.
    DBGrid->setDataSource(nullptr);
    VelDBEdit1->setDataSource(static_cast<DataSource *>(nullptr));
    Query->Close();
}

void TSelectEditForm::SetCodeTable(const QString &field, const QString &caption, const QString &table)
{
    // The names go into statements as they stand: only a table of the
    // register with that column is accepted.
    const TableSpec *tableDef = DatabaseSchema::find(table.trimmed());
    // The table name is trimmed for the lookup, and the column must match a register column
    // exactly. Either failure throws std::invalid_argument before any member changes, so the form
    // keeps its previous table.
    bool known = false;
    if (tableDef)
        for (const ColumnSpec &c : tableDef->columns)
            known = known || c.name == field;
    if (!tableDef || !known)
        throw std::invalid_argument(
            QStringLiteral("%1 is not a column of a code table (%2)").arg(field, table.trimmed()).toStdString());

    m_field = field;
    m_caption = caption;
    m_table = table;
    // Statements use the register's own table name; m_table keeps the text as it was passed in.
    m_tableName = tableDef->name;
    // For field X of table T this gives "SELECT *  FROM T ORDER BY X", the statement that the All
    // button and the first show reopen.
    m_selectSql = QStringLiteral("SELECT *  FROM ") + m_tableName + QStringLiteral(" ORDER BY ") + m_field;
    Query->setTableName(m_tableName);
    Query->SQL().setText(m_selectSql);

    VelDBEdit1->setDataField(m_field);
    // Entry 0 was left nameless in the constructor. It now becomes the visible value column, and
    // the grid is given the array again so it picks up the change.
    TFieldsData &value = (*m_fieldsData)[0];
    value.FieldName = m_field;
    value.DisplayLabel = m_caption;
    value.Visible = true;
    DBGrid->SetFieldsData(m_fieldsData);

    // Rows are found by the value's old text (":OLD_" plus the field), so changing the value
    // itself still updates or deletes the row it came from. Each update also writes all four audit
    // columns.
    UpdateSQL1->ModifySQL().setLines({QStringLiteral("UPDATE ") + m_tableName, QStringLiteral("SET"),
                                      QStringLiteral("  ") + m_field + QStringLiteral(" = :") + m_field + ',',
                                      QStringLiteral("  EDIT_NAME = :EDIT_NAME,"), QStringLiteral("  EDIT_DATE = :EDIT_DATE,"),
                                      QStringLiteral("  CREATE_NAME = :CREATE_NAME,"),
                                      QStringLiteral("  CREATE_DATE = :CREATE_DATE"), QStringLiteral("WHERE"),
                                      QStringLiteral("  ") + m_field + QStringLiteral(" = :OLD_") + m_field});
    UpdateSQL1->InsertSQL().setLines(
        {QStringLiteral("INSERT INTO ") + m_tableName,
         QStringLiteral("  (") + m_field + QStringLiteral(", EDIT_NAME, EDIT_DATE, CREATE_NAME, CREATE_DATE)"),
         QStringLiteral("VALUES"),
         QStringLiteral("  (:") + m_field + QStringLiteral(", :EDIT_NAME, :EDIT_DATE, :CREATE_NAME, :CREATE_DATE)")});
    UpdateSQL1->DeleteSQL().setLines({QStringLiteral("DELETE FROM ") + m_tableName, QStringLiteral("WHERE"),
                                      QStringLiteral("  ") + m_field + QStringLiteral(" = :OLD_") + m_field});

    Label1->setText(m_caption);
    setWindowTitle(m_caption + QStringLiteral("数据选择编辑窗口"));

    // There is a single duplicate check: with FailIfFound set, finding the value already in the
    // column is the failing case, reported with the caption's message. Assigning the array drops
    // any check left from an earlier call.
    TCheckData check;
    check.Conditions[0].FieldName = m_field;
    check.Conditions[0].ColumnName = m_field;
    check.Conditions[0].FieldType = QStringLiteral("C");
    check.BaseSql = QStringLiteral("SELECT ") + m_field + QStringLiteral(" FROM ") + m_tableName + QStringLiteral(" WHERE ");
    check.KeyField = m_field;
    check.Message = m_caption + QStringLiteral("重复");
    check.FailIfFound = true;
    *m_checks = {check};
}

bool TSelectEditForm::Editing() const
{
    const DataSetState s = Query->State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

void TSelectEditForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_shown limits FormShow to the first show. A spontaneous show, such as a restore from
    // minimised, is ignored.
    if (!event->spontaneous() && !m_shown) {
        m_shown = true;
        DialogSupport::centreOnScreen(this);
        FormShow();
    }
}

void TSelectEditForm::FormShow()
{
    // Insert defaults fill the creator and creation date of a new row, and edit defaults fill the
    // editor and edit date of a changed row. All of them are read from CurrentUserName and
    // SessionDate as they stand at the first show.
    TInsertData createdBy;
    createdBy.FieldName = QStringLiteral("CREATE_NAME");
    createdBy.DisplayLabel = QStringLiteral("建档人员");
    createdBy.Rule = QStringLiteral("A");
    createdBy.Value = CurrentUserName;
    TInsertData createdOn;
    createdOn.FieldName = QStringLiteral("CREATE_DATE");
    createdOn.DisplayLabel = QStringLiteral("建档日期");
    createdOn.Rule = QStringLiteral("A");
    createdOn.Value = SessionDate;
    *m_inserts = {createdBy, createdOn};
    TEditData editedBy;
    editedBy.FieldName = QStringLiteral("EDIT_NAME");
    editedBy.Value = CurrentUserName;
    TEditData editedOn;
    editedOn.FieldName = QStringLiteral("EDIT_DATE");
    editedOn.Value = SessionDate;
    *m_edits = {editedBy, editedOn};

    // This joins the first four characters of SessionDate with its sixth and seventh, so a date
    // written YYYY-MM-DD gives YYYYMM.
    Query->YearMonth = SessionDate.left(4) + SessionDate.mid(5, 2);
    Query->UserName = CurrentUserName;
    Query->WorkDate = SessionDate;
    Query->setColorOnFocus(FocusColor);

    // All three rights are set to true before ApplyRights and ApplyControlStates run.
    DS->RightAdd = true;
    DS->RightEdit = true;
    DS->RightDelete = true;
    DS->setEditColor(EditColor);
    DS->setBrowseColor(FormColor);
    DS->setColorOnFocus(FocusColor);
    DS->HookStateChange();
    DS->ApplyRights();
    DS->ApplyControlStates();
    VelDBEdit1->setImeName(ImeName);
    if (!Query->Active())
        reopen(m_selectSql);
    else
        showCurrentValue();
}

// After every open, the value field's display width is set to kValueWidth and its grid column is
// resized from it. This step is skipped when the field or the column is not found.
void TSelectEditForm::reopen(const QString &sql)
{
    Query->CloseQuery();
    Query->SQL().setText(sql);
    Query->OpenQuery();
    if (::Field *value = Query->FindField(m_field)) {
        value->setDisplayWidth(kValueWidth);
        const int column = DBGrid->ColumnOfField(m_field);
        if (column >= 0)
            DBGrid->setColumnWidth(column, DBGrid->DefaultColumnWidth(value));
    }
}

void TSelectEditForm::showCurrentValue()
{
    // VelEdit1 is cleared when the query is closed, lacks the field or has no rows.
    const ::Field *value = Query->Active() ? Query->FindField(m_field) : nullptr;
    VelEdit1->setText(value && !Query->IsEmpty() ? value->AsString() : QString());
}

void TSelectEditForm::DSStateChange()
{
    const bool editing = Query->Active() && Editing();
    if (editing) {
        Label1->setText(m_caption);
        VelEdit1->hide();
        VelDBEdit1->show();
    } else {
        Label1->setText(QStringLiteral("按回车键进行查找"));
        VelDBEdit1->hide();
        VelEdit1->show();
    }
    // OK follows the enabled state of the add button, which the data source sets.
    button_Ok->setEnabled(button_add->isEnabled());
    VelDBEdit1->setReadOnly(!editing);
}

void TSelectEditForm::VelEdit1Search()
{
    // The trimmed search text is wrapped in % and quoted, so " ab " becomes '%ab%' and matches any
    // value containing ab. Empty text gives '%%', which matches every non-null value.
    reopen(QStringLiteral("SELECT * FROM ") + m_tableName + QStringLiteral(" WHERE ") + m_field
           + QStringLiteral(" LIKE ") + quoteSql(QLatin1Char('%') + VelEdit1->text().trimmed() + QLatin1Char('%'))
           + QStringLiteral(" ORDER BY ") + m_field);
    VelEdit1->setFocus();
}

void TSelectEditForm::button_AllClick() { reopen(m_selectSql); }

void TSelectEditForm::button_addClick()
{
    Query->AddRecord();
    VelDBEdit1->setFocus();
}

void TSelectEditForm::button_editClick()
{
    // An empty result is left as it is, without a message.
    if (Query->IsEmpty())
        return;
    Query->EditRecord();
    VelDBEdit1->setFocus();
}

void TSelectEditForm::button_deleteClick()
{
    if (!Query->IsEmpty())
        Query->RemoveRecord();
}

void TSelectEditForm::button_saveClick()
{
    if (Editing()) {
        // The bound edit's current text is copied into the field before saving, so the text shown
        // in the edit is what gets saved.
        Query->FieldByName(m_field).setAsString(VelDBEdit1->text());
        Query->SaveRecord();
    }
    DBGrid->setFocus();
}

void TSelectEditForm::button_cancelClick()
{
    Query->CancelRecord();
    DBGrid->setFocus();
}

void TSelectEditForm::button_OkClick()
{
    // A closed or empty query has no row to return. Accepting still passes through done, which
    // refuses while a row is being edited.
    if (!Query->Active() || Query->IsEmpty()) {
        ShowWarning(QStringLiteral("必须选择一个记录"));
        return;
    }
    done(QDialog::Accepted);
}

void TSelectEditForm::button_closeClick() { done(QDialog::Rejected); }

void TSelectEditForm::DBGridDblClick()
{
    if (Query->Active() && !Query->IsEmpty())
        button_Ok->click();
}

void TSelectEditForm::FormCloseQuery(bool &CanClose)
{
    if (Query->Active() && Editing()) {
        ShowWarning(QStringLiteral("必须保存或取消新增、修改的数据"));
        CanClose = false;
    }
}

// QDialog sends accept, reject and Esc through done, so this check stops every close while an
// insert or edit is open.
void TSelectEditForm::done(int result)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        QDialog::done(result);
}

void TSelectEditForm::FormKeyDown(int &Key)
{
    // A key is consumed, by setting it to 0, only when KeyboardFocus::canPress allows its button
    // to be pressed; otherwise the key passes on unchanged.
    auto press = [&Key](QPushButton *button) {
        if (KeyboardFocus::canPress(button)) {
            button->click();
            Key = 0;
        }
    };
    switch (Key) {
    case Qt::Key_F5:
        press(button_add);
        break;
    case Qt::Key_F6:
        press(button_edit);
        break;
    case Qt::Key_F7:
        press(button_delete);
        break;
    case Qt::Key_F8:
        press(button_save);
        break;
    case Qt::Key_F9:
        press(button_cancel);
        break;
    case Qt::Key_F3:
        // F3 chooses a row only while none is being edited.
        if (!Editing())
            press(button_Ok);
        break;
    case Qt::Key_F12:
        press(button_close);
        break;
    default:
        break;
    }
}

bool TSelectEditForm::eventFilter(QObject *watched, QEvent *event)
{
    // Every key press on a watched child first goes through FormKeyDown, and a key it consumed is
    // stopped here.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        int code = key->key();
        FormKeyDown(code);
        if (code == 0)
            return true;
        // Enter in the search edit runs the search and is stopped, so the dialog does not also
        // handle it.
        if (watched == VelEdit1 && isEnter(key->key())) {
            VelEdit1Search();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TSelectEditForm::keyPressEvent(QKeyEvent *event)
{
    // Keys that reach the dialog itself get the same shortcuts; a consumed key is not passed on to
    // QDialog.
    int code = event->key();
    FormKeyDown(code);
    if (code != 0)
        QDialog::keyPressEvent(event);
}

bool SelectCodeValue(const QString &field, const QString &caption, const QString &table, QString &value,
                     QWidget *owner)
{
    // OwnedDialog holds the form for this call only. SetCodeTable can throw before the dialog is
    // ever shown.
    UserPrompts::OwnedDialog form(new TSelectEditForm(owner));
    form->SetCodeTable(field, caption, table);
    // The rows are opened before exec, so FormShow keeps them and only shows the current value.
    form->Query->OpenQuery();
    ForceForeground(form.get());
    if (form.exec() != QDialog::Accepted)
        return false;
    // The result comes from the row that was current when the dialog was accepted; value is left
    // untouched when it is rejected.
    value = form->Query->FieldByName(field).AsString();
    return true;
}
