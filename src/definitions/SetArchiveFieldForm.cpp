/*
 * Builds the field designer dialog: slot buttons placed where the designer preview puts its
 * captions, a read-only FieldLayoutPanel preview of the editors, and a bottom panel with a note
 * and a close button. When the program shows it, it reads the caller's FieldQuery into the
 * preview, or uses fixed captions when the query is absent or holds no rows. Clicking a slot
 * builds a proposal from the stored definition or a fixed default and hands it to the slot dialog.
 * On acceptance it retitles the button and, for grid slots, places that slot's editor. nameEditors
 * runs after each change, and RunFieldDesigner returns Changed, which is set after every slot
 * dialog.
 */
#include "definitions/SetArchiveFieldForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>

#include "core/ExceptionHandler.h"
#include "core/VelFun.h"
#include "definitions/DesignerDialogs.h"
#include "definitions/SelectArchiveFieldForm.h"
#include "definitions/SetTitleNameForm.h"
#include "framework/DialogSupport.h"
#include "framework/FieldLayoutPanel.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "platform/DataEngine.h"
#include "platform/DataSet.h"
#include "platform/OwnedDialog.h"
#include "platform/ScopeGuards.h"
#include "platform/UserPrompts.h"

namespace {

// Looks the main database up by name on each call; slot clicks read definitions through it, not
// through FieldQuery.
Database &db() { return DatabaseByName(QLatin1String(MainDatabaseName)); }

// What a slot proposes to its dialog when the table holds no row for it:
// the number, name and note slots their column, the others nothing.
FieldDefinitions::FieldDefinition proposalWithoutRow(FieldRecordKind kind, int slot)
{
    FieldDefinitions::FieldDefinition d;
    const QString prefix = FieldDefinitions::columnPrefix(kind);
    // Slots 1, 2 and NoteSlot map to fixed columns under the kind's prefix; for example, slot 2
    // gives prefix + ARCHIVE_NAME. Any other slot returns a default definition with an empty
    // fieldName, which SpeedButtonClick takes as the cue to look its row up by slot.
    if (slot == 1)
        d.fieldName = prefix + QStringLiteral("ARCHIVE_ID"), d.displayName = QStringLiteral("档案编号");
    else if (slot == 2)
        d.fieldName = prefix + QStringLiteral("ARCHIVE_NAME"), d.displayName = QStringLiteral("档案名称");
    else if (slot == FieldDefinitions::NoteSlot)
        d.fieldName = prefix + QStringLiteral("TEXT_NOTE"), d.displayName = QStringLiteral("档案备注");
    else
        return d;
    // Only the three fixed slots reach here, and all three are proposed as String columns with
    // find type T.
    d.fieldType = QStringLiteral("String");
    d.findType = QStringLiteral("T");
    return d;
}

} // namespace

TSetArchiveFieldForm::TSetArchiveFieldForm(QWidget *owner, FieldRecordKind kind)
    : QDialog(owner)
    , m_kind(kind)
{
    // The kind picks the dialog's object name, so the master and detail designers get different
    // names but share the title and the 809x210 size.
    setUpDesignerDialog(this,
                        kind == FieldRecordKind::Master ? QStringLiteral("SetArchiveFieldForm")
                                                        : QStringLiteral("SetArchiveDetailFieldForm"),
                        QStringLiteral("字段设置窗口"), 809, 210);

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    // Panel3 takes the top 140 pixels; the bottom panel starts at 140 and takes the remaining 70
    // of the 210-pixel height.
    Panel3->setGeometry(0, 0, 809, 140);

    // The slot buttons stand where the record editor has its captions.
    const FieldLayout places(FieldLayout::Variant::designerPreview(kind));
    // Buttons are appended in slot order from 1 to NoteSlot, so SpeedButton(slot) finds a slot's
    // button at index slot-1; for a slot outside that range, QList::value returns null.
    for (int slot = 1; slot <= FieldDefinitions::NoteSlot; ++slot) {
        auto *button = new QToolButton(Panel3);
        button->setObjectName(QStringLiteral("SpeedButton%1").arg(slot));
        button->setGeometry(places.caption(slot).anchor);
        button->setText(FieldLayout::UndefinedCaption);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);
        // The slot is captured by value, so each button reports its own slot.
        connectHandled(button, &QToolButton::clicked, this, [this, slot] { SpeedButtonClick(slot); });
        SpeedButtons << button;
    }

    // The preview uses the same designer variant as the button placement above, so the buttons and
    // the editors follow one layout.
    m_preview = std::make_unique<FieldLayoutPanel>(Panel3, FieldLayout::Variant::designerPreview(kind));
    // The preview shows where editors go; nothing is typed into it.
    for (const FieldLayout::Editor &e : m_preview->layout().editors()) {
        QWidget *w = m_preview->editor(e.name);
        if (auto *combo = qobject_cast<TVelDBComboEdit *>(w)) {
            // Disabled with its button, which stays in sight, greyed, so that
            // a pick list or date reads as such.
            combo->setReadOnly(true);
            combo->setEnabled(false);
        } else if (auto *edit = qobject_cast<TVelDBEdit *>(w)) {
            // Plain edits stay enabled but read-only.
            edit->setReadOnly(true);
        }
    }

    m_bottom = new QWidget(this);
    m_bottom->setObjectName(QStringLiteral("Panel2"));
    m_bottom->setGeometry(0, 140, 809, 70);
    Label10 = new QLabel(QStringLiteral("备注字段、字符字段11 和字符字段12 可以输入160英文字符,其他字符字段可以输入50个英文字符"),
                         m_bottom);
    Label10->setObjectName(QStringLiteral("Label10"));
    Label10->setStyleSheet(QStringLiteral("color: red;"));
    Label10->move(147, 8);
    Label10->adjustSize();
    Button_Close = new QPushButton(QStringLiteral("关闭"), m_bottom);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    Button_Close->setGeometry(367, 31, 75, 25);
    Button_Close->setAutoDefault(false);
    // Closing always rejects; what the designer did is reported through Changed, not through the
    // dialog result.
    connectHandled(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
    // Names the buttons before the first show, while each still carries UndefinedCaption.
    nameEditors();
}

TSetArchiveFieldForm::~TSetArchiveFieldForm() = default;

void TSetArchiveFieldForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show requested by the program reloads; a spontaneous show from the window system
    // keeps the preview as it is.
    if (!event->spontaneous()) {
        DialogSupport::centreOnScreen(this);
        ShowFieldDefinitions();
    }
}

void TSetArchiveFieldForm::ShowFieldDefinitions()
{
    // Without a FieldQuery the list is empty and RowsExist is false, so a designer opened without
    // a query shows the fixed captions.
    const QList<FieldLayout::Definition> rows =
        FieldQuery ? FieldLayout::storedDefinitions(*FieldQuery, m_kind) : QList<FieldLayout::Definition>();
    // RowsExist follows the query's row count, not the number of definitions that
    // storedDefinitions returned.
    RowsExist = FieldQuery && FieldQuery->RecordCount() > 0;
    if (!RowsExist) {
        // Nothing stored yet: fixed captions, the same in both designers;
        // nothing is placed.
        static const struct
        {
            int slot;
            const char *caption;
        } fixedCaptions[] = {{1, "档案编号"}, {2, "档案名称"}, {5, "档案日期"},
                             {6, "存放位置"}, {7, "保密等级"}, {FieldDefinitions::NoteSlot, "备注"}};
        for (const auto &c : fixedCaptions)
            m_preview->layout().setCaptionText(c.slot, QString::fromUtf8(c.caption));
        m_preview->apply();
    } else {
        m_preview->LayoutFields(rows);
    }
    // Runs after both branches, since either one can change which editor occupies a slot.
    nameEditors();
}

QWidget *TSetArchiveFieldForm::PlaceField(const QString &fieldName, const QString &findType,
                                          const QString &displayName, double slot)
{
    // The panel takes the slot before the display name, unlike this method's parameters; the
    // renaming that follows gives the new editor its slot's caption at once.
    QWidget *w = m_preview->PlaceField(fieldName, findType, slot, displayName);
    nameEditors();
    return w;
}

// Each preview editor in view carries its slot's caption as its name.
void TSetArchiveFieldForm::nameEditors()
{
    const FieldLayout &layout = m_preview->layout();
    for (int slot = 1; slot <= FieldDefinitions::NoteSlot; ++slot) {
        SpeedButton(slot)->setAccessibleName(SpeedButton(slot)->text());
        // A slot with no occupant yields no editor, so only its button is named.
        if (QWidget *w = m_preview->editorAt(layout.occupant(slot)))
            w->setAccessibleName(SpeedButton(slot)->text());
    }
}

TSelectArchiveFieldForm *TSetArchiveFieldForm::makeSlotDialog()
{
    // Detail designers get the detail slot dialog; any other kind gets the base dialog with the
    // kind passed on.
    if (m_kind == FieldRecordKind::Detail)
        return new TSelectArchiveDetailFieldForm(this);
    return new TSelectArchiveFieldForm(this, m_kind);
}

void TSetArchiveFieldForm::SpeedButtonClick(int slot)
{
    UserPrompts::OwnedDialog dialog(makeSlotDialog());

    std::optional<FieldDefinitions::FieldDefinition> row;
    const FieldDefinitions::FieldDefinition fixed = proposalWithoutRow(m_kind, slot);
    // Fixed slots find their stored row by column name and the other slots by position: slot 2 of
    // a master looks up prefix + ARCHIVE_NAME, while slot 5 looks up the row stored at order 5.
    if (!fixed.fieldName.isEmpty())
        row = FieldDefinitions::definitionOfField(db(), m_kind, fixed.fieldName);
    else
        row = FieldDefinitions::definitionAtSlot(db(), m_kind, slot);
    // With no stored row the fixed proposal stands, and for slots other than 1, 2 and NoteSlot
    // that proposal is an empty definition.
    const FieldDefinitions::FieldDefinition proposal = row.value_or(fixed);

    dialog->FieldName = proposal.fieldName;
    dialog->DisplayName = proposal.displayName;
    dialog->FieldType = proposal.fieldType;
    dialog->FindType = proposal.findType;
    // FieldOrder is always the clicked slot, even when the row was found by its column name.
    dialog->FieldOrder = QString::number(slot);
    dialog->FieldIteration = proposal.iteration;
    dialog->CheckBox1->setChecked(proposal.offeredForSort());

    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        SpeedButton(slot)->setText(dialog->DisplayName);
        // Only slots 2 through GridSlots get a preview editor; slot 1 and the slots beyond
        // GridSlots change only their button caption.
        if (slot >= 2 && slot <= FieldDefinitions::GridSlots)
            PlaceField(dialog->FieldName, dialog->FindType, dialog->DisplayName, slot);
        nameEditors();
    }
    // Set on both accept and cancel, so the caller reads the definitions again after any slot
    // dialog.
    Changed = true;
}

TSetArchiveDetailFieldForm::TSetArchiveDetailFieldForm(QWidget *owner)
    : TSetArchiveFieldForm(owner, FieldRecordKind::Detail)
{
    BitBtn1 = new QPushButton(QStringLiteral("修改标题"), bottomPanel());
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(329, 29, 75, 25);
    BitBtn1->setAutoDefault(false);
    // The close button moves right to make room for BitBtn1 beside it.
    Button_Close->setGeometry(404, 29, 75, 25);
    // Tab reads 修改标题 before 关闭, as they stand.
    QWidget::setTabOrder(BitBtn1, Button_Close);
    connectHandled(BitBtn1, &QPushButton::clicked, this, &TSetArchiveDetailFieldForm::BitBtn1Click);
}

void TSetArchiveDetailFieldForm::BitBtn1Click()
{
    {
        // BitBtn1 stays disabled while the title dialog runs; the inner block ends the guard and
        // the dialog before reject.
        const ButtonOffWhile off(BitBtn1);
        UserPrompts::OwnedDialog title(new TSetTitleNameForm(this));
        title.exec();
    }
    // The designer closes after the title dialog whether or not a title was saved.
    reject();
}

bool RunFieldDesigner(QWidget *owner, DataSet *fieldQuery, FieldRecordKind kind)
{
    // The detail kind gets the designer with the extra title button; any other kind gets the base
    // designer.
    UserPrompts::OwnedDialog<TSetArchiveFieldForm> designer(kind == FieldRecordKind::Detail
                                                                ? new TSetArchiveDetailFieldForm(owner)
                                                                : new TSetArchiveFieldForm(owner, kind));
    // Must be set before exec, because the first show reads it.
    designer->FieldQuery = fieldQuery;
    designer.exec();
    // The designer still exists after exec, so Changed can be read from it here.
    return designer->Changed;
}
