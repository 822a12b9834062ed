#pragma once
// How the data-aware controls bind to a field: a field data link with the
// rules the bound edits share (edit text while focused, display text
// otherwise; typing only while the data set edits; Escape puts the field's
// value back; the text is written into the field on leaving, and a value the
// field refuses keeps the focus in the control and is reported).
//
// A form written in Qt Designer names the binding with string properties:
// `DataSource` (the objectName of a data source of the window) and
// `DataField`, for look-ups also `ListSource`, `KeyField` and `ListField`. The
// control finds its data sources when it is first shown, or when the form
// calls bindDataControls().
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>

#include "framework/VelControlBase.h"
#include "platform/DataSource.h"

// A field data link that can write its control's value on its own.
class VelFieldLink : public FieldDataLink
{
public:
    // Writes the control's pending value into the field (raises when the
    // field refuses it; the value then stays pending).
    void UpdateRecord() { updateData(); }
    // The field while the data set is open, else none.
    Field *activeField() const { return Active() ? field() : nullptr; }
};

// Finds a data source by name among the objects of a widget's window and its ancestors.
DataSource *findDataSource(QWidget *widget, const QString &name);

// What every data-aware control answers: its link and its binding.
class VelDataAware
{
public:
    virtual ~VelDataAware() = default;

    virtual VelFieldLink &dataLink() = 0;
    const VelFieldLink &dataLink() const { return const_cast<VelDataAware *>(this)->dataLink(); }

    DataSource *dataSource() const { return dataLink().dataSource(); }
    void setDataSource(DataSource *source) { dataLink().setDataSource(source); }
    // The form's way: the data source named so in the control's window.
    void setDataSource(const QString &name) { setDataSourceName(name); }
    QString DataField() const { return dataLink().FieldName(); }
    // Drops a limit that was copied from the previous string field's size,
    // then binds the field.
    void setDataField(const QString &name);

    // The data source's name as a form gives it.
    QString dataSourceName() const { return m_sourceName; }
    void setDataSourceName(const QString &name);
    // Finds the named data sources in the control's window; true when bound.
    virtual bool bindDataSource();

protected:
    // The widget the control is.
    virtual QWidget *controlWidget() = 0;
    // Binds from the names once the control is shown.
    void bindOnShow();

    QString m_sourceName;
};

VelDataAware *dataAware(QObject *object);
// Binds every data-aware control under `root` to the data sources its form names.
void bindDataControls(QWidget *root);

// Hands an error raised while a control wrote its value to the application's
// exception handler, as an error of any other event would be.
void reportControlError(QObject *control, std::exception_ptr error);

// True when the field takes the character (whole numbers take digits and
// signs; decimal numbers also the decimal separator and an exponent).
bool fieldAcceptsChar(const Field &field, QChar ch);

// The rules of a bound text control (the data-aware edit, combo box and button edits).
class VelTextBinding
{
public:
    struct Access
    {
        QWidget *widget = nullptr;
        std::function<QString()> text;
        std::function<void(const QString &)> setText;
        std::function<void()> selectAll;
        std::function<void(bool)> setTextReadOnly;
        std::function<Qt::Alignment()> alignment;      // optional
        std::function<void(Qt::Alignment)> setAlignment; // optional
        VelTypedInput *input = nullptr;                 // optional: takes a string field's size
    };

    VelTextBinding(VelFieldLink &link, Access access);
    ~VelTextBinding();
    VelTextBinding(const VelTextBinding &) = delete;
    VelTextBinding &operator=(const VelTextBinding &) = delete;

    // Whether the text may be changed now: the data set edits and the field can be modified.
    bool writable() const;
    bool focused() const { return m_focused; }
    // True while the binding itself puts the field's text into the control.
    bool showing() const { return m_showing; }

    // The control's text changed; a change the binding did not make is pending.
    void textChanged();

    // Keys: the character after the field's rules (0 when cleared).
    QChar fieldKey(QChar ch);
    // Delete and Shift+Insert also ask for edit state.
    void editKey(const QKeyEvent *event);

    void enter();
    // Makes the text read-only unless the control may write now.
    void editingChanged();
    // Writes the text into the field. On failure the text is selected, the
    // focus comes back and the error is reported; returns false.
    bool leave();

private:
    void dataChanged();
    void updateData();
    bool replacesNumberText() const;

    VelFieldLink &m_link;
    Access m_access;
    bool m_focused = false;
    bool m_showing = false;
    // A refusal is reported and the focus about to come back: leaving the
    // control again meanwhile (another control taking the focus) is the same
    // mistake and is not reported twice.
    std::shared_ptr<bool> m_refusalPending = std::make_shared<bool>(false);
};
