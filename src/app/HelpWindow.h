#pragma once
// The program's help: Chinese pages shipped inside the program, shown in a
// help window of its own. Every window has a page named after it (its
// objectName, e.g. "ArchiveForm"); a window without one gets the start page.
#include <QDialog>

class QTextBrowser;

class THelpForm : public QDialog
{
    Q_OBJECT
public:
    explicit THelpForm(QWidget *parent = nullptr);
    QTextBrowser *Browser = nullptr;
};

namespace Help {

// Makes the pages available and lets F1 in any window of the program open
// the page of that window.
void Install();
// The page of a window's name, or the start page.
QUrl PageOf(const QString &windowName);
// Shows the help window (one for the program) at the page of `windowName`,
// above `over` when given.
THelpForm *Show(const QString &windowName, QWidget *over = nullptr);

} // namespace Help
