#pragma once
// The bound button edits: a glyph button edit and a captioned edit whose text
// is one field of a data set. The text takes typing only while the data set
// edits (the data sources of the program never start editing by themselves);
// Escape puts the field's value back; leaving writes the text into the field,
// and a value the field refuses is shown and keeps the focus in the control.
#include "framework/VelComboEdit.h"
#include "framework/VelFieldLink.h"
#include "framework/VelLEdit.h"

// The text access of a bound line edit.
VelTextBinding::Access lineEditAccess(QLineEdit *edit, VelTypedInput *input, std::function<void(bool)> readOnly);

// A button edit bound to one field; both bound button edits are this over
// their unbound family.
template <class Edit>
class VelBoundButtonEdit : public Edit, public VelDataAware
{
public:
    explicit VelBoundButtonEdit(QWidget *parent)
        : Edit(parent)
        , m_binding(m_link, lineEditAccess(this, this, [this](bool) { this->applyTextReadOnly(); }))
    {
        QObject::connect(this, &QLineEdit::textChanged, this, [this] { m_binding.textChanged(); });
    }

    VelFieldLink &dataLink() override { return m_link; }
    // ReadOnly is the data link's flag; the text itself follows the data
    // set's editing state.
    bool GetReadOnly() const override { return m_link.ReadOnly(); }
    void setReadOnly(bool on) override
    {
        m_link.setReadOnly(on);
        this->applyTextReadOnly();
    }

    QChar afterKeyPress(QChar key) override { return m_binding.fieldKey(key); }

protected:
    QWidget *controlWidget() override { return this; }
    bool textReadOnly() const override { return !m_binding.writable(); }
    void enterControl() override
    {
        Edit::enterControl();
        m_binding.enter();
    }
    void exitControl() override
    {
        if (!m_binding.leave()) {
            this->m_entered = true; // the focus comes back to correct the value
            return;
        }
        this->exitColor();
    }
    bool handleSpecialKey(QKeyEvent *event) override
    {
        if (Edit::handleSpecialKey(event))
            return true;
        m_binding.editKey(event);
        return false;
    }
    void showEvent(QShowEvent *event) override
    {
        Edit::showEvent(event);
        bindOnShow();
    }

private:
    VelFieldLink m_link;
    VelTextBinding m_binding;
};

class TVelDBComboEdit : public VelBoundButtonEdit<TVelCustomComboEdit>
{
    Q_OBJECT
    Q_PROPERTY(QString DataSource READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)

public:
    explicit TVelDBComboEdit(QWidget *parent = nullptr);
    ~TVelDBComboEdit() override;
};

class TVelLDBComboEdit : public VelBoundButtonEdit<TVelLCustomComboEdit>
{
    Q_OBJECT
    Q_PROPERTY(QString DataSource READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)

public:
    explicit TVelLDBComboEdit(QWidget *parent = nullptr);
    ~TVelLDBComboEdit() override;
};
