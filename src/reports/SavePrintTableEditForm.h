#pragma once
// TSavePrintTableEditForm ("报表模板资料录入编辑窗口"): the templates of one
// report group and kind in the template store, for the template designer to
// open one, rename one or delete one. The designer fills the fields below,
// runs the window and, on OK, reads the chosen row:
//
//     UserPrompts::OwnedDialog list(TVelAppPopForm::Create<TSavePrintTableEditForm>());
//     list->PrintIndex = ...; list->PrintType = "M"; list->PrintFilePath = ...;
//     if (list.exec() == QDialog::Accepted) {
//         id = list->Query->FieldByName("PRINT_ID").AsString();
//         title = list->Query->FieldByName("PRINT_NAME").AsString();
//     }
//
// 编辑[F6] and 保存[F8] rename the chosen row (written to SYS_PRINT_NAME_TABLE at
// once, the row addressed by PRINT_INDEX and PRINT_ID); 删除[F7] removes the
// row together with its body, file or blob: a body that cannot be removed
// keeps the row ("报表模板删除过程发生错误"), and a row that cannot be deleted
// gets its body file back. 确定[F3], Enter or a double click choose the row.
#include <QColor>
#include <QString>
#include <memory>

#include "core/VelRecords.h"
#include "framework/VelAppPopForm.h"

class Database;
class TVelDBEdit;
namespace Ui { class SavePrintTableEditForm; }

class TSavePrintTableEditForm : public TVelAppPopForm
{
    Q_OBJECT
public:
    explicit TSavePrintTableEditForm(QWidget *owner = nullptr);
    ~TSavePrintTableEditForm() override;

    // The six field definitions of template rows, shared with the report
    // dialog's template query. PRINT_ID is text ("BX" and 12 digits, or the
    // 12-digit ids of the first templates).
    static TFieldsDataArray TemplateFieldsData();

    // ---- set by the designer before showing --------------------------------------------
    QString PrintIndex;
    QString PrintType;
    QString PrintFilePath;
    QString PrintTableName;
    QString DatabaseName;
    QString SessionDate;
    QString ImeName;
    QString UserName;
    QColor FormColor;
    QColor FocusColor;
    QColor EditColor;
    TSqlType SqlType = urStandard;
    // The connection of the template rows; nullptr = the one DatabaseName names.
    Database *Db = nullptr;

    // The title of the row being edited.
    TVelDBEdit *VelDBEdit1 = nullptr;

    void button_editClick() override;
    void button_deleteClick() override;
    void button_saveClick() override;
    void button_cancelClick() override;
    void DBGridDblClick() override;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormCloseQuery(bool &CanClose) override;
    void FormDestroy() override;
    void FormKeyDown(int &Key, Qt::KeyboardModifiers Shift) override;

private:
    bool editingRow() const;
    void deleteRowAndBody();

    std::unique_ptr<Ui::SavePrintTableEditForm> ui;
    TFieldsDataArray m_fields;
    TCheckDataArray m_checks;
    TInsertDataArray m_inserts;
};
