#pragma once
// The message list window: an operation that goes over many rows (an import)
// adds one line per failed row and shows the window modally when there is at
// least one; the user can save the list as a text file.
//
// The lines are kept as a list and shown by a list view over it, painted
// line by line as they scroll into sight: an import that refused a hundred
// thousand rows shows its list as fast as one that refused three (a text
// editor would lay out every line before showing any).
#include <QDialog>
#include <QStringList>
#include <memory>

class QListView;
class QShowEvent;
class QStringListModel;
namespace Ui { class ErrorMsgForm; }

class TErrorMsgForm : public QDialog
{
    Q_OBJECT
public:
    explicit TErrorMsgForm(QWidget *parent = nullptr);
    ~TErrorMsgForm() override;

    // The list of lines (read-only), showing every line added so far.
    QListView *Memo1() const;
    void addLine(const QString &line);
    void addLines(const QStringList &lines);
    // The separator callers put after a group of lines: 50 "-".
    static QString separatorLine() { return QString(50, QLatin1Char('-')); }
    QStringList lines() const { return m_lines; }
    // Shows the window modally when it holds at least one line; returns the
    // dialog's result, or Rejected without showing it when the list is empty.
    int showModalIfAny();

    void Button_SaveClick();
    void Button_CloseClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Hands the lines added since the last call to the list view, at once.
    void showLines() const;

    std::unique_ptr<Ui::ErrorMsgForm> ui;
    QStringList m_lines;
    QStringListModel *m_model = nullptr;
    mutable qsizetype m_listed = 0; // lines the list view has been given
};
