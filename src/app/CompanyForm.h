#pragma once
// TCompanyForm (单位资料编辑窗口): the one row of SYS_COMPANY_TABLE, the using
// company whose name heads the main window's caption and the reports. A data
// window on TVelDForm whose buttons follow the user's rights in
// "档案管理" / "单位名称录入编辑". A second company is refused; a saved name
// becomes the running program's CompanyName and the main window's caption
// at once.
#include <memory>

#include "framework/VelDForm.h"

class TVelDBEdit;
class TVelNDBGrid;
namespace Ui {
class CompanyForm;
}

class TCompanyForm : public TVelDForm
{
    Q_OBJECT

public:
    explicit TCompanyForm(QWidget *owner = nullptr);
    ~TCompanyForm() override;

    TVelDBEdit *VelDBEdit1 = nullptr; // COMPANY_NAME
    TVelDBEdit *VelDBEdit2 = nullptr; // COMPANY_ADDRESS
    TVelDBEdit *VelDBEdit3 = nullptr; // COMPANY_POSTCODE
    TVelDBEdit *VelDBEdit4 = nullptr; // COMPANY_PHONE
    TVelDBEdit *VelDBEdit5 = nullptr; // NOTE
    TVelNDBGrid *DBGrid1 = nullptr;

    void button_addClick() override;
    void button_saveClick() override;

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    std::unique_ptr<Ui::CompanyForm> m_ui;
};

extern TCompanyForm *CompanyForm;
