#pragma once
// The single-condition find: one field, one relation, one value; OK hands back
// one SQL condition, or "全部数据". TFindSimpleFormDialog is the component a
// window holds; TVelFindSimpleForm is its window.
//
// The calling window: on OK reads GetAllData first (then it takes AllDataText
// as its SQL), otherwise joins its base SQL, GetCondition and its order.
#include <memory>

#include "framework/FindFormBase.h"

namespace Ui { class VelFindSimpleForm; }

class TVelFindSimpleForm : public TVelFindFormBase
{
    Q_OBJECT
public:
    explicit TVelFindSimpleForm(QWidget *parent = nullptr);
    ~TVelFindSimpleForm() override;

    QString Condition;

    void SureButtonClick();
    void AllDataButtonClick();

protected:
    bool ArrowsMove(QWidget *w) const override;

private:
    std::unique_ptr<Ui::VelFindSimpleForm> ui;
};

class TFindSimpleFormDialog : public TFindDialogBase
{
    Q_OBJECT
public:
    explicit TFindSimpleFormDialog(QObject *parent = nullptr);

    TVelFindSimpleForm *Form() const { return static_cast<TVelFindSimpleForm *>(baseForm()); }

    QString GetCondition() const { return Form()->Condition; }
    // The window's font by Language: GB "宋体" 9, BIG5 "新細明體" 11.
    static QFont LanguageFont(TLanguage language);

protected:
    void BeforeShow() override;
};
