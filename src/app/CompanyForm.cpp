/*
 * Sets up the window that edits the single company row of SYS_COMPANY_TABLE on top of TVelDForm.
 * The constructor binds the designer widgets and hides delete, find and print. FormCreate
 * describes the fields, adds a duplicate-id check and writes the update, insert and delete SQL,
 * then opens the query. FormShow installs stamping rules with the current user and session date.
 * Add refuses a second row, and save pushes the stored name into CompanyName and the main window's
 * caption.
 */
#include "app/CompanyForm.h"

#include <QToolButton>
#include <utility>

#include "core/GlobalVarUnit.h"
#include "app/MainForm.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/VelDBEdit.h"
#include "framework/VelDataSource.h"
#include "framework/VelNDBGrid.h"
#include "platform/UpdateSql.h"
#include "ui_CompanyForm.h"

TCompanyForm *CompanyForm = nullptr;

TCompanyForm::TCompanyForm(QWidget *owner)
    : TVelDForm(owner)
    , m_ui(std::make_unique<Ui::CompanyForm>())
{
    setupClientUi(*m_ui);
    VelDBEdit1 = m_ui->VelDBEdit1;
    VelDBEdit2 = m_ui->VelDBEdit2;
    VelDBEdit3 = m_ui->VelDBEdit3;
    VelDBEdit4 = m_ui->VelDBEdit4;
    VelDBEdit5 = m_ui->VelDBEdit5;
    DBGrid1 = m_ui->DBGrid1;
    // One company: nothing to delete, find or print.
    button_delete->setVisible(false);
    button_find->setVisible(false);
    button_print->setVisible(false);
}

// The global is cleared only when it still points at this window, so destroying some other
// instance leaves it alone.
TCompanyForm::~TCompanyForm()
{
    if (CompanyForm == this)
        CompanyForm = nullptr;
}

void TCompanyForm::FormCreate()
{
    TVelDForm::FormCreate();

    // One row of the field table; FieldEntry takes visible before required, the reverse of the
    // order here.
    struct Entry
    {
        const char *field, *label, *type;
        bool required, visible;
        const char *findType;
    };
    const Entry entries[] = {
        {"COMPANY_ID", "单位编号", "C", true, false, ""},
        {"COMPANY_NAME", "单位名称", "C", true, true, "T"},
        {"COMPANY_ADDRESS", "单位地址", "C", false, true, "T"},
        {"COMPANY_POSTCODE", "邮编", "C", false, true, "T"},
        {"COMPANY_PHONE", "电话", "C", false, true, "T"},
        {"NOTE", "备注", "C", false, true, ""},
        {"CREATE_NAME", "建档人员", "C", false, true, ""},
        {"CREATE_DATE", "建档日期", "D", false, true, ""},
        {"EDIT_NAME", "修改人员", "C", false, true, ""},
        {"EDIT_DATE", "修改日期", "D", false, true, ""},
    };
    FieldsData = makeSharedArray<TFieldsData>();
    for (const Entry &e : entries)
        FieldsData->push_back(FieldEntry(QLatin1String(e.field), QString::fromUtf8(e.label), QLatin1String(e.type),
                                         QLatin1String(e.findType), 0, e.visible, e.required));
    Query->SetFieldsData(FieldsData);

    // A single uniqueness rule: on saving, a row already holding the same COMPANY_ID makes the
    // save fail with "单位重复".
    CheckRules = makeSharedArray<TCheckData>(1);
    TCheckData &check = CheckRules->front();
    check.Conditions[0].FieldName = QStringLiteral("COMPANY_ID");
    check.Conditions[0].ColumnName = QStringLiteral("COMPANY_ID");
    check.Conditions[0].FieldType = QStringLiteral("C");
    check.BaseSql = QStringLiteral("SELECT COMPANY_ID FROM SYS_COMPANY_TABLE WHERE ");
    check.KeyField = QStringLiteral("COMPANY_ID");
    check.Message = QStringLiteral("单位重复");
    check.FailIfFound = true;
    Query->SetCheckData(CheckRules);

    ComposeName = QStringLiteral("档案管理");
    ProgramName = QStringLiteral("单位名称录入编辑");

    Query->setTableName(QStringLiteral("SYS_COMPANY_TABLE"));
    const QStringList columns = {QStringLiteral("COMPANY_ID"),  QStringLiteral("COMPANY_NAME"),
                                 QStringLiteral("COMPANY_ADDRESS"), QStringLiteral("COMPANY_POSTCODE"),
                                 QStringLiteral("COMPANY_PHONE"), QStringLiteral("NOTE"),
                                 QStringLiteral("CREATE_NAME"), QStringLiteral("CREATE_DATE"),
                                 QStringLiteral("EDIT_NAME"),   QStringLiteral("EDIT_DATE")};
    QStringList modify = {QStringLiteral("update SYS_COMPANY_TABLE"), QStringLiteral("set")};
    QStringList params;
    // Builds one "  COL = :COL" line per column, with a comma after every line but the last; for
    // example, the first line is "  COMPANY_ID = :COMPANY_ID," and the last is "  EDIT_DATE =
    // :EDIT_DATE". params gathers ":COMPANY_ID" and the rest in the same order for the insert.
    for (int i = 0; i < columns.size(); ++i) {
        modify << QStringLiteral("  ") + columns[i] + QStringLiteral(" = :") + columns[i]
                      + (i + 1 < columns.size() ? QStringLiteral(",") : QString());
        params << QStringLiteral(":") + columns[i];
    }
    // The row is found by its id and name as they were read.
    modify << QStringLiteral("where") << QStringLiteral("  COMPANY_ID = :OLD_COMPANY_ID and")
           << QStringLiteral("  COMPANY_NAME = :OLD_COMPANY_NAME");
    UpdateSQL1->ModifySQL().setLines(modify);
    // The column list and params come from the same loop, so each value binds to the column in its
    // position.
    UpdateSQL1->InsertSQL().setLines({QStringLiteral("insert into SYS_COMPANY_TABLE"),
                                      QStringLiteral("  (") + columns.join(QStringLiteral(", ")) + QStringLiteral(")"),
                                      QStringLiteral("values"),
                                      QStringLiteral("  (") + params.join(QStringLiteral(", ")) + QStringLiteral(")")});
    // The row to delete is matched the same way the update matches it: by its old id and old name.
    UpdateSQL1->DeleteSQL().setLines({QStringLiteral("delete from SYS_COMPANY_TABLE"), QStringLiteral("where"),
                                      QStringLiteral("  COMPANY_ID = :OLD_COMPANY_ID and"),
                                      QStringLiteral("  COMPANY_NAME = :OLD_COMPANY_NAME")});

    Query->setDBNGride(DBGrid1);
    DBGrid1->setDataSource(DS);
    DBGrid1->SetFieldsData(FieldsData);
    DBGrid1->setOptions(TGridOption::Titles | TGridOption::Indicator | TGridOption::ColumnResize
                        | TGridOption::ColLines | TGridOption::RowLines | TGridOption::RowSelect
                        | TGridOption::AlwaysShowSelection);
    // Opened only after the fields, check rules, SQL and grid are in place.
    Query->OpenQuery();
    BaseSql = QStringLiteral("SELECT * FROM SYS_COMPANY_TABLE WHERE ");
}

void TCompanyForm::FormShow()
{
    TVelDForm::FormShow();
    // The rules are rebuilt on every show, so they take CurrentUserName and SessionDate as they
    // are at that moment.
    InsertRules = makeSharedArray<TInsertData>();
    *InsertRules = {InsertRule("COMPANY_ID", "", "C", 6), InsertRule("CREATE_NAME", "", "A", 0, CurrentUserName),
                    InsertRule("CREATE_DATE", "", "A", 0, SessionDate)};
    Query->SetInsertData(InsertRules);

    EditRules = makeSharedArray<TEditData>();
    *EditRules = {EditRule("EDIT_NAME", CurrentUserName), EditRule("EDIT_DATE", SessionDate)};
    Query->SetEditData(EditRules);
}

void TCompanyForm::button_addClick()
{
    // Adding is allowed while the query is closed or holds no row; one existing row blocks it.
    if (Query->Active() && !Query->IsEmpty()) {
        ShowWarning(QStringLiteral("单位名称只能有一个"));
        return;
    }
    TVelDForm::button_addClick();
}

void TCompanyForm::button_saveClick()
{
    // The name is read back from the query's current row after the base save has run.
    TVelDForm::button_saveClick();
    // The saved name heads the main window and the reports at once.
    CompanyName = Query->FieldByName(QStringLiteral("COMPANY_NAME")).AsString();
    // MainForm may not exist yet; without it, only CompanyName is updated.
    if (MainForm)
        MainForm->setWindowTitle(CompanyName + QStringLiteral("档案管理系统"));
}
