#pragma once
// The message list window: an operation that goes over many rows (an import)
// adds one line per failed row and shows the window modally when there is at
// least one; the user can save the list as a text file.
#include <QDialog>
#include <QStringList>
#include <memory>

class QPlainTextEdit;
namespace Ui { class ErrorMsgForm; }

class TErrorMsgForm : public QDialog
{
    Q_OBJECT
public:
    explicit TErrorMsgForm(QWidget *parent = nullptr);
    ~TErrorMsgForm() override;

    QPlainTextEdit *Memo1() const;
    void addLine(const QString &line);
    // The separator callers put after a group of lines: 50 "-".
    static QString separatorLine() { return QString(50, QLatin1Char('-')); }
    QStringList lines() const;
    // Shows the window modally when it holds at least one line; returns the
    // dialog's result, or Rejected without showing it when the list is empty.
    int showModalIfAny();

    void Button_SaveClick();
    void Button_CloseClick();

private:
    std::unique_ptr<Ui::ErrorMsgForm> ui;
};
