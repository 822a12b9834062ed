#pragma once
// The program's application object. Every event is delivered through notify(),
// which catches whatever an event handler or slot raises and hands it to the
// exception handler, so that no exception crosses the event loop. It names
// the input controls of every window shown (platform/AccessibleNames).
#include <QApplication>

class VelApplication : public QApplication
{
public:
    VelApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
