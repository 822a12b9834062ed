#pragma once
// TREPmessform ("提示"): the wait box the report run time shows while it
// writes the pages of a preview: "正在处理：" and "第 Label1 页". No border
// icons; it holds no code of its own (the run time may put the page number
// into Label1).
#include <QDialog>
#include <memory>

class QLabel;

namespace Ui { class REPmessform; }

class TREPmessform : public QDialog
{
    Q_OBJECT
public:
    explicit TREPmessform(QWidget *parent = nullptr);
    ~TREPmessform() override;

    QLabel *Label1 = nullptr;

private:
    std::unique_ptr<Ui::REPmessform> ui;
};
