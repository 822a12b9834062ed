#pragma once
// TSelectEditForm (数据选择编辑窗口): picks a value for a text field from its
// code table (the remembered values of that field) and keeps the table on
// the spot: add, edit and delete are written at once, each value at most once
// in the table (the save of a repeated value is refused with the caption +
// "重复"), with the user and the working date in the audit columns.
//
// One class serves every code table: SetCodeTable names the value column,
// its caption and the table (which must be a table of the register with
// that column) and builds the list, search, insert, update and delete
// statements and the repetition check.
//
// While browsing, the search edit VelEdit1 is in front ("按回车键进行查找":
// Enter lists the values containing the typed text, "全部数据" lists them all
// again); while a value is added or edited, the bound edit VelDBEdit1 is.
// Keys: F5 add, F6 edit, F7 delete, F8 save, F9 cancel, F3 choose (not while
// adding or editing), F12 close, each only while its button is enabled. The
// window cannot be closed while a value is being added or edited.
//
// Callers use SelectCodeValue, which runs the window as every record editor
// does: set up, opened, shown modally, value read on OK, freed.
#include <QDialog>
#include <QString>
#include <memory>

#include "core/VelRecords.h"

class QLabel;
class QPushButton;
class TVelDataSource;
class TVelDBEdit;
class TVelEdit;
class TVelNDBGrid;
class TVelQuery;
class UpdateSql;
namespace Ui {
class SelectEditForm;
}

class TSelectEditForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectEditForm(QWidget *owner = nullptr);
    ~TSelectEditForm() override;

    QLabel *Label1 = nullptr;
    TVelEdit *VelEdit1 = nullptr;
    TVelDBEdit *VelDBEdit1 = nullptr;
    TVelNDBGrid *DBGrid = nullptr;
    TVelQuery *Query = nullptr;
    TVelDataSource *DS = nullptr;
    UpdateSql *UpdateSQL1 = nullptr;
    QPushButton *button_close = nullptr;
    QPushButton *button_Ok = nullptr;
    QPushButton *button_add = nullptr;
    QPushButton *button_edit = nullptr;
    QPushButton *button_delete = nullptr;
    QPushButton *button_save = nullptr;
    QPushButton *button_cancel = nullptr;
    QPushButton *button_All = nullptr;

    // Sets the window up for one code table; `table` may carry blanks around
    // it. A table that is not a code table of the register, or a column it
    // does not have, raises std::invalid_argument.
    void SetCodeTable(const QString &field, const QString &caption, const QString &table);
    QString Field() const { return m_field; }
    QString Caption() const { return m_caption; }
    QString Table() const { return m_table; }
    QString SelectSql() const { return m_selectSql; }
    const TFieldsDataArray &FieldsData() const { return m_fieldsData; }

    // True while a value is being added or edited.
    bool Editing() const;

    void FormShow();
    void FormCloseQuery(bool &CanClose);
    // The key, unless it was used (then 0).
    void FormKeyDown(int &Key);
    void DSStateChange();
    // Enter in the search edit: the values containing its trimmed text.
    void VelEdit1Search();
    void button_AllClick();
    void button_addClick();
    void button_editClick();
    void button_deleteClick();
    void button_saveClick();
    void button_cancelClick();
    void button_OkClick();
    void button_closeClick();
    void DBGridDblClick();

    // Closes with `result` unless a value is being added or edited.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Opens Query on `sql` (closing it first) with the value column 60 wide.
    void reopen(const QString &sql);
    void showCurrentValue();

    std::unique_ptr<Ui::SelectEditForm> ui;
    QString m_field;
    QString m_caption;
    QString m_table;     // as the caller gave it
    QString m_tableName; // the table's own name
    QString m_selectSql;
    TFieldsDataArray m_fieldsData;
    TCheckDataArray m_checks;
    TInsertDataArray m_inserts;
    TEditDataArray m_edits;
    bool m_shown = false;
};

// The pick of the record editors: shows the code list of `field` in `table`
// titled by `caption`; on OK sets `value` to the chosen value and returns
// true. Whatever was added, changed or deleted in the list stays so. The list
// belongs to `owner`, the window it serves, when one is given.
bool SelectCodeValue(const QString &field, const QString &caption, const QString &table, QString &value,
                     QWidget *owner = nullptr);
