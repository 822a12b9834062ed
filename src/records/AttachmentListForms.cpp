/*
 * Builds the list window shared by the four attachment list kinds from the column names and flags
 * of one AttachmentStore::Kind. The constructor lays out the caption label and the four
 * master-move buttons. FormCreate sets the field list, the duplicate-id check, the grid settings
 * and the insert, update and delete statements. FormShow adds the insert and edit rules before the
 * first RefreshList, which rereads the owner id from MasterDataSet's current row and reselects the
 * list. The move buttons and RunAttachmentListForm both lead back to RefreshList; add and edit
 * open the editor over the list's Query, while delete, export and view go through
 * AttachmentActions.
 */
#include "records/AttachmentListForms.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/VelNDBGrid.h"
#include "framework/WindowRoutines.h"
#include "platform/DataEngine.h"
#include "platform/SilentAbort.h"
#include "platform/OwnedDialog.h"
#include "platform/UpdateSql.h"
#include "platform/UserPrompts.h"
#include "records/EditAttachmentForms.h"

namespace {

// A hidden field gets width -1, so `width` only counts for visible fields: field(id, QString(),
// "C", "", false, true) gives -1 whatever the default of 11.
TFieldsData field(const QString &name, const QString &caption, const char *type, const char *findType, bool visible,
                  bool required, int width = 11)
{
    return FieldEntry(name, caption, QLatin1String(type), QLatin1String(findType), visible ? width : -1, visible,
                      required);
}

} // namespace

// m_kind and m_texts are reference members, so the Kind passed in must outlive the form; the four
// subclasses pass AttachmentStore constants, and the texts come from DocumentTexts() or
// PictureTexts().
TAttachmentListForm::TAttachmentListForm(const AttachmentStore::Kind &kind, QWidget *owner)
    : TVelAppPopForm(owner), m_kind(kind), m_texts(kind.picture ? PictureTexts() : DocumentTexts())
{
    auto *top = new QHBoxLayout(Panel3);
    top->setContentsMargins(0, 0, 0, 0);
    Label240 = new QLabel(Panel3);
    Label240->setObjectName(QStringLiteral("Label240"));
    Label240->setAlignment(Qt::AlignCenter);
    top->addWidget(Label240);

    // When Panel2's layout is not a box layout, qobject_cast gives null and the buttons are still
    // created as children of Panel2 but placed in no layout.
    auto *bottom = qobject_cast<QBoxLayout *>(Panel2->layout());
    int at = 0;
    // Inserted at indexes 0 to 3, so the four move buttons come first, in this order, ahead of the
    // panel's existing buttons.
    for (auto [button, text, name] : {std::tuple{&button1_first, "首条", "button1_first"},
                                      std::tuple{&button1_prior, "前条", "button1_prior"},
                                      std::tuple{&button1_next, "下条", "button1_next"},
                                      std::tuple{&button1_last, "末条", "button1_last"}}) {
        *button = new QPushButton(QString::fromUtf8(text), Panel2);
        (*button)->setObjectName(QLatin1String(name));
        (*button)->setFixedWidth(48);
        (*button)->setAutoDefault(false);
        if (bottom)
            bottom->insertWidget(at++, *button);
    }
    connectHandled(button1_first, &QPushButton::clicked, this, [this] { button1_firstClick(); });
    connectHandled(button1_prior, &QPushButton::clicked, this, [this] { button1_priorClick(); });
    connectHandled(button1_next, &QPushButton::clicked, this, [this] { button1_nextClick(); });
    connectHandled(button1_last, &QPushButton::clicked, this, [this] { button1_lastClick(); });

    button_find->setText(m_texts.findCaption);
    button_Ok->hide();
    Button_Print->hide();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setFixedSize(830, 500);
    // The window's name; the caption of the detail lists follows the detail
    // title when the window is created.
    setObjectName(QLatin1String(kind.picture ? (kind.ofDetail ? "SelectArchiveDetailPictureForm"
                                                              : "SelectArchiveMasterPictureForm")
                                             : (kind.ofDetail ? "SelectArchivesDetailFileForm"
                                                              : "SelectArchivesMasterFileForm")));
    if (!kind.ofDetail)
        setWindowTitle(QStringLiteral("档案") + m_texts.listCaption);
}

TAttachmentListForm::~TAttachmentListForm() = default;

TSelectArchivesMasterFileForm::TSelectArchivesMasterFileForm(QWidget *owner)
    : TAttachmentListForm(AttachmentStore::MasterDocuments, owner)
{
}

TSelectArchivesDetailFileForm::TSelectArchivesDetailFileForm(QWidget *owner)
    : TAttachmentListForm(AttachmentStore::DetailDocuments, owner)
{
}

TSelectArchiveMasterPictureForm::TSelectArchiveMasterPictureForm(QWidget *owner)
    : TAttachmentListForm(AttachmentStore::MasterPictures, owner)
{
}

TSelectArchiveDetailPictureForm::TSelectArchiveDetailPictureForm(QWidget *owner)
    : TAttachmentListForm(AttachmentStore::DetailPictures, owner)
{
}

void TAttachmentListForm::FormCreate()
{
    TVelAppPopForm::FormCreate();
    const QString id = QLatin1String(m_kind.idColumn);
    const QString title = QLatin1String(m_kind.titleColumn);
    const QString owner = QLatin1String(m_kind.ownerColumn);
    const QString order = QLatin1String(m_kind.orderColumn);
    const QString table = QLatin1String(m_kind.table);

    // The picture lists show a numeric 序号 first; the master document list shows it as text after
    // 备注; the detail document list shows none, though the order column is still written by the
    // statements below.
    m_fields = makeSharedArray<TFieldsData>();
    if (m_kind.picture) {
        m_fields->push_back(field(order, QStringLiteral("序号"), "N", "", true, true, 5));
        m_fields->push_back(field(title, m_texts.titleCaption, "C", "", true, true, 36));
    } else {
        m_fields->push_back(field(title, m_texts.titleCaption, "C", "", true, true, 36));
    }
    m_fields->push_back(field(QStringLiteral("NOTE"), QStringLiteral("备注"), "C", "T", true, false, 24));
    if (!m_kind.picture && !m_kind.ofDetail)
        m_fields->push_back(field(order, QStringLiteral("序号"), "C", "", true, false, 5));
    m_fields->push_back(field(QStringLiteral("CREATE_NAME"), QStringLiteral("建档人员"), "C", "T", true, false, 8));
    m_fields->push_back(field(QStringLiteral("CREATE_DATE"), QStringLiteral("建档日期"), "D", "D", true, false));
    m_fields->push_back(field(QStringLiteral("EDIT_NAME"), QStringLiteral("修改人员"), "C", "T", true, false, 8));
    m_fields->push_back(field(QStringLiteral("EDIT_DATE"), QStringLiteral("修改日期"), "D", "D", true, false));
    // The owner column is hidden in the picture lists too (it is in every row).
    m_fields->push_back(field(owner, owner, "C", "", false, !m_kind.picture));
    m_fields->push_back(field(id, QString(), "C", "", false, true));
    Query->SetFieldsData(m_fields);
    DBGrid->SetFieldsData(m_fields);

    // A single check on the record id: its statement stops at WHERE for the id condition, and a
    // row found fails the save with 纪录编号重复.
    m_checks = makeSharedArray<TCheckData>(1);
    TCheckData &check = m_checks->at(0);
    check.Conditions[0].FieldName = id;
    check.Conditions[0].ColumnName = id;
    check.Conditions[0].FieldType = QStringLiteral("C");
    check.BaseSql = QStringLiteral("SELECT ") + id + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ");
    check.KeyField = id;
    check.FailIfFound = true;
    check.Message = QStringLiteral("纪录编号重复");
    Query->SetCheckData(m_checks);

    DBGrid->FormName = QLatin1String(m_kind.picture ? "SelectArchivePictureForm" : "SelectArchivesFileForm");
    DBGrid->SettingsTable = QLatin1String(m_kind.picture ? "SYS_SELECT_ARCHIVE_PICTURE_TABLE"
                                          : m_kind.ofDetail ? "SYS_SELECT_ARCHIVE_DETAIL_FILE_TABLE"
                                                            : "SYS_SELECT_ARCHIVE_MASTER_FILE_TABLE");
    DBGrid->DataBaseName = QLatin1String(MainDatabaseName);
    DBGrid->UserId = CurrentUserID;
    DBGrid->setStoreOrder(!m_kind.ofDetail);
    DBGrid->setForce100Rows(true);

    Query->setTableName(table);
    // Rows are found by their old record id (and owner, where the table says so).
    const QString where = m_kind.ofDetail && !m_kind.picture
                              ? id + QStringLiteral(" = :OLD_") + id
                              : id + QStringLiteral(" = :OLD_") + id + QStringLiteral(" AND ") + owner
                                    + QStringLiteral(" = :OLD_") + owner;
    // Built as one joined string and split again on ", ", so the insert placeholders and the
    // update assignments keep the same order as the column list.
    const QString columns = QStringList{id, owner, title, order, QStringLiteral("NOTE"), QStringLiteral("EDIT_NAME"),
                                        QStringLiteral("EDIT_DATE"), QStringLiteral("CREATE_NAME"),
                                        QStringLiteral("CREATE_DATE")}
                                .join(QStringLiteral(", "));
    QStringList values, sets;
    for (const QString &c : columns.split(QStringLiteral(", "))) {
        values << QLatin1Char(':') + c;
        sets << c + QStringLiteral(" = :") + c;
    }
    // The first line of each statement names the table (the query writes its
    // own table name there).
    UpdateSQL1->InsertSQL().setLines({QStringLiteral("insert into ") + table,
                                      QStringLiteral("(") + columns + QStringLiteral(")"),
                                      QStringLiteral("values (") + values.join(QStringLiteral(", ")) + QStringLiteral(")")});
    UpdateSQL1->ModifySQL().setLines({QStringLiteral("update ") + table,
                                      QStringLiteral("set ") + sets.join(QStringLiteral(", ")),
                                      QStringLiteral("where ") + where});
    UpdateSQL1->DeleteSQL().setLines({QStringLiteral("delete from ") + table, QStringLiteral("where ") + where});

    // Each new row takes the owner id of MasterDataSet's current row, so it belongs to the master
    // row the list shows; without a usable master row, ownerId() gives an empty string.
    Query->AfterInsert = [this, owner](DataSet &ds) { ds.FieldByName(owner).setAsString(ownerId()); };

    if (m_kind.ofDetail)
        setWindowTitle(DetailTitle + m_texts.listCaption);
}

void TAttachmentListForm::FormShow()
{
    TVelAppPopForm::FormShow();
    // The four rules sit at fixed indexes: RefreshList sets the WhereText of index 3, the counter
    // on the order column. They are made here, before the first RefreshList, so that WhereText is
    // set before any add.
    m_inserts = makeSharedArray<TInsertData>(4);
    TInsertData &user = m_inserts->at(0);
    user.FieldName = QStringLiteral("CREATE_NAME");
    user.Rule = QStringLiteral("A");
    user.Value = CurrentUserName;
    TInsertData &date = m_inserts->at(1);
    date.FieldName = QStringLiteral("CREATE_DATE");
    date.Rule = QStringLiteral("A");
    date.Value = SessionDate;
    TInsertData &stamp = m_inserts->at(2);
    stamp.FieldName = QLatin1String(m_kind.idColumn);
    stamp.Rule = QStringLiteral("T");
    stamp.Width = 12;
    stamp.Prefix = QLatin1String(m_kind.prefix);
    TInsertData &counter = m_inserts->at(3);
    counter.FieldName = QLatin1String(m_kind.orderColumn);
    counter.DisplayLabel = QStringLiteral("序号");
    counter.Rule = QStringLiteral("C");
    Query->SetInsertData(m_inserts);

    // Every saved edit stamps the current user and the session date.
    m_edits = makeSharedArray<TEditData>(2);
    m_edits->at(0).FieldName = QStringLiteral("EDIT_NAME");
    m_edits->at(0).Value = CurrentUserName;
    m_edits->at(1).FieldName = QStringLiteral("EDIT_DATE");
    m_edits->at(1).Value = SessionDate;
    Query->SetEditData(m_edits);

    RefreshList();
}

// Returns an empty string when there is no master data set, or it is closed or empty, or it lacks
// the owner column.
QString TAttachmentListForm::ownerId() const
{
    const QString column = QLatin1String(m_kind.ownerColumn);
    if (!MasterDataSet || !MasterDataSet->Active() || MasterDataSet->IsEmpty() || !MasterDataSet->FindField(column))
        return QString();
    return MasterDataSet->FieldByName(column).AsString();
}

void TAttachmentListForm::RefreshList()
{
    const QString owner = QLatin1String(m_kind.ownerColumn);
    const QString id = ownerId();
    // Confines the counter rule to the current owner's rows, so 序号 counts within each master row.
    // The size check covers calls made before FormShow has built the rules.
    if (m_inserts && m_inserts->size() > 3)
        m_inserts->at(3).WhereText = owner + QStringLiteral(" = ") + quoteSql(id);

    // A missing data set or field gives an empty string, so the label still shows its captions.
    auto text = [this](const char *field) {
        const QString name = QLatin1String(field);
        return MasterDataSet && MasterDataSet->Active() && MasterDataSet->FindField(name)
                   ? MasterDataSet->FieldByName(name).AsString()
                   : QString();
    };
    // The name part is added only when its caption is not empty; the id part is always there.
    const QString idCaption = m_kind.ofDetail ? DetailArchiveIdCaption : ArchiveIdCaption;
    const QString nameCaption = m_kind.ofDetail ? DetailArchiveNameCaption : ArchiveNameCaption;
    QString label = idCaption + QStringLiteral(": ") + text(m_kind.ofDetail ? "DETAIL_ARCHIVE_ID" : "ARCHIVE_ID");
    if (!nameCaption.isEmpty())
        label += QStringLiteral("  ") + nameCaption + QStringLiteral(": ")
                 + text(m_kind.ofDetail ? "DETAIL_ARCHIVE_NAME" : "ARCHIVE_NAME");
    Label240->setText(label);

    // The query is closed before its SQL is replaced. The selected columns follow m_fields, so the
    // grid's columns come in field-list order, sorted by the order column.
    Query->CloseQuery();
    // The columns in the order of the field list.
    QStringList columns;
    for (const TFieldsData &f : *m_fields)
        columns << f.FieldName;
    Query->SQL().setText(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                         + QLatin1String(m_kind.table) + QStringLiteral(" WHERE ")
                         + owner + QStringLiteral(" = ") + quoteSql(id) + QStringLiteral(" ORDER BY ")
                         + QLatin1String(m_kind.orderColumn));
    Query->OpenQuery();
    // Each open makes the fields anew: their captions and widths come from
    // the field list once they exist.
    // The defaults first (not taken for the user's own widths), then the
    // user's stored layout over them.
    Query->ApplyFieldsData();
    DBGrid->setLayoutApplied(false);
    for (int c = 0; c < DBGrid->ColumnCount(); ++c)
        DBGrid->setColumnWidth(c, DBGrid->DefaultColumnWidth(DBGrid->ColumnField(c)));
    DBGrid->ApplyColumnSettings();
}

// The editor works directly on the list's Query, so its saves show in the list. AutoAdd and
// AutoEdit are always opposite.
void TAttachmentListForm::runEditor(bool adding)
{
    // Freed when it closes, also when it fails.
    UserPrompts::OwnedDialog<TAttachmentEditForm> editor(
        m_kind.picture ? static_cast<TAttachmentEditForm *>(TVelBaseForm::Create<TEditArchivePictureForm>(this))
                       : TVelBaseForm::Create<TEditArchivesFileForm>(this));
    editor->EditDataSet = Query;
    editor->Rights = Rights;
    editor->AutoAdd = adding;
    editor->AutoEdit = !adding;
    ForceForeground(editor.get());
    editor.exec();
}

void TAttachmentListForm::button_addClick()
{
    // Adding needs an open query; otherwise SilentAbort ends the click before the editor opens.
    if (!Query->Active())
        SilentAbort::raise();
    runEditor(true);
}

void TAttachmentListForm::button_editClick()
{
    // Unlike add and delete, edit on a closed or empty list tells the user with the kind's own
    // text instead of aborting.
    if (!Query->Active() || Query->IsEmpty()) {
        ShowOwnedWarning(this, m_texts.emptyListEdit);
        return;
    }
    runEditor(false);
}

void TAttachmentListForm::button_deleteClick()
{
    // Deleting needs a current row; the removal of the body is left to RemoveRecordWithBody.
    if (!Query->Active() || Query->IsEmpty())
        SilentAbort::raise();
    AttachmentActions::RemoveRecordWithBody(Query, m_kind);
}

void TAttachmentListForm::button_findClick() { OpenAttachment(); }

void TAttachmentListForm::OpenAttachment()
{
    // A closed or empty list passes an empty id and title, and AttachmentActions::OpenAttachment
    // decides what happens then.
    const bool empty = !Query->Active() || Query->IsEmpty();
    AttachmentActions::OpenAttachment(this, m_texts,
                                      empty ? QString() : Query->FieldByName(QLatin1String(m_kind.idColumn)).AsString(),
                                      empty ? QString() : Query->FieldByName(QLatin1String(m_kind.titleColumn)).AsString(),
                                      m_texts.copyFailed);
}

// First and Last pass no atEnd test, so they never warn. Prior and Next warn after the move and
// refresh, when Bof or Eof reports true.
void TAttachmentListForm::moveMaster(void (DataSet::*move)(), bool (DataSet::*atEnd)() const, const QString &endText)
{
    // An absent or empty master data set leaves the list as it is, without a refresh.
    if (!MasterDataSet || MasterDataSet->IsEmpty())
        return;
    (MasterDataSet->*move)();
    RefreshList();
    if (atEnd && (MasterDataSet->*atEnd)())
        ShowOwnedWarning(this, endText);
}

void TAttachmentListForm::button1_firstClick() { moveMaster(&DataSet::First); }
void TAttachmentListForm::button1_priorClick() { moveMaster(&DataSet::Prior, &DataSet::Bof, QStringLiteral("已到第一个纪录")); }
void TAttachmentListForm::button1_nextClick() { moveMaster(&DataSet::Next, &DataSet::Eof, QStringLiteral("已到最后一个纪录")); }
void TAttachmentListForm::button1_lastClick() { moveMaster(&DataSet::Last); }

bool TAttachmentListForm::eventFilter(QObject *watched, QEvent *event)
{
    // A right press on the grid's viewport resets the grid's user settings and is consumed, so the
    // grid never sees that press.
    if (watched == DBGrid->viewport() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        DBGrid->ResetUserSettings();
        return true;
    }
    return TVelAppPopForm::eventFilter(watched, event);
}

void RunAttachmentListForm(TAttachmentListForm *list, DataSet *master, bool canAdd, AttachmentListMode mode,
                           int height)
{
    // The list is handed to OwnedDialog first, so it is freed even if a later step throws.
    UserPrompts::OwnedDialog owned(list);
    list->MasterDataSet = master;
    // Rights.Add is true only when the caller may add and the mode is Editable; ReadOnly always
    // clears it.
    list->Rights.Add = canAdd && mode == AttachmentListMode::Editable;
    if (mode == AttachmentListMode::ReadOnly)
        list->Query->setCachedUpdates(false);
    // Only the height is fixed here; the width stays the 830 set in the constructor.
    if (height > 0)
        list->setFixedHeight(height);
    ForceForeground(list);
    owned.exec();
}
