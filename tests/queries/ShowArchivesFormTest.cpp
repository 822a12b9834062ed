// The read-only record viewer as its user sees it: every defined field of
// the record laid out under its caption (a name column defined as a pick
// list included), nothing editable, the type path as title, and the
// document and picture buttons following the caller's currency right.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "framework/FieldLayoutPanel.h"
#include "framework/KeyTyping.h"
#include "framework/VelDBEdit.h"
#include "platform/DataEngine.h"
#include "queries/ShowArchivesForm.h"
#include "queries/QueriesFixture.h"

using testing_support::PromptRecorder;

namespace {

class ShowArchivesFormTest : public QueriesFixture<TShowArchivesForm>
{
protected:
    void SetUp() override
    {
        QueriesFixture::SetUp();
        db().exec(u8("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME, "
                     "DATE_FIELD1, TEXT_FIELD1, TEXT_FIELD2, NUMBER_FIELD1, TEXT_NOTE) VALUES "
                     "('A1', '001002', 'WS-001', '租赁合同', '2023-05-06', '秘密', '一号柜', 12.5, '原件')"));
    }

    void define(const char *field, const char *caption, const char *findType, int slot)
    {
        db().exec(QStringLiteral("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, "
                                 "FIELD_FIND_TYPE, FIELD_ORDER) VALUES ('%1', '%2', 'String', '%3', %4)")
                      .arg(QLatin1String(field), u8(caption), QLatin1String(findType))
                      .arg(slot));
    }

    TShowArchivesForm *open(const QString &recordId, bool currency)
    {
        form = TVelBaseForm::Create<TShowArchivesForm>();
        form->ArchiveRecordId = recordId;
        form->ArchiveTypeId = QStringLiteral("001002");
        form->Rights.Currency = currency;
        form->show();
        QApplication::processEvents();
        return form;
    }
    // The shown editors as "caption=value", in slot order.
    QStringList shown() const
    {
        QStringList out;
        const FieldLayout &layout = form->Fields()->layout();
        for (int slot = 1; slot <= FieldLayout::NoteSlot; ++slot) {
            auto *edit = qobject_cast<TVelDBEdit *>(form->Fields()->editorAt(layout.occupant(slot)));
            if (edit && edit->isVisible())
                out << edit->accessibleName() + "=" + edit->text();
        }
        return out;
    }
};

TEST_F(ShowArchivesFormTest, ShowsEveryDefinedFieldReadOnlyUnderTheTypePath)
{
    define("ARCHIVE_ID", "档案编号", "T", 1);
    define("ARCHIVE_NAME", "档案名称", "DT", 2); // a pick list: shown all the same
    define("DATE_FIELD1", "归档日期", "D", 3);
    define("TEXT_FIELD1", "密级", "DT", 4);
    define("TEXT_FIELD2", "位置", "T", 5);
    define("NUMBER_FIELD1", "页数", "T", 6);
    define("TEXT_NOTE", "备注", "T", 21);
    open("A1", true);

    EXPECT_EQ(form->windowTitle(), u8("档案资料显示窗口"));
    EXPECT_EQ(form->Label24->text(), u8("文书 合同"));
    EXPECT_EQ(shown(), QStringList({u8("档案编号=WS-001"), u8("档案名称=租赁合同"), u8("归档日期=2023-05-06"),
                                    u8("密级=秘密"), u8("位置=一号柜"), u8("页数=12.5"), u8("备注=原件")}));

    // Typing into any editor changes nothing: the record stays as stored.
    for (QWidget *w : form->Fields()->tabSequence()) {
        auto *edit = qobject_cast<TVelDBEdit *>(w);
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->ReadOnly()) << edit->objectName().toStdString();
        const QString before = edit->text();
        edit->setFocus();
        typeText(edit, QStringLiteral("9x"));
        EXPECT_EQ(edit->text(), before);
    }
    EXPECT_EQ(form->QyMaster->State(), DataSetState::Browse);

    // Only the documents, pictures and close buttons are offered.
    for (QPushButton *b : {form->Button_add, form->button_edit, form->button_close})
        EXPECT_TRUE(b->isVisible() && b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(form->Button_add->text(), u8("电子文档"));
    EXPECT_EQ(form->button_edit->text(), u8("图片资料"));
    for (QPushButton *b : {form->button_delete, form->button_save, form->button_cancel, form->Button_Print,
                           form->button_Ok, form->button1_first, form->button1_next})
        EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
    // F5 and F6 do not edit either.
    QTest::keyClick(form, Qt::Key_F6);
    EXPECT_EQ(form->QyMaster->State(), DataSetState::Browse);
}

TEST_F(ShowArchivesFormTest, DocumentAndPictureButtonsFollowTheCurrencyRightAndRefuseAMissingRecord)
{
    open("A1", false);
    EXPECT_FALSE(form->Button_add->isEnabled());
    EXPECT_FALSE(form->button_edit->isEnabled());
    delete form;

    PromptRecorder prompts;
    open("GONE", true);
    EXPECT_TRUE(form->QyMaster->IsEmpty());
    QTest::mouseClick(form->Button_add, Qt::LeftButton);
    QTest::mouseClick(form->button_edit, Qt::LeftButton);
    EXPECT_EQ(prompts.texts(),
              QStringList({u8("没有档案资料,不能有档案电子文档"), u8("没有档案资料,不能有档案图片资料")}));
    EXPECT_TRUE(form->Button_add->isEnabled());
}

TEST_F(ShowArchivesFormTest, AnEmptyDefinitionTableShowsTheFixedCaptionsAndWritesNoRows)
{
    open("A1", true);
    EXPECT_EQ(shown(), QStringList({u8("资料编号=WS-001"), u8("资料名称=租赁合同"), u8("备注=原件")}));
    auto st = db().prepare("SELECT COUNT(*) FROM SYS_ARCHIVE_FIELD_TABLE");
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->value(0).toInt(), 0);
}

TEST_F(ShowArchivesFormTest, FieldsOfLowerRowsComeUpIntoEmptyRowsWithTheirEditors)
{
    // Slots 1, 2, a date in 13 and the note: the date stands in row 2 under
    // its own caption, the note in row 3.
    define("ARCHIVE_ID", "档案编号", "T", 1);
    define("ARCHIVE_NAME", "档案名称", "T", 2);
    define("DATE_FIELD1", "归档日期", "D", 13);
    define("TEXT_NOTE", "备注", "T", 21);
    open("A1", true);

    QWidget *date = form->Fields()->editor("VelDBComboEdit_DATE_FIELD1");
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->geometry(), QRect(63, 30, 135, 20));
    auto *label5 = qobject_cast<QLabel *>(form->Fields()->caption(5));
    ASSERT_NE(label5, nullptr);
    EXPECT_EQ(label5->text(), u8("归档日期"));
    EXPECT_TRUE(label5->isVisible());
    EXPECT_FALSE(form->Fields()->caption(13)->isVisible());
    EXPECT_EQ(form->Fields()->plainEditor("TEXT_NOTE")->geometry().top(), 50);
    EXPECT_EQ(shown().size(), 4);
}

} // namespace
