#pragma once
// TVelDForm: the data window base. A TVelAppForm with one query `Query`
// (cached updates, no automatic calculated fields, SQL "SELECT  *  FROM  ",
// update object `UpdateSQL1`), its data source `DS` (linked to the tool
// buttons, active colouring on) and the client panel `Panel1` where a
// derived window's form goes. Save and cancel start disabled; 确认 is hidden.
//
// A derived window, in its FormCreate after the inherited one: ComposeName
// and ProgramName (every window the user can open sets them, so that its
// buttons follow the user's rights), the SQL, table name and rule arrays of
// Query, the statements of UpdateSQL1; its own handlers for find, print and
// any other button, each calling the inherited one.
//
// On first show the rights are read (without names: add, edit and delete for
// every user, print and verify off), then Query and DS are configured. The
// buttons act on Query: add, edit, delete, save and cancel on a closed query
// end in a silent abort; edit and delete on an empty one do nothing.
//
// Query's VelDS is left unset: a window whose own programmed edits should
// leave the buttons and colours alone links it (Query->setVelDS(DS)).
#include <memory>

#include "core/VelRecords.h"
#include "framework/VelAppForm.h"

class ListReopen;
class QFrame;
class TVelDataSource;
class TVelQuery;
class UpdateSql;
namespace Ui {
class VelDForm;
}

class TVelDForm : public TVelAppForm
{
    Q_OBJECT

public:
    explicit TVelDForm(QWidget *owner = nullptr);
    ~TVelDForm() override;

    QFrame *Panel1 = nullptr;
    TVelQuery *Query = nullptr;
    TVelDataSource *DS = nullptr;
    UpdateSql *UpdateSQL1 = nullptr;

    // Kept for the derived windows: the SELECT head and ORDER BY part of
    // their list statement and their field and rule arrays.
    QString BaseSql;
    QString OrderSql;
    TFieldsDataArray FieldsData;
    TCheckDataArray CheckRules;
    TInsertDataArray InsertRules;
    TEditDataArray EditRules;

    // Set by add and edit.
    bool Adding() const { return m_adding; }
    bool Editing() const { return m_editing; }

    QWidget *clientArea() const override;

    void button_addClick() override;
    void button_editClick() override;
    void button_deleteClick() override;
    void button_saveClick() override;
    void button_cancelClick() override;
    void button_checkClick() override;
    // "没有数据记录" on an empty query; "已到第一个纪录" / "已到最后一个纪录"
    // when prior / next reaches the end.
    void button_FirstClick() override;
    void button_PriorClick() override;
    void button_nextClick() override;
    void button_LastClick() override;

protected:
    // Puts the focus in the first field the user can type in (add and edit).
    void focusFirstEditor();
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction &Action) override;

    // Set by a window whose list open another program's lock may refuse
    // (its open is then tried again by itself): every command of the base
    // that acts on the list opens it first.
    ListReopen *m_listReopen = nullptr;
    // Opens the list when a refused open waits for its next try, waiting
    // for the lock as a command may; a refusal goes on to the caller.
    void openPendingList();

private:
    // Raises a silent abort when Query is closed.
    void requireOpenQuery();
    // Shows "没有数据记录" and returns false on an empty query.
    bool hasRecords();

    std::unique_ptr<Ui::VelDForm> m_dUi;
    bool m_adding = false;
    bool m_editing = false;
};
