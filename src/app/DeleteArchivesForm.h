#pragma once
// TDeleteArchivesForm (档案删除窗口): the modal list in which the user finds
// the archive records to delete with the multi-condition find and reviews
// them. "删除" asks for confirmation and closes with the OK result; the
// caller reads Condition (the WHERE part, empty for every record) and runs
// the deletion.
#include <QStringList>
#include <memory>

#include "core/VelRecords.h"
#include "framework/VelAppPopForm.h"

class QLabel;
class TFindFormDialog;
class TSelectArchivesTypeForm;
namespace Ui {
class DeleteArchivesForm;
}

class TDeleteArchivesForm : public TVelAppPopForm
{
    Q_OBJECT
public:
    explicit TDeleteArchivesForm(QWidget *owner = nullptr);
    ~TDeleteArchivesForm() override;

    TFindFormDialog *FindFormDialog = nullptr;
    QLabel *Label24 = nullptr;

    // The WHERE part chosen; empty: every record.
    QString Condition;
    // The ORDER BY suffix, chosen once.
    QString SortOrder;
    QStringList SortCaptions;
    QStringList SortFields;
    TSelectArchivesTypeForm *TypeChooser = nullptr;
    TFieldsDataArray FieldsData;

    // The type letter of a field definition's FIELD_TYPE.
    static QString FieldTypeLetter(const QString &fieldType);
    // Writes the six default definitions when there are none.
    void EnsureFieldDefinitions();
    // Builds the field array from the definitions and hands it on.
    void ApplyFieldDefinitions();
    // Runs the find dialog; `firstShow` makes a cancel choose no record.
    void RunFind(bool firstShow);
    // Opens the list with Condition and SortOrder.
    void RunQuery();

    void button_findClick() override;
    void button_OkClick() override;
    void FindFormDialogPopupWindow(QString &value, QString &id, QString &fieldName);

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormDestroy() override;

private:
    void ReadFieldDefinitions();
    std::unique_ptr<Ui::DeleteArchivesForm> ui;
};
