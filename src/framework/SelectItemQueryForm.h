#pragma once
// TSelectItemQueryForm: the choice window with "确定" and "关闭" (cancel).
#include "framework/SelectItemForm.h"

namespace Ui { class SelectItemQueryForm; }

class TSelectItemQueryForm : public SelectItemDialog
{
    Q_OBJECT
public:
    explicit TSelectItemQueryForm(QWidget *parent = nullptr);
    ~TSelectItemQueryForm() override;

    QPushButton *Button_Close = nullptr;

protected:
    void placeButtons() override;

private:
    std::unique_ptr<Ui::SelectItemQueryForm> ui;
};
