#pragma once
// TShowArchivesForm ("档案资料显示窗口"): one archive record shown read-only,
// laid out as the record editor lays it out from SYS_ARCHIVE_FIELD_TABLE
// (the field layout's viewer variant), under the record's type path, with
// two buttons that list the record's electronic documents and pictures
// (read-only lists: nothing can be added, changed or deleted there).
//
// Use, from a list window's "档案资料" button:
//
//     UserPrompts::OwnedDialog viewer(TVelBaseForm::Create<TShowArchivesForm>(this)); // over its caller
//     viewer->ArchiveRecordId = row ARCHIVE_RECORD_ID;
//     viewer->ArchiveTypeId = row ARCHIVE_TYPE_ID;
//     viewer->Rights.Currency = Rights.Currency;   // the caller's own
//     ForceForeground(viewer.get());
//     viewer.exec();
//
// The record is read once, when the window is shown; nothing is ever
// written. A record that no longer exists shows empty editors, and the
// document and picture buttons then say so. The viewer names no program:
// of the rights only Currency counts (it enables the two buttons).
#include <QString>
#include <memory>

#include "framework/VelBasePopEditShowForm.h"

class DataSet;
class FieldLayoutPanel;
class QPushButton;
class QFrame;
class QLabel;
class TVelPanel;
class TVelQuery;

class TShowArchivesForm : public TVelBasePopEditShowForm
{
    Q_OBJECT

public:
    explicit TShowArchivesForm(QWidget *owner = nullptr);
    ~TShowArchivesForm() override;

    // ---- set by the caller before showing ------------------------------------------------
    QString ArchiveRecordId; // ARCHIVE_RECORD_ID of the record to show
    QString ArchiveTypeId;   // its ARCHIVE_TYPE_ID, shown as the type path

    // ---- components --------------------------------------------------------------------
    TVelQuery *QyMaster = nullptr;    // the one record of VEL_ARCHIVE_MASTER_TABLE
    TVelQuery *QyFieldName = nullptr; // SYS_ARCHIVE_FIELD_TABLE in FIELD_ORDER order
    QFrame *Panel4 = nullptr;         // the title strip
    TVelPanel *VelPanel1 = nullptr;
    QLabel *Label24 = nullptr;        // the type path
    QFrame *FieldPanel = nullptr;     // the field editors and their captions
    // The editors and captions; the layout model is Fields()->layout().
    FieldLayoutPanel *Fields() const { return m_fields.get(); }

    // Reads the record and the definitions and lays the editors out.
    void LayoutFields();

    // "电子文档": the record's documents, read-only.
    void Button_addClick() override;
    // "图片资料": the record's pictures, read-only.
    void button_editClick() override;

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    // The document or picture list of the record, unless there is none.
    void showAttachments(QPushButton *button, const QString &noRecord, void (*show)(QWidget *, DataSet *));

    std::unique_ptr<FieldLayoutPanel> m_fields;
};
