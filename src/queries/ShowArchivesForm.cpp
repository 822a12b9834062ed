/*
 * Builds and runs the read-only viewer of one archive record. The constructor creates two
 * read-only queries on the main database, the title strip and the field panel bound to DS. It
 * marks every bound line edit read-only and keeps only the document, picture and close buttons,
 * none of them held by DS. FormShow then opens the record by ArchiveRecordId, hands it to the
 * inherited show as EditDataSet, lays the editors out from the field definitions and writes the
 * type path. The two attachment buttons check for a record before opening their list.
 */
#include "queries/ShowArchivesForm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/FieldDefinitions.h"
#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/DialogSupport.h"
#include "framework/FieldLayoutPanel.h"
#include "framework/VelChild.h"
#include "framework/VelDBEdit.h"
#include "framework/VelDataSource.h"
#include "framework/VelPanel.h"
#include "platform/DataEngine.h"
#include "platform/UserPrompts.h"
#include "platform/ScopeGuards.h"
#include "queries/RecordAttachments.h"

namespace {

// Fixed geometry in pixels: the window is 807 wide and 32 + 143 + 72 = 247 high (see the final
// setFixedSize).
constexpr int ClientWidth = 807;
constexpr int TitleHeight = 32;
constexpr int FieldPanelHeight = 143;
constexpr int ButtonPanelHeight = 72;
constexpr int TypePathWidth = 777;
// The behaviour code of a bound edit that is read-only in every state.
constexpr int AlwaysReadOnly = 2;

} // namespace

TShowArchivesForm::TShowArchivesForm(QWidget *owner)
    : TVelBasePopEditShowForm(owner)
{
    setObjectName(QStringLiteral("ShowArchivesForm"));
    setWindowTitle(QStringLiteral("档案资料显示窗口"));

    QyMaster = new TVelQuery(this);
    QyMaster->setObjectName(QStringLiteral("QyMaster"));
    QyMaster->setReadOnly(true);
    QyFieldName = new TVelQuery(this);
    QyFieldName->setObjectName(QStringLiteral("QyFieldName"));
    QyFieldName->setReadOnly(true);
    for (TVelQuery *q : {QyMaster, QyFieldName})
        q->setDatabaseName(QLatin1String(MainDatabaseName));

    // Panel1: the title strip over the field panel.
    auto *column = new QVBoxLayout(Panel1);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Panel4 = new QFrame(Panel1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedHeight(TitleHeight);
    VelPanel1 = new TVelPanel(Panel4);
    VelPanel1->setObjectName(QStringLiteral("VelPanel1"));
    // Inset 4 px left and right and 3 px top and bottom, this gives 799 × 26 inside the 807 × 32
    // strip.
    VelPanel1->setGeometry(4, 3, ClientWidth - 8, TitleHeight - 6);
    Label24 = new QLabel(VelPanel1);
    Label24->setObjectName(QStringLiteral("Label24"));
    QFont titleFont = Label24->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    Label24->setFont(titleFont);
    FieldPanel = new QFrame(Panel1);
    FieldPanel->setObjectName(QStringLiteral("FieldPanel"));
    FieldPanel->setFixedSize(ClientWidth, FieldPanelHeight);
    column->addWidget(Panel4);
    column->addWidget(FieldPanel);
    column->addStretch();

    m_fields = std::make_unique<FieldLayoutPanel>(FieldPanel, FieldLayout::Variant::recordViewer(), DS);
    // Every bound line edit of the layout is made read-only, both through its behaviour tag and
    // directly; other editor kinds are left as created.
    for (int i = 0; i < int(m_fields->layout().editors().size()); ++i) {
        QWidget *w = m_fields->editorAt(i);
        if (auto *edit = qobject_cast<TVelDBEdit *>(w)) {
            edit->setTag(AlwaysReadOnly);
            edit->setReadOnly(true);
        }
    }

    // The buttons: documents, pictures and close. The data source manages none.
    Button_add->setText(QStringLiteral("电子文档"));
    button_edit->setText(QStringLiteral("图片资料"));
    for (QPushButton *b : {button_delete, button_save, button_cancel, Button_Print, button_Ok, button1_first,
                           button1_prior, button1_next, button1_last})
        b->setVisible(false);
    // All of DS's button slots are cleared, so the data source holds none of the form's buttons,
    // shown or hidden.
    DS->Button_Add = nullptr;
    DS->Button_Edit = nullptr;
    DS->Button_Delete = nullptr;
    DS->Button_Find = nullptr;
    DS->Button_Print = nullptr;
    DS->Button_Save = nullptr;
    DS->Button_Cancel = nullptr;
    DS->Button_Close = nullptr;
    DS->Button_Prior = nullptr;
    DS->Button_Next = nullptr;
    DS->Button_First = nullptr;
    DS->Button_Last = nullptr;
    Panel2->setFixedHeight(ButtonPanelHeight);

    setFixedSize(ClientWidth, TitleHeight + FieldPanelHeight + ButtonPanelHeight);
}

TShowArchivesForm::~TShowArchivesForm()
{
    // DS is detached first because FormShow points it at QyMaster through EditDataSet; the queries
    // are closed only after that.
    DS->setDataSet(nullptr);
    QyMaster->Close();
    QyFieldName->Close();
}

void TShowArchivesForm::FormCreate()
{
    TVelBasePopEditShowForm::FormCreate();
    // Restored from a minimised state, the window comes back at top 160.
    VelChild->RestoreTop = 160;
}

void TShowArchivesForm::FormShow()
{
    // The record first: the inherited show points DS at EditDataSet.
    ConfigureQuery(QyMaster);
    ConfigureQuery(QyFieldName);
    QyMaster->setReadOnly(true);
    QyMaster->Close();
    // The SQL is rebuilt on each show, so every show rereads the record. The id goes through
    // quoteSql, and an id that matches no row leaves the query open but empty, which the
    // attachment buttons then report.
    QyMaster->SQL().setText(QStringLiteral("SELECT  *  FROM  VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = ")
                            + quoteSql(ArchiveRecordId));
    QyMaster->Open();
    EditDataSet = QyMaster;

    TVelBasePopEditShowForm::FormShow();

    // Centred on the main window, 50 from the top of the screen.
    DialogSupport::placeAcross(this, nullptr, 50);

    LayoutFields();

    Label24->setText(GetArchiveTypePath(ArchiveTypeId));
    Label24->setAlignment(Qt::AlignCenter);
    // Centres the 777-wide label in VelPanel1: with its 799 width, x = (799 - 777) / 2 = 11.
    Label24->setGeometry((VelPanel1->width() - TypePathWidth) / 2, 0, TypePathWidth, VelPanel1->height());

    // Both attachment buttons follow the caller's Currency right; without it neither list can be
    // opened from here.
    Button_add->setEnabled(Rights.Currency);
    button_edit->setEnabled(Rights.Currency);
}

void TShowArchivesForm::LayoutFields()
{
    QyFieldName->Close();
    // The definitions are reread on every layout, in FIELD_ORDER order.
    QyFieldName->SQL().setText(QStringLiteral("SELECT * FROM SYS_ARCHIVE_FIELD_TABLE  ORDER BY FIELD_ORDER"));
    QyFieldName->Open();
    // An empty definitions table is not seeded here: the fixed captions stand.
    m_fields->LayoutFields(*QyFieldName);
    // Every shown editor is named by its caption for assistive tools.
    const FieldLayout &layout = m_fields->layout();
    // Slots run from 1 up to NoteSlot; a slot for which editorAt gives no widget is skipped.
    for (int slot = 1; slot <= FieldLayout::NoteSlot; ++slot)
        if (QWidget *editor = m_fields->editorAt(layout.occupant(slot))) {
            editor->setAccessibleName(layout.caption(slot).text);
            // A long value shows from its beginning.
            if (auto *edit = qobject_cast<TVelDBEdit *>(editor))
                edit->setCursorPosition(0);
        }
}

void TShowArchivesForm::Button_addClick()
{
    // The warning names the missing record for documents; the picture button passes its own
    // message.
    showAttachments(Button_add, QStringLiteral("没有档案资料,不能有档案电子文档"), ShowRecordDocuments);
}

void TShowArchivesForm::button_editClick()
{
    showAttachments(button_edit, QStringLiteral("没有档案资料,不能有档案图片资料"), ShowRecordPictures);
}

void TShowArchivesForm::showAttachments(QPushButton *button, const QString &noRecord,
                                        void (*show)(QWidget *, DataSet *))
{
    // A closed query, or one with no row because the record was not found, shows the given warning
    // and opens no list.
    if (!QyMaster->Active() || QyMaster->IsEmpty()) {
        ShowWarning(noRecord);
        return;
    }
    // Off while its list is open, and on again whatever happens there.
    ButtonOffWhile off(button);
    // QyMaster's current row supplies the record whose documents or pictures are listed.
    show(this, QyMaster);
}
