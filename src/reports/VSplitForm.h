#pragma once
// TVSplitForm ("横向拆分单元格"): the number of side-by-side parts (2 to 50,
// at first 2) into which the selected cell is split (VSplitCell, which may
// make fewer).
#include <QDialog>
#include <memory>

class QPushButton;
class QSpinBox;

namespace Ui { class VSplitForm; }

class TVSplitForm : public QDialog
{
    Q_OBJECT
public:
    explicit TVSplitForm(QWidget *parent = nullptr);
    ~TVSplitForm() override;

    QSpinBox *VSplitCount = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

private:
    std::unique_ptr<Ui::VSplitForm> ui;
};
