#pragma once
// TVelDataSource: the data source of every data window. Besides linking its
// data set to the bound controls it follows every change of the data set's
// state (once HookStateChange has been called and while ActiveColor is on):
//  - the window's buttons switch between browsing (add, edit, delete, find,
//    print, move) and editing (save, cancel);
//  - the user's rights hold the add, edit, delete, print and verify buttons
//    off (rights only ever disable);
//  - the edit controls of the owner window become read-only and take the
//    browse colour while browsing, and writable in the edit colour while a
//    record is edited, with per-control exceptions coded in their `Tag`.
// The window's own state-change handler always runs afterwards.
//
// Behaviour codes (`Tag`) in the default walk: 30 and 5 enabled only while
// browsing; 100 left alone; 3 and 4 a bound edit read-only and out of the tab
// order; 2 always read-only (look-ups never, list and combo boxes always
// enabled); 6 and 7 button edits whose button works only while browsing (7
// also read-only text); 200 look-ups never read-only. With IS_MASTER_CHANGE
// only controls with Tag below 500 are handled (30 and 100 mean nothing and 5
// only spares the button edits); with IS_DETAIL_CHANGE only those with Tag
// 500 or more, with the codes 502, 503, 504, 506 and 507. Grids (Tag not 1)
// are enabled exactly while browsing in every walk.
#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <functional>

#include "core/VelQueryLinks.h"
#include "platform/DataSource.h"

class TVelDataSource : public DataSource, public VelQueryDataSource
{
    Q_OBJECT
    Q_PROPERTY(QColor BrowseColor READ BrowseColor WRITE setBrowseColor)
    Q_PROPERTY(QColor ColorOnFocus READ ColorOnFocus WRITE setColorOnFocus)
    Q_PROPERTY(QColor EditColor READ EditColor WRITE setEditColor)
    Q_PROPERTY(bool ActiveColor READ ActiveColor WRITE setActiveColor)
    Q_PROPERTY(bool RightAdd MEMBER RightAdd)
    Q_PROPERTY(bool RightEdit MEMBER RightEdit)
    Q_PROPERTY(bool RightPrint MEMBER RightPrint)
    Q_PROPERTY(bool RightCheck MEMBER RightCheck)
    Q_PROPERTY(bool RightDelete MEMBER RightDelete)
    Q_PROPERTY(bool IS_MASTER_CHANGE MEMBER IS_MASTER_CHANGE)
    Q_PROPERTY(bool IS_DETAIL_CHANGE MEMBER IS_DETAIL_CHANGE)

public:
    // `owner` is the window whose controls the data source walks; it is also
    // the QObject parent. Automatic edit is off: typing into a bound control
    // never starts editing by itself.
    explicit TVelDataSource(QObject *owner = nullptr);
    TVelDataSource(DataSet *dataSet, QObject *owner);
    ~TVelDataSource() override;

    QObject *Owner() const { return m_owner; }
    void setOwner(QObject *owner) { m_owner = owner; }

    // ---- colours ------------------------------------------------------------------
    // Colour of the edit controls while browsing (default $E2FCF8).
    QColor BrowseColor() const { return m_browseColor; }
    void setBrowseColor(const QColor &color) { m_browseColor = color; }
    // Focus colour of the edit controls while editing (default black).
    QColor ColorOnFocus() const { return m_colorOnFocus; }
    void setColorOnFocus(const QColor &color) { m_colorOnFocus = color; }
    // Colour of the edit controls while editing (default white).
    QColor EditColor() const { return m_editColor; }
    void setEditColor(const QColor &color) { m_editColor = color; }
    // The state handling is on. The form bases switch it on; the query switches
    // it off for the operations the program does by itself.
    bool ActiveColor() const { return m_activeColor; }
    void setActiveColor(bool on) override { m_activeColor = on; }

    // ---- the window's buttons (absent when null) ----------------------------------
    // Tool-bar buttons.
    QPointer<QAbstractButton> ButtonNew, ButtonAdd, ButtonEdit, ButtonPrint, ButtonCheck, ButtonDelete,
        ButtonCancel, ButtonSave, ButtonFind, ButtonPrior, ButtonNext, ButtonFirst, ButtonLast, ButtonOther;
    // The same roles for windows with ordinary buttons.
    QPointer<QAbstractButton> Button_Add, Button_New, Button_Edit, Button_Delete, Button_Find, Button_Print,
        Button_Check, Button_Save, Button_Cancel, Button_Close, Button_Prior, Button_Next, Button_First,
        Button_Last;
    // Further buttons usable only while browsing.
    QPointer<QAbstractButton> SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5;

    // ---- the user's rights ----------------------------------------------------------
    bool RightAdd = true;
    bool RightEdit = true;
    bool RightPrint = true;
    bool RightCheck = true;
    bool RightDelete = true;

    // ---- which controls the walk covers -----------------------------------------------
    // Only the master part (Tag at most 499); wins over IS_DETAIL_CHANGE.
    bool IS_MASTER_CHANGE = false;
    // Only the detail part (Tag 500 or more).
    bool IS_DETAIL_CHANGE = false;

    // ---- operations ---------------------------------------------------------------------
    // Once: keeps the window's own OnStateChange handler, puts StateChanged in
    // its place and runs it at once. Later calls do nothing.
    void HookStateChange();
    bool Hooked() const { return m_hooked; }
    // The state handling (while ActiveColor is on), then the window's handler.
    void StateChanged();
    // Disables every present button whose right is missing; never enables one.
    void ApplyRights();
    // Read-only state, tab stop, enabled state and colours of the owner's controls.
    void ApplyControlStates();

    // The window's own state-change handler: the one StateChanged runs after
    // its own handling once hooked, else OnStateChange itself.
    void setWindowStateChange(std::function<void(DataSource &)> handler);

private:
    void switchButtons(bool browsing);
    void applyToControl(QObject *component, bool browsing);

    QPointer<QObject> m_owner;
    QColor m_browseColor;
    QColor m_colorOnFocus;
    QColor m_editColor;
    bool m_activeColor = false;
    bool m_hooked = false;
    std::function<void(DataSource &)> m_windowStateChange;
};
