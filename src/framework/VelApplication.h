#pragma once
// The program's application object. Every event is delivered through notify(),
// which catches whatever an event handler or slot raises and hands it to the
// exception handler, so that no exception crosses the event loop. It names
// the input controls of every window shown (platform/AccessibleNames), and
// answers for the windows what the core asks of them: the controls of every
// query's window (QueryWindowSide) and the open windows, whose queries a
// restore closes (TDatabase::SetWindowRoots).
#include <QApplication>

class VelApplication : public QApplication
{
public:
    VelApplication(int &argc, char **argv);
    ~VelApplication() override;
    bool notify(QObject *receiver, QEvent *event) override;
};
