#pragma once
// Input methods (the Chinese IMEs) as the program sees them: a list of
// installed methods, each a name with the keyboard layout it runs on, the
// layout active on the window thread, and a way to activate one. On Linux the
// desktop's input-method framework chooses the method itself, so the list is
// empty and names are only stored; a control that must take no input method
// turns Qt's input-method support off for itself instead (see disableFor).
// The backend can be replaced so that tests can install methods.
#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace InputMethods {

using Layout = quintptr;

struct Method
{
    QString name;
    Layout layout = 0;
};

struct Backend
{
    std::function<QList<Method>()> installed;
    std::function<Layout()> activeLayout;
    std::function<void(Layout)> activate;
};

// The installed input methods, in the platform's order (none on Linux).
QList<Method> installed();
// The keyboard layout active on the window thread (0 when unknown).
Layout activeLayout();
// Makes `layout` the active one.
void activate(Layout layout);

// Lets the widget receive text from an input method, or keeps every input
// method away from it (numeric and date fields).
void enableFor(QWidget *widget);
void disableFor(QWidget *widget);

// Replaces the backend; an empty Backend restores the platform's own.
void setBackend(Backend backend);

} // namespace InputMethods
