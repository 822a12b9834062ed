#pragma once
// Window messages between the function windows and the main window: event
// types registered by name (the same name gives the same type everywhere in the
// process), posted to the application's main window with the function window's
// id, so that the main window handles them after the sender's handler returns.
#include <QEvent>
#include <QString>

class QWidget;

inline constexpr const char *HideFormMessageName = "TVelHideFormMessage";
inline constexpr const char *ShowFormMessageName = "TVelShowFormMessage";
inline constexpr const char *CloseFormMessageName = "TVelCloseFormMessage";

// The event type for a message name; registered on first use.
QEvent::Type RegisterWindowMessage(const QString &name);

class TVelWindowMessage : public QEvent
{
public:
    TVelWindowMessage(QEvent::Type type, quintptr wParam, quintptr lParam)
        : QEvent(type), WParam(wParam), LParam(lParam)
    {
    }
    quintptr WParam;
    quintptr LParam;
};

// The window the messages go to (the main window once it exists).
void SetApplicationMainWindow(QWidget *window);
QWidget *ApplicationMainWindow();

// Posts a message (wParam 0, lParam the window id) to the application's main
// window; false when there is none.
bool PostWindowMessage(QEvent::Type type, quintptr lParam);

// A window's id: unique in the process and never reused, given on first use.
quintptr WindowId(QWidget *window);
// The top-level window with that id, or none.
QWidget *WindowById(quintptr id);
// The top-level window whose object name is `name` or whose class is "T" + name.
QWidget *FindTopLevelWindow(const QString &name);
