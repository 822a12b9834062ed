#pragma once
// The field editors of a record window on a real panel: makes the fixed set
// of editors and captions of a layout variant inside a given container
// (reusing any a form already holds under the same object names), and puts a
// FieldLayout onto them: geometry, captions, visibility, data bindings and
// the Tab sequence.
//
// Use, in a record editor (master: Panel1 807 x 144; detail: 807 x 138):
//
//     // in FormCreate, before the inherited one, so the controller's look
//     // reaches the controls:
//     Fields = std::make_unique<FieldLayoutPanel>(Panel1,
//                  FieldLayout::Variant::recordEditor(FieldRecordKind::Master), DS);
//     connect(Fields->buttonEditor("DATE_FIELD1"), &TVelCustomComboEdit::ButtonClick, ...);
//     // in FormShow, after the inherited one pointed DS at the record:
//     Fields->LayoutFields(*FieldQuery);
//
// Editors are TVelDBEdit (number, plain text, numbers, note) and
// TVelDBComboEdit (pick lists and dates; the record viewer makes every editor
// a TVelDBEdit). Every editor carries its record column as DataField from the
// start; the layout attaches the data source to those it binds. Editors out
// of view carry Tag 100, so the data source leaves them alone. Captions are
// QLabels "Label1".."Label21", right-aligned, as wide as their text and
// ending where the form's 36-pixel label ends. The designers' preview puts
// its captions on the slot buttons a window hands in (SpeedButton1..21,
// found by name); it binds nothing and leaves focus policies alone.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

#include "framework/FieldLayout.h"

class DataSet;
class DataSource;
class TVelDBComboEdit;
class TVelDBEdit;

class FieldLayoutPanel
{
public:
    FieldLayoutPanel(QWidget *container, const FieldLayout::Variant &variant, DataSource *source = nullptr);

    QWidget *container() const { return m_container; }
    DataSource *dataSource() const { return m_source; }
    // The model; after changing it through its methods, call apply().
    FieldLayout &layout() { return m_layout; }
    const FieldLayout &layout() const { return m_layout; }

    // ---- the controls ---------------------------------------------------------------
    QWidget *editor(const QString &name) const;
    QWidget *editorAt(int index) const;
    // The column's plain editor (TEXT_FIELD3, ARCHIVE_NAME, NUMBER_FIELD1,
    // TEXT_NOTE, ARCHIVE_ID: the record number), without the detail prefix.
    TVelDBEdit *plainEditor(const QString &column) const;
    // The column's pick-list or date editor; null in the record viewer.
    TVelDBComboEdit *buttonEditor(const QString &column) const;
    // The caption control of slot 1..21.
    QWidget *caption(int slot) const;
    // The text editor remembered for slot 2..20, null when none.
    QWidget *slotEditor(int slot) const;
    // The editors in the order Tab visits them.
    QList<QWidget *> tabSequence() const;

    // ---- laying out --------------------------------------------------------------------
    // Reads the rows of the open definitions data set as they are stored
    // (FieldLayout::storedDefinitions; the data set is left after its last
    // record), lays them out and applies the result. Without a usable row,
    // the fallback.
    void LayoutFields(DataSet &fieldQuery);
    void LayoutFields(const QList<FieldLayout::Definition> &rows);
    // One placement, applied at once (the designers' preview after a slot dialog).
    QWidget *PlaceField(const QString &fieldName, const QString &findType, double slot, const QString &displayName);
    // Puts the model onto the controls.
    void apply();

private:
    QWidget *makeEditor(const FieldLayout::Editor &e);
    void applyCaption(int slot);

    QPointer<QWidget> m_container;
    QPointer<DataSource> m_source;
    FieldLayout m_layout;
    std::vector<QPointer<QWidget>> m_editors;
    std::vector<QPointer<QWidget>> m_captions;
};
