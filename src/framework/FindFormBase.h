#pragma once
// What the multi-condition and the single-condition find windows share: the
// field, relation and value boxes, the set-up of the value box when a field
// is chosen, the value box's button (date picker or the window's pop-up),
// the keys, and the component that a data window holds to run its window.
//
// The SQL pieces are built by FindCondition (FindCondition.h); the windows only
// collect the inputs, show the refusals and keep the results.
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/VelRecords.h"
#include "framework/FindCondition.h"

class QComboBox;
class QLabel;
class QPushButton;
class TVelComboBox;
class TVelComboEdit;
class TVelEdit;

// PopupWindow: asked for a value when the user presses the value box's button
// (or Enter in it). In: the value box's text, an empty id, the field name.
// The window's handler opens a picker; on a choice it sets the value and a
// non-empty id (a code "0", or an SQL condition); an empty id means nothing
// was chosen.
using TPopupWindowEvent = std::function<void(QString &Value, QString &Id, QString &FieldName)>;
// SelectSQL: fills the value list of a kind-S field. In: the field name.
using TNoSElectSQLEvent = std::function<void(QString &Value, QComboBox *List)>;

class TVelFindFormBase : public QDialog
{
    Q_OBJECT
public:
    // The controls, by their names in the form.
    TVelComboBox *ComboBox1 = nullptr; // fields
    TVelComboBox *ComboBox2 = nullptr; // relations
    TVelEdit *TextEdit = nullptr;
    TVelComboEdit *DateEdit = nullptr;
    TVelComboBox *ComboBox3 = nullptr; // value list
    TVelEdit *YearEdit = nullptr;
    TVelEdit *MonthEdit = nullptr;
    QLabel *Label3 = nullptr; // "查找值"
    QLabel *Label5 = nullptr; // "查找年份"
    QLabel *Label6 = nullptr; // "查找月份"
    QPushButton *SureButton = nullptr;
    QPushButton *AllDataButton = nullptr;
    QPushButton *CloseButton = nullptr;

    bool AllData = false;
    TSqlType SqlType = urStandard;
    TFieldsDataArray FieldsData = makeSharedArray<TFieldsData>(); // the window's array, shared
    TFindConnectNamearray Connections;
    TFindConnectNamearray DefaultConnections;
    QString CurrentFieldName;
    QString CurrentFindType;
    QString PopupValue;
    QString PopupId;
    bool FieldsChanged = true;

    // Set by the component before each showing.
    TPopupWindowEvent PopupWindow;
    TNoSElectSQLEvent SelectSQL;
    QColor PickerColor;   // the date picker's calendar colour
    std::optional<QFont> PickerFont; // the date picker's font; none: the application's

    // Rebuilds the field and relation lists when the fields changed.
    void RebuildLists();
    // The field list changed its choice: set up the value box, fill a kind-S
    // list through SelectSQL.
    void FieldSelected();
    // Sets up the value box for the chosen field; returns the text handed to
    // SelectSQL (the field name for kind S, else empty).
    QString FieldChange();
    // The value box's button: the date picker, or the window's pop-up.
    void ValueButtonClick();
    // Gives the input boxes their colours and the input-method name.
    void ApplyColors(const QColor &color, const QColor &notOnFocus, const QColor &onFocus);
    void ApplyImeName(const QString &name);
    // Selects an item of the field list (value boxes cleared) and of the
    // relation list; -1 leaves a list as it is.
    void Preselect(int fieldIndex, int connectionIndex);

    // The dialog's inputs as the condition layer takes them.
    FindCondition::Inputs Inputs() const;
    // Applies what kind BF does to the relation list.
    void ApplyRelationChange(FindCondition::RelationChange change);
    // Shows a refusal and focuses the box it names.
    void Refuse(const FindCondition::Outcome &outcome);
    // The value box the chosen field uses.
    QWidget *ValueControl() const;

protected:
    explicit TVelFindFormBase(QWidget *parent = nullptr);
    // Called by the subclass once it has set the control pointers from its form.
    void InitControls();
    // Takes the shared control pointers from a form of either find window, then sets them up.
    template <class Form>
    void InitControls(const Form &ui)
    {
        ComboBox1 = ui.ComboBox1;
        ComboBox2 = ui.ComboBox2;
        TextEdit = ui.TextEdit;
        DateEdit = ui.DateEdit;
        ComboBox3 = ui.ComboBox3;
        YearEdit = ui.YearEdit;
        MonthEdit = ui.MonthEdit;
        Label3 = ui.Label3;
        Label5 = ui.Label5;
        Label6 = ui.Label6;
        SureButton = ui.SureButton;
        AllDataButton = ui.AllDataButton;
        CloseButton = ui.CloseButton;
        InitControls();
    }

    // Moves the focus to the next or previous control of the tab chain.
    void MoveFocus(bool next);
    // Keys of the form: F3 and F12, and the moves between controls. Returns
    // whether the key was used. The subclasses add their own.
    virtual bool FormKeyDown(QWidget *target, QKeyEvent *event);
    // The controls in which Enter moves on, and those where Left and Right move.
    virtual bool EnterMoves(QWidget *w) const;
    virtual bool ArrowsMove(QWidget *w) const;

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    virtual void FormShow();

    // The kind's value box and relation rules (FieldChange).
    void ShowValueBox(FindCondition::ValueBox box);
    void RemoveLike();
    void SelectEqual(bool enabled);

private:
    FindCondition::ValueBox m_box = FindCondition::ValueBox::Text;
};

// The component a data window holds: runs the find window and hands back
// its result. The window is made with the component and freed with it.
class TFindDialogBase : public QObject
{
    Q_OBJECT
public:
    TPopupWindowEvent PopupWindow;
    TNoSElectSQLEvent SelectSQL;
    TSqlType SqlType = urStandard;
    QColor ColorNotOnFocus;
    QColor ColorOnFocus;
    QColor Color;
    TLanguage Language = GB;
    QString Caption;
    QString ImeName;
    int FieldIndex = -1;
    int ConnectionIndex = -1;
    // The window's table or all-records SQL; when set, "全部数据" is offered.
    QString AllDataText;

    virtual void SetFieldsData(const TFieldsDataArray &fields);
    void SetConnections(const TFindConnectNamearray &connections);
    // Shows the window modally; true when it closed with OK.
    bool Execute();
    bool GetAllData() const;

protected:
    explicit TFindDialogBase(QObject *parent);
    ~TFindDialogBase() override;
    void setForm(TVelFindFormBase *form);
    TVelFindFormBase *baseForm() const { return m_form.get(); }
    // Steps before the showing that differ between the two dialogs.
    virtual void BeforeShow() = 0;
    void PrepareForm();

private:
    std::unique_ptr<TVelFindFormBase> m_form;
};
