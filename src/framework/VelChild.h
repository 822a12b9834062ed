#pragma once
// The controller every function window and pop-up window carries once (object
// name "VelChild"): the user's rights in a program, the system's colours and
// fonts on the window's controls, Enter and the arrow keys moving between
// controls, the close refused while a data set edits, data sets closed and
// grid layouts saved when the window goes, its own show handler run once, the
// placement of a function window, and the hide, show and close messages to
// the main window's window manager.
//
// The form bases create it with the window as its parent, set its colours and
// database, put the window's own handlers into OnKeyDown, OnKeyPress,
// OnCloseQuery, OnDestroy and OnShow (before or after Attach) and call Attach.
#include <QColor>
#include <QFlags>
#include <QFont>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>

#include "core/VelRecords.h"
#include "framework/ProgramRights.h"

class QKeyEvent;
class QWidget;

class TVelChild : public QObject
{
    Q_OBJECT
public:
    enum TMoveOption { moEnter = 0x1, moUpDn = 0x2 };
    Q_DECLARE_FLAGS(TMoveOptions, TMoveOption)

    // The right columns of SYS_RIGHT_TABLE in index order 0..6.
    static const QStringList &RightColumns();

    // Owner = the window. Raises std::logic_error("TVelChild控件只能有一个")
    // when the window already holds a controller.
    explicit TVelChild(QWidget *owner);
    ~TVelChild() override;

    QWidget *Owner() const { return m_owner; }

    // ---- settings -------------------------------------------------------------
    bool EnterMove = true;                     // key moves are active
    TMoveOptions Options = {moEnter, moUpDn};  // Enter forward; Down / Up forward / back
    bool EditNoBeep = true;                    // keys are passed on unchanged either way
    bool MainMenuChange = false;               // minimising shows the main window's tool bars
    bool NotTopShow = false;                   // ShowForm leaves the window's stay-on-top alone
    QString DataBaseName;                      // database of the look-ups and the window's queries
    QColor Color = Qt::black;
    QColor LabelColor = Qt::black;
    QColor EditColor = Qt::black;
    QColor ColorOnFocus = Qt::black;
    QString Language;                          // "GB": the simplified-Chinese fonts
    TSqlType SqlType = urStandard;
    // The top a minimised window comes back at when restored (0: where it was).
    int RestoreTop = 0;
    // The window's minimise, maximise and restore go through the controller
    // (reported to the main window, RestoreTop applied). The pop-up lists,
    // which the main window does not list, switch it off.
    bool WindowHook = true;

    // ---- the window's own handlers, run after the controller's handling -------
    // Every key pressed in the window, after an Enter or arrow move; setting
    // Key to 0 keeps the key from the focused control.
    std::function<void(int &Key, Qt::KeyboardModifiers Shift)> OnKeyDown;
    // The character a key types in the window; 0 keeps it from the control.
    std::function<void(QChar &Key)> OnKeyPress;
    // Asked after the controller's own check; false keeps the window open.
    std::function<void(bool &CanClose)> OnCloseQuery;
    // Runs when the window is destroyed, after its data sets were closed.
    std::function<void()> OnDestroy;
    // Runs on the window's first show only.
    std::function<void()> OnShow;

    // ---- rights ---------------------------------------------------------------
    // The user's rights in the program `programName` of the group `groupName`;
    // all false for an unknown group, program or user. Database errors propagate.
    TProgramRights GetRights(const QString &groupName, const QString &programName, const QString &userId) const;
    // The text of right `index` (0..6) of the user's row: "否" without a row or
    // for an empty value. The ids must be numbers (std::invalid_argument).
    QString GetRight(const QString &userId, const QString &groupId, const QString &programId, int index) const;
    // Stores one right: updates the user's row, or inserts a row holding only
    // the three keys and that right.
    void SetRight(const QString &userId, const QString &groupId, const QString &programId, int index,
                  const QString &value) const;

    // ---- look -----------------------------------------------------------------
    // Gives the window's components the colours, fonts, dialect and database.
    void ApplyLook(QWidget *window) const;
    // The Chinese font of the look in the given size (keeping the rest of `base`).
    QFont ChineseFont(const QFont &base, int pointSize) const;
    // The Chinese font with the size left as it is.
    QFont ChineseFontName(const QFont &base) const;
    // Point size of labels: 9, or 10 for the traditional-Chinese fonts.
    int LabelFontSize() const;

    // What a look rule tells ApplyLook: go on with the later rules for this
    // component, or stop.
    enum class LookResult { Continue, Stop };
    using LookRule = std::function<LookResult(const TVelChild &child, QObject *component)>;
    // Adds a rule for the components that inherit `className`. Rules run in
    // the order of `row`, then of registration. A component a rule matched is
    // not searched for components of its own.
    static void RegisterLookRule(int row, const char *className, LookRule rule);
    // Adds what happens to components of `className` when the window is
    // destroyed (after its data sets were closed), e.g. saving a grid's layout.
    static void RegisterDestroyAction(const char *className, std::function<void(QObject *)> action);
    // Adds a grid class: Down and Up inside its controls stay there (the
    // program's grids TVelNDBGrid and TVelDBGrid are known already).
    static void RegisterGridClass(const char *className);

    // ---- life of the window -----------------------------------------------------
    // Takes over the window's keys, close, show, state changes and destruction,
    // gives it its id and applies the look.
    void Attach();
    bool Attached() const { return m_attached; }
    // The id the main window knows the window by (0 before Attach and after the
    // close was reported).
    quintptr Id() const { return m_id; }

    // Places and shows a function window and reports it shown to the main
    // window. Returns the window's id, or 0 when showing failed (the window is
    // then reported closed and the error handed to the exception handler).
    quintptr ShowForm(int mode);
    int LastShowMode() const { return m_showMode; }
    QPoint LastShowPosition() const { return m_showPosition; }
    // The placement ShowForm computes for a window of the given outer size
    // under a main window of the given outer height and client width.
    static QPoint ShowPosition(int mainHeight, int mainClientWidth, int height, int width);

    // The destroy handling: data sets closed, grid layouts saved, OnDestroy.
    // Runs once; done by the window's deferred deletion, and by a form base's
    // destructor for a window deleted directly.
    void WindowDestroying();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class KeyPreview;
    bool keyDown(QKeyEvent *event);
    bool closeQuery();
    void windowStateChanged(Qt::WindowStates oldState);
    void firstShow();
    void releaseWindow(QWidget *window, bool callOwnHandler);
    void postMessage(int which);

    QPointer<QWidget> m_owner;
    KeyPreview *m_keyPreview = nullptr;
    bool m_attached = false;
    quintptr m_id = 0;
    bool m_shownOnce = false;
    bool m_destroyed = false;
    int m_showMode = 0;
    QPoint m_showPosition;
    // While ShowForm shows the window: the error of the window's own show handler.
    bool m_inShowForm = false;
    std::exception_ptr m_showError;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TVelChild::TMoveOptions)
