#pragma once
// The bound button edits: a glyph button edit and a captioned edit whose text
// is one field of a data set. The text takes typing only while the data set
// edits (the data sources of the program never start editing by themselves);
// Escape puts the field's value back; leaving writes the text into the field,
// and a value the field refuses is shown and keeps the focus in the control.
#include "framework/VelComboEdit.h"
#include "framework/VelFieldLink.h"
#include "framework/VelLEdit.h"

class TVelDBComboEdit : public TVelCustomComboEdit, public VelDataAware
{
    Q_OBJECT
    Q_PROPERTY(QString DataSource READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)

public:
    explicit TVelDBComboEdit(QWidget *parent = nullptr);
    ~TVelDBComboEdit() override;

    VelFieldLink &dataLink() override { return m_link; }
    // ReadOnly is the data link's flag; the text itself follows the data
    // set's editing state.
    bool GetReadOnly() const override { return m_link.ReadOnly(); }
    void setReadOnly(bool on) override;

    QChar afterKeyPress(QChar key) override { return m_binding.fieldKey(key); }

protected:
    QWidget *controlWidget() override { return this; }
    bool textReadOnly() const override { return !m_binding.writable(); }
    void enterControl() override;
    void exitControl() override;
    bool handleSpecialKey(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    VelFieldLink m_link;
    VelTextBinding m_binding;
};

class TVelLDBComboEdit : public TVelLCustomComboEdit, public VelDataAware
{
    Q_OBJECT
    Q_PROPERTY(QString DataSource READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)

public:
    explicit TVelLDBComboEdit(QWidget *parent = nullptr);
    ~TVelLDBComboEdit() override;

    VelFieldLink &dataLink() override { return m_link; }
    bool GetReadOnly() const override { return m_link.ReadOnly(); }
    void setReadOnly(bool on) override;

    QChar afterKeyPress(QChar key) override { return m_binding.fieldKey(key); }

protected:
    QWidget *controlWidget() override { return this; }
    bool textReadOnly() const override { return !m_binding.writable(); }
    void enterControl() override;
    void exitControl() override;
    bool handleSpecialKey(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    VelFieldLink m_link;
    VelTextBinding m_binding;
};
