// The field designers as an administrator uses them: the slot dialog's checks
// and the rows it writes, one row per slot however often a slot is
// redefined, nothing changed by a refused or cancelled dialog, the designer's
// captions and preview, the detail title and the reminder field.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/FieldDefinitions.h"
#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "definitions/SelectArchiveFieldForm.h"
#include "definitions/SetArchiveFieldForm.h"
#include "definitions/SetArchivesDatePromptForm.h"
#include "definitions/SetTitleNameForm.h"
#include "framework/FieldLayoutPanel.h"
#include "framework/KeyTyping.h"
#include "framework/RunModal.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelEdit.h"
#include "platform/DataSource.h"
#include "platform/DataEngine.h"
#include "support/TestSupport.h"

using testing_support::PromptRecorder;

namespace {

using testing_support::u8;

class FieldDesignersTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // The admin flag is set after ResetGlobalState so the reset cannot undo it; every test
        // starts from the same globals plus an administrator.
        ResetGlobalState();
        CurrentUserIsAdmin = true;
        db().open(dbFolder());
        // Both definition tables are emptied so each test decides which rows exist; tests that
        // need the defaults call seed() themselves.
        db().exec("DELETE FROM SYS_ARCHIVE_FIELD_TABLE");
        db().exec("DELETE FROM SYS_ARCHIVE_DETAIL_FIELD_TABLE");
    }
    void TearDown() override
    {
        // The hook is static and tests install lambdas that capture their own locals by reference,
        // so it must be cleared before the next test can fire it into a dead frame.
        TSetTitleNameForm::DetailTitleChanged = nullptr;
        // The designer goes before the query because its FieldQuery is a raw pointer into
        // m_fieldQuery.
        m_designer.reset();
        m_fieldQuery.reset();
        db().close();
        TempFolderTest::TearDown();
    }
    static Database &db() { return Database::instance(); }

    // Every row as "NAME caption type width/display find sort order iteration", in name order.
    static QStringList rows(FieldRecordKind kind = FieldRecordKind::Master)
    {
        QStringList out;
        auto st = db().prepare(QStringLiteral("SELECT FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_WIDTH, "
                                              "FIELD_DISPLAY_WIDTH, FIELD_FIND_TYPE, FIELD_ORDER_TYPE, FIELD_ORDER, "
                                              "FIELD_ITERATION FROM %1 ORDER BY FIELD_NAME")
                                   .arg(FieldDefinitions::tableName(kind)));
        // A NULL column becomes empty text, so a seeded row whose iteration is NULL ends in a
        // space, e.g. "ARCHIVE_ID 档案编号 String 30/20 T 是 1 ".
        while (st->step())
            out << QStringLiteral("%1 %2 %3 %4/%5 %6 %7 %8 %9")
                       .arg(st->value(0).toString(), st->value(1).toString(), st->value(2).toString(),
                            st->value(3).toString(), st->value(4).toString(), st->value(5).toString(),
                            st->value(6).toString(), st->value(7).toString(), st->value(8).toString());
        return out;
    }
    // Reads only the master table; the one-row-per-slot rule is checked by expecting exactly one
    // name here.
    static QStringList rowsAtSlot(int slot)
    {
        QStringList out;
        auto st = db().prepare("SELECT FIELD_NAME FROM SYS_ARCHIVE_FIELD_TABLE WHERE FIELD_ORDER = :O");
        st->bindAll({{"O", slot}});
        while (st->step())
            out << st->value(0).toString();
        return out;
    }
    static void seed() { FieldDefinitions::seedDefaults(db(), FieldRecordKind::Master); }
    // The designer of the record kind, shown on its open definitions query.
    TSetArchiveFieldForm &openDesigner(FieldRecordKind kind = FieldRecordKind::Master)
    {
        // The query is opened first and handed over before show(), because the tests read captions
        // and preview straight after this returns.
        m_fieldQuery = OpenSql(MainDatabaseName, FieldDefinitions::selectAllSql(kind));
        // The detail designer is kept behind the base pointer; the detail title test static_casts
        // it back, which holds only for a designer opened with FieldRecordKind::Detail.
        if (kind == FieldRecordKind::Detail)
            m_designer = std::make_unique<TSetArchiveDetailFieldForm>();
        else
            m_designer = std::make_unique<TSetArchiveFieldForm>();
        m_designer->FieldQuery = m_fieldQuery.get();
        m_designer->show();
        return *m_designer;
    }

    // Owned here; the designer only borrows it through FieldQuery, so it must outlive m_designer.
    std::unique_ptr<SqlQuery> m_fieldQuery;
    std::unique_ptr<TSetArchiveFieldForm> m_designer;

    // Collects the texts of message prompts (texts(), clear()) and answers the next dialog through
    // a handler given to onDialog().
    PromptRecorder prompts;
};

// What the user does in one slot dialog: the caption typed (null: left as
// shown), the kind chosen or typed, the input style; then "确定".
struct SlotInput
{
    const char *caption = nullptr;
    const char *kind = nullptr;
    const char *style = nullptr;
};

void fill(TSelectArchiveFieldForm *d, const SlotInput &in)
{
    // An empty caption clears the edit and types nothing, which is how a slot is cleared. Text is
    // typed key by key so the edit's own input rules apply, such as the 12-byte cut.
    if (in.caption) {
        d->VelEdit1->clear();
        typeText(d->VelEdit1, u8(in.caption));
    }
    // The kind is set before the style because picking a kind can lock and reset the style;
    // setCurrentText also lets the typed-kind case enter "abc", which is no item of the list.
    if (in.kind)
        d->VelComboBox1->setCurrentText(u8(in.kind));
    if (in.style)
        d->VelComboBox2->setCurrentText(u8(in.style));
    QTest::mouseClick(d->Button_ok, Qt::LeftButton);
}

// The designer's slot dialogs are driven like this: fill, OK; a dialog that
// stays open (a refusal) is closed as the user would with "关闭".
std::function<int(QDialog *)> slotUser(SlotInput in)
{
    // The input is captured by value because the handler runs only when the designer opens its
    // dialog, after the caller's SlotInput is gone.
    return [in](QDialog *dialog) {
        return runModal(dialog, [dialog, in] {
            auto *d = static_cast<TSelectArchiveFieldForm *>(dialog);
            fill(d, in);
            // A dialog still visible after OK was refused; closing it lets the modal run end, so
            // the designer can carry on.
            if (d->isVisible())
                QTest::mouseClick(d->Button_Close, Qt::LeftButton);
        });
    };
}

// ---- the slot dialog ------------------------------------------------------------------

TEST_F(FieldDesignersTest, SlotDialogChecksAndWritesItsRow)
{
    struct Case
    {
        const char *what;
        int slot;
        const char *fieldName; // the slot's column as the designer proposes it
        SlotInput input;
        const char *message;   // "" when accepted
        const char *row;       // the slot's row afterwards (rows() form), "" for none
    };
    // The column follows the kind: "3字符字段" gives TEXT_FIELD3, "2数据字段" NUMBER_FIELD2, "1日期字段"
    // DATE_FIELD1. New rows get 否 in the sort column and 0 as iteration; strings are 50/20,
    // numbers and dates 0/10. Find type is D for dates, DT for a text pick list and T otherwise.
    const Case cases[] = {
        {"slot 1 caption cleared", 1, "ARCHIVE_ID", {"", nullptr, nullptr}, "该字段是关键字段,必须输入字段名称",
         "ARCHIVE_ID 档案编号 String 30/20 T 是 1 "},
        {"number kind outside slot 1", 9, "", {"卷号", "编号字段", nullptr}, "第一个字段才能是\"编号字段\"", ""},
        {"note kind outside slot 21", 20, "", {"附注", "备注字段", nullptr}, "最后一个字段才能是\"备注字段\"", ""},
        {"date with chosen input", 5, "DATE_FIELD1", {"立卷日期", "1日期字段", "选择输入"}, "",
         "DATE_FIELD1 立卷日期 Date 0/10 D 是 5 0"},
        {"text with chosen input", 9, "", {"卷号", "3字符字段", "选择输入"}, "",
         "TEXT_FIELD3 卷号 String 50/20 DT 否 9 0"},
        {"number keeps direct input", 10, "", {"页数", "2数据字段", nullptr}, "",
         "NUMBER_FIELD2 页数 Float 0/10 T 否 10 0"},
        {"typed kind", 6, "TEXT_FIELD1", {nullptr, "abc", nullptr}, "字段类别错误",
         "TEXT_FIELD1 保密等级 String 50/20 DT 是 6 "},
        {"column of another slot", 9, "", {"位置", "2字符字段", nullptr}, "该字段已被定义为：存放位置\r\n不能重复定义",
         ""},
        {"caption of another column", 9, "", {"档案名称", "3字符字段", nullptr}, "字段名称重复", ""},
        {"caption with a quote", 9, "", {"O'Neil档", "4字符字段", nullptr}, "",
         "TEXT_FIELD4 O'Neil档 String 50/20 T 否 9 0"},
        {"caption cut at 12 bytes", 11, "", {"一二三四五六七", "12字符字段", nullptr}, "",
         "TEXT_FIELD12 一二三四五六 String 50/20 T 否 11 0"},
        {"slot cleared", 7, "TEXT_FIELD2", {"", nullptr, nullptr}, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reseeds so no case sees rows written by the one before.
        db().exec("DELETE FROM SYS_ARCHIVE_FIELD_TABLE");
        seed();
        const QStringList before = rows();
        prompts.clear();

        TSelectArchiveFieldForm d;
        // FieldName and FieldOrder are set before show(), as the designer does, because the dialog
        // sets its combos and locks from them when shown.
        d.FieldName = u8(c.fieldName);
        d.FieldOrder = QString::number(c.slot);
        d.show();
        fill(&d, c.input);

        // An empty expected message marks a case the dialog should accept.
        const bool accepted = QString::fromUtf8(c.message).isEmpty();
        EXPECT_EQ(prompts.texts(), accepted ? QStringList() : QStringList{u8(c.message)});
        EXPECT_EQ(d.isVisible(), !accepted);
        if (!accepted) {
            // A refusal must leave the whole table untouched, not only the slot's own row.
            EXPECT_EQ(rows(), before);
        }
        const QStringList slotRows = rowsAtSlot(c.slot);
        if (QString::fromUtf8(c.row).isEmpty()) {
            EXPECT_TRUE(slotRows.isEmpty()) << slotRows.join(',').toStdString();
        } else {
            // More than one name here would mean a redefinition added a row instead of replacing
            // it.
            ASSERT_EQ(slotRows.size(), 1);
            EXPECT_TRUE(rows().contains(u8(c.row))) << rows().join('\n').toStdString();
        }
        // Clearing slot 7 also resets what the dialog reports: caption 未定义 and no column.
        if (accepted && c.slot == 7) {
            EXPECT_EQ(d.DisplayName, u8("未定义"));
            EXPECT_TRUE(d.FieldName.isEmpty());
        }
    }
}

TEST_F(FieldDesignersTest, SlotDialogLocksKindAndInputStyleByColumn)
{
    seed();
    struct Case
    {
        int slot;
        const char *fieldName;
        const char *kind;
        bool kindEnabled;
        const char *style;
        bool styleEnabled;
        bool repetitionShown;
    };
    // Number, name and note slots have a fixed kind; dates fix the style to 选择输入 and hide the
    // repetition box; an empty slot offers everything at its defaults but hides the repetition box
    // too.
    const Case cases[] = {
        {1, "ARCHIVE_ID", "编号字段", false, "直接输入", false, true},
        {2, "ARCHIVE_NAME", "名称字段", false, "直接输入", true, true},
        {21, "TEXT_NOTE", "备注字段", false, "直接输入", false, true},
        {5, "DATE_FIELD1", "1日期字段", true, "选择输入", false, false},
        {6, "TEXT_FIELD1", "1字符字段", true, "选择输入", true, true},
        {12, "", "", true, "直接输入", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        // A fresh dialog per case, since the locks are set up on show().
        TSelectArchiveFieldForm d;
        d.FieldName = c.fieldName;
        d.FieldOrder = QString::number(c.slot);
        d.show();
        EXPECT_EQ(d.VelComboBox1->currentText(), u8(c.kind));
        EXPECT_EQ(d.VelComboBox1->isEnabled(), c.kindEnabled);
        EXPECT_EQ(d.VelComboBox2->currentText(), u8(c.style));
        EXPECT_EQ(d.VelComboBox2->isEnabled(), c.styleEnabled);
        EXPECT_EQ(d.CheckBox2->isVisibleTo(&d), c.repetitionShown);
        EXPECT_EQ(d.focusWidget(), d.VelEdit1);
    }
    // Picking a kind locks the input style as the kind needs.
    TSelectArchiveFieldForm d;
    d.FieldOrder = "12";
    d.show();
    d.VelComboBox1->setCurrentText(u8("3数据字段"));
    EXPECT_EQ(d.VelComboBox2->currentText(), u8("直接输入"));
    EXPECT_FALSE(d.VelComboBox2->isEnabled());
    d.VelComboBox1->setCurrentText(u8("2日期字段"));
    EXPECT_EQ(d.VelComboBox2->currentText(), u8("选择输入"));
    EXPECT_FALSE(d.VelComboBox2->isEnabled());
    d.VelComboBox1->setCurrentText(u8("5字符字段"));
    EXPECT_TRUE(d.VelComboBox2->isEnabled());
}

TEST_F(FieldDesignersTest, RepetitionPromptIsWrittenForTextFields)
{
    seed();
    TSelectArchiveFieldForm d;
    d.FieldName = "TEXT_FIELD1";
    d.FieldOrder = "6";
    d.show();
    // CheckBox2 fills the iteration column with 1 and unchecking CheckBox1 turns the seeded 是 into
    // 否; the seeded row ended with an empty iteration.
    d.CheckBox2->setChecked(true);
    d.CheckBox1->setChecked(false);
    QTest::mouseClick(d.Button_ok, Qt::LeftButton);
    EXPECT_TRUE(rows().contains(u8("TEXT_FIELD1 保密等级 String 50/20 DT 否 6 1"))) << rows().join('\n').toStdString();
}

TEST_F(FieldDesignersTest, DetailDialogWritesTheDetailColumnsIntoTheDetailTable)
{
    seed();
    const QStringList master = rows();
    TSelectArchiveDetailFieldForm d;
    d.FieldOrder = "5";
    d.show();
    fill(&d, {"卷内日期", "2日期字段", nullptr});
    EXPECT_EQ(prompts.texts(), QStringList());
    // The detail dialog prefixes its columns with DETAIL_ and reports the column and find type it
    // wrote.
    EXPECT_EQ(d.FieldName, "DETAIL_DATE_FIELD2");
    EXPECT_EQ(d.FindType, "D");
    EXPECT_EQ(rows(FieldRecordKind::Detail), QStringList{u8("DETAIL_DATE_FIELD2 卷内日期 Date 0/10 D 否 5 0")});
    // The master table is compared whole to show the detail write touched nothing there.
    EXPECT_EQ(rows(), master);
}

// ---- the designer ------------------------------------------------------------------------

TEST_F(FieldDesignersTest, DesignerShowsCaptionsAndPreviewOfTheDefinitions)
{
    seed();
    TSetArchiveFieldForm &designer = openDesigner();

    // RowsExist is true here because seed() wrote rows before the designer opened.
    EXPECT_TRUE(designer.RowsExist);
    QStringList captions;
    for (int slot : {1, 2, 5, 6, 7, 8, 21})
        captions << designer.SpeedButton(slot)->text();
    EXPECT_EQ(captions, (QStringList{u8("档案编号"), u8("档案名称"), u8("档案日期"), u8("保密等级"), u8("存放位置"),
                                     u8("未定义"), u8("档案备注")}));
    FieldLayoutPanel &preview = designer.preview();
    // Slots 5 to 8 share the row at y 30 with editors about 200 px apart (63, 264, 466, and 666
    // for slot 8 as the record editor test shows); slot 9 starts the next row at y 50, and the
    // note of slot 21 spans 740 px.
    EXPECT_EQ(preview.editor("VelDBComboEdit_DATE_FIELD1")->geometry(), QRect(63, 30, 135, 20));
    EXPECT_EQ(preview.editor("VelDBComboEdit_TEXT_FIELD1")->geometry(), QRect(264, 30, 135, 20));
    EXPECT_EQ(preview.editor("VelDBComboEdit_TEXT_FIELD2")->geometry(), QRect(466, 30, 135, 20));
    EXPECT_EQ(preview.editor("VelDBEdit_TEXT_NOTE")->geometry(), QRect(63, 109, 740, 20));
    // Each text column has both a pick-list editor and a plain one; only the one matching the
    // input style is visible.
    EXPECT_TRUE(preview.editor("VelDBComboEdit_TEXT_FIELD1")->isVisibleTo(&designer));
    EXPECT_FALSE(preview.editor("VelDBEdit_TEXT_FIELD1")->isVisibleTo(&designer));
    EXPECT_EQ(preview.editor("VelDBComboEdit_TEXT_FIELD1")->accessibleName(), u8("保密等级"));

    // Slot 9 gets 3字符字段 as a pick list: caption, preview, changed flag.
    prompts.onDialog(slotUser({"卷号", "3字符字段", "选择输入"}));
    QTest::mouseClick(designer.SpeedButton(9), Qt::LeftButton);
    EXPECT_EQ(designer.SpeedButton(9)->text(), u8("卷号"));
    EXPECT_EQ(preview.editor("VelDBComboEdit_TEXT_FIELD3")->geometry(), QRect(63, 50, 135, 20));
    EXPECT_TRUE(preview.editor("VelDBComboEdit_TEXT_FIELD3")->isVisibleTo(&designer));
    EXPECT_TRUE(designer.Changed);

    // Switching it to direct input shows the plain editor instead.
    prompts.onDialog(slotUser({nullptr, nullptr, "直接输入"}));
    QTest::mouseClick(designer.SpeedButton(9), Qt::LeftButton);
    EXPECT_TRUE(preview.editor("VelDBEdit_TEXT_FIELD3")->isVisibleTo(&designer));
    EXPECT_FALSE(preview.editor("VelDBComboEdit_TEXT_FIELD3")->isVisibleTo(&designer));
}

TEST_F(FieldDesignersTest, EmptyTableShowsTheSameFixedCaptionsInBothDesigners)
{
    // These fixed captions are not the seeded ones: slots 6 and 7 come the other way round and
    // slot 21 reads 备注 instead of 档案备注.
    QStringList expected;
    for (int slot = 1; slot <= 21; ++slot)
        expected << u8("未定义");
    expected[0] = u8("档案编号");
    expected[1] = u8("档案名称");
    expected[4] = u8("档案日期");
    expected[5] = u8("存放位置");
    expected[6] = u8("保密等级");
    expected[20] = u8("备注");
    for (FieldRecordKind kind : {FieldRecordKind::Master, FieldRecordKind::Detail}) {
        // Each pass replaces m_designer and m_fieldQuery, destroying the previous designer.
        TSetArchiveFieldForm &designer = openDesigner(kind);
        EXPECT_FALSE(designer.RowsExist);
        QStringList captions;
        for (int slot = 1; slot <= 21; ++slot)
            captions << designer.SpeedButton(slot)->text();
        EXPECT_EQ(captions, expected) << int(kind);
        // The number and name slots propose what their buttons say.
        for (int slot : {1, 2}) {
            QString proposed;
            // The handler only reads what the dialog was given and rejects it unshown, so the
            // button must keep its caption.
            prompts.onDialog([&proposed](QDialog *d) {
                auto *dialog = qobject_cast<TSelectArchiveFieldForm *>(d);
                EXPECT_NE(dialog, nullptr);
                if (dialog)
                    proposed = dialog->DisplayName;
                return int(QDialog::Rejected);
            });
            QTest::mouseClick(designer.SpeedButton(slot), Qt::LeftButton);
            EXPECT_EQ(proposed, expected[slot - 1]) << int(kind) << " slot " << slot;
            EXPECT_EQ(designer.SpeedButton(slot)->text(), expected[slot - 1]);
        }
    }
}

TEST_F(FieldDesignersTest, ASlotKeepsOneRowHoweverOftenItIsRedefined)
{
    // Opened on an empty table: later clicks still see what was written since.
    TSetArchiveFieldForm &designer = openDesigner();

    prompts.onDialog(slotUser({"甲", "3字符字段", nullptr}));
    QTest::mouseClick(designer.SpeedButton(9), Qt::LeftButton);
    prompts.onDialog(slotUser({"乙", "2日期字段", nullptr}));
    QTest::mouseClick(designer.SpeedButton(9), Qt::LeftButton);
    // The caption is left as shown, so 乙 from the second click survives into the NUMBER_FIELD1
    // row.
    prompts.onDialog(slotUser({nullptr, "1数据字段", nullptr}));
    QTest::mouseClick(designer.SpeedButton(9), Qt::LeftButton);

    EXPECT_EQ(prompts.texts(), QStringList());
    EXPECT_EQ(rowsAtSlot(9), QStringList{"NUMBER_FIELD1"});
    EXPECT_EQ(rows(), QStringList{u8("NUMBER_FIELD1 乙 Float 0/10 T 否 9 0")});
    EXPECT_EQ(designer.SpeedButton(9)->text(), u8("乙"));

    // The same column in the same slot is edited in place.
    prompts.onDialog(slotUser({"丙", nullptr, nullptr}));
    QTest::mouseClick(designer.SpeedButton(9), Qt::LeftButton);
    EXPECT_EQ(rows(), QStringList{u8("NUMBER_FIELD1 丙 Float 0/10 T 否 9 0")});
}

TEST_F(FieldDesignersTest, ACancelAfterARefusalLeavesTheDefinitionsAsTheyWere)
{
    seed();
    TSetArchiveFieldForm &designer = openDesigner();
    const QStringList before = rows();

    // Slot 6 moved to a column slot 7 holds, then to a caption slot 5 uses:
    // both refused after the kind changed, then closed.
    prompts.onDialog(slotUser({nullptr, "2字符字段", nullptr}));
    QTest::mouseClick(designer.SpeedButton(6), Qt::LeftButton);
    prompts.onDialog(slotUser({"档案日期", "5字符字段", nullptr}));
    QTest::mouseClick(designer.SpeedButton(6), Qt::LeftButton);

    EXPECT_EQ(prompts.texts(),
              (QStringList{u8("该字段已被定义为：存放位置\r\n不能重复定义"), u8("字段名称重复")}));
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(designer.SpeedButton(6)->text(), u8("保密等级"));
    // Refused attempts set Changed even though no row was written.
    EXPECT_TRUE(designer.Changed);

    // A change of kind that keeps the caption is accepted and replaces the row.
    prompts.clear();
    prompts.onDialog(slotUser({nullptr, "5字符字段", nullptr}));
    QTest::mouseClick(designer.SpeedButton(6), Qt::LeftButton);
    EXPECT_EQ(prompts.texts(), QStringList());
    // Slot 6 moves from TEXT_FIELD1 to TEXT_FIELD5, keeping its caption 保密等级.
    EXPECT_EQ(rowsAtSlot(6), QStringList{"TEXT_FIELD5"});
    EXPECT_EQ(FieldDefinitions::definitionOfField(db(), FieldRecordKind::Master, "TEXT_FIELD5")->displayName,
              u8("保密等级"));
}

TEST_F(FieldDesignersTest, DefinedFieldReachesTheRecordEditorLayoutAndAClearedSlotIsFree)
{
    seed();
    TSetArchiveFieldForm &designer = openDesigner();
    prompts.onDialog(slotUser({"卷号", "3字符字段", "选择输入"}));
    // Slot 8 was undefined before, and slot 7 is cleared afterwards.
    QTest::mouseClick(designer.SpeedButton(8), Qt::LeftButton);
    prompts.onDialog(slotUser({"", nullptr, nullptr}));
    QTest::mouseClick(designer.SpeedButton(7), Qt::LeftButton);
    ASSERT_TRUE(designer.Changed);

    // A record editor reading the definitions afresh.
    auto fresh = OpenSql(MainDatabaseName, FieldDefinitions::selectAllSql(FieldRecordKind::Master));
    QWidget panel;
    FieldLayoutPanel editor(&panel, FieldLayout::Variant::recordEditor(FieldRecordKind::Master));
    editor.LayoutFields(*fresh);
    EXPECT_EQ(editor.caption(8)->property("text").toString(), u8("卷号"));
    // Slot 8 is the fourth column of the first row, at x 666.
    EXPECT_EQ(editor.buttonEditor("TEXT_FIELD3")->geometry().topLeft(), QPoint(666, 30));
    EXPECT_FALSE(editor.layout().slotUsed(7));
    // Slot 6's editor widens over the freed slot 7, not over the new field in 8.
    EXPECT_EQ(editor.slotEditor(6)->width(), FieldLayout::Span2Width);
}

TEST_F(FieldDesignersTest, LayoutReadsNamesAndSlotsAsStored)
{
    seed();
    // The lowercase name and the fractional slot 10.5 are stored as given; only the row in slot 11
    // is placed by the layout.
    db().exec("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
              "FIELD_ORDER) VALUES ('text_field3', 'a', 'String', 'T', 9), ('TEXT_FIELD4', 'b', 'String', 'T', 10.5), "
              "('TEXT_FIELD5', 'c', 'String', 'T', 11)");
    auto query = OpenSql(MainDatabaseName, FieldDefinitions::selectAllSql(FieldRecordKind::Master));
    QWidget panel;
    FieldLayoutPanel editor(&panel, FieldLayout::Variant::recordEditor(FieldRecordKind::Master));
    editor.LayoutFields(*query);
    EXPECT_FALSE(editor.layout().slotUsed(9));
    EXPECT_FALSE(editor.layout().slotUsed(10));
    EXPECT_TRUE(editor.layout().slotUsed(11));
}

// ---- the detail title ----------------------------------------------------------------------

TEST_F(FieldDesignersTest, RenamingTheDetailTitleUpdatesProgramNameAndMainWindowAtOnce)
{
    DetailTitle = u8("档案明细资料");
    DetailQueryTitle = u8("档案明细资料查询管理");
    QString retitled;
    TSetTitleNameForm::DetailTitleChanged = [&](const QString &t) { retitled = t; };

    // The static_cast holds because openDesigner(Detail) built a TSetArchiveDetailFieldForm.
    auto &designer = static_cast<TSetArchiveDetailFieldForm &>(openDesigner(FieldRecordKind::Detail));
    prompts.onDialog([](QDialog *dialog) {
        return runModal(dialog, [dialog] {
            auto *t = static_cast<TSetTitleNameForm *>(dialog);
            // The title dialog opens with the current DetailTitle; the spaces typed around the new
            // one are trimmed.
            EXPECT_EQ(t->VelEdit1->text(), u8("档案明细资料"));
            t->VelEdit1->setText(u8("  卷内 "));
            QTest::mouseClick(t->Button_ok, Qt::LeftButton);
        });
    });
    QTest::mouseClick(designer.BitBtn1, Qt::LeftButton);

    EXPECT_FALSE(designer.isVisible());
    EXPECT_EQ(DetailTitle, u8("卷内"));
    // The query title is the new title followed by 查询管理, and the same text reaches the hook and
    // the program row COMPOSE_ID 1, PROGRAM_ID 3.
    EXPECT_EQ(DetailQueryTitle, u8("卷内查询管理"));
    EXPECT_EQ(retitled, u8("卷内查询管理"));
    EXPECT_EQ(GetSqlText(MainDatabaseName, "SELECT PROGRAM_NAME FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 1 AND "
                                           "PROGRAM_ID = 3"),
              u8("卷内查询管理"));
}

TEST_F(FieldDesignersTest, TitleDialogRefusesEmptyTitleAndSaysSoWhenTheProgramRowIsMissing)
{
    DetailTitle = u8("档案明细资料");
    DetailQueryTitle = u8("档案明细资料查询管理");
    bool retitled = false;
    TSetTitleNameForm::DetailTitleChanged = [&](const QString &) { retitled = true; };

    TSetTitleNameForm empty;
    empty.show();
    // A title of spaces only counts as empty; the dialog stays open.
    empty.VelEdit1->setText("  ");
    QTest::mouseClick(empty.Button_ok, Qt::LeftButton);
    EXPECT_EQ(prompts.texts(), QStringList{u8("必须输入标题")});
    EXPECT_TRUE(empty.isVisible());

    prompts.clear();
    // Without the program row the save fails, and neither the globals nor the hook may change.
    db().exec("DELETE FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 1 AND PROGRAM_ID = 3");
    TSetTitleNameForm missing;
    missing.show();
    missing.VelEdit1->setText(u8("卷内"));
    QTest::mouseClick(missing.Button_ok, Qt::LeftButton);
    EXPECT_EQ(prompts.texts(), QStringList{u8("标题保存过程发生错误,标题没有修改")});
    EXPECT_EQ(DetailTitle, u8("档案明细资料"));
    EXPECT_EQ(DetailQueryTitle, u8("档案明细资料查询管理"));
    EXPECT_FALSE(retitled);
}

// ---- the reminder field ------------------------------------------------------------------------

TEST_F(FieldDesignersTest, ReminderFieldIsStoredAndTakesEffectAtOnce)
{
    seed();
    // Together with the seeded rows this gives the four entries the reminder combo is expected to
    // hold.
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
                 "FIELD_ORDER) VALUES ('DATE_FIELD3', '到期日期', 'Date', 'D', 8)"));
    // A day count is needed once a field is chosen.
    prompts.onDialog([](QDialog *dialog) {
        return runModal(dialog, [dialog] {
            auto *f = static_cast<TSetArchivesDatePromptForm *>(dialog);
            EXPECT_EQ(f->VelDBComboBox1->count(), 4);
            f->VelDBComboBox1->setCurrentText(u8("到期日期"));
            // OK with no day count is refused with a prompt and the dialog stays open; then 30 is
            // typed and accepted.
            f->VelEdit1->clear();
            QTest::mouseClick(f->Button_ok, Qt::LeftButton);
            EXPECT_TRUE(f->isVisible());
            typeText(f->VelEdit1, "30");
            QTest::mouseClick(f->Button_ok, Qt::LeftButton);
        });
    });
    // The handler set above answers the dialog this opens.
    SetArchiveReminderField(nullptr);
    EXPECT_EQ(prompts.texts(), QStringList{u8("必须输入提醒天数")});
    EXPECT_EQ(ReminderField, "DATE_FIELD3");
    EXPECT_EQ(ReminderDays, 30);
    EXPECT_EQ(ReadSettingText(u8("提醒字段")), "DATE_FIELD3");
    EXPECT_EQ(ReadSettingText(u8("提醒名称")), u8("到期日期"));
    EXPECT_EQ(ReadSettingText(u8("提醒天数")), "30");

    // Opened again it shows the choice; an empty entry switches it off.
    prompts.clear();
    prompts.onDialog([](QDialog *dialog) {
        return runModal(dialog, [dialog] {
            auto *f = static_cast<TSetArchivesDatePromptForm *>(dialog);
            EXPECT_EQ(f->VelDBComboBox1->currentText(), u8("到期日期"));
            EXPECT_EQ(f->VelEdit1->text(), "30");
            // Index 2 is the empty entry; with it no day count is needed and no prompt appears.
            f->VelDBComboBox1->setCurrentIndex(2);
            f->VelEdit1->clear();
            QTest::mouseClick(f->Button_ok, Qt::LeftButton);
        });
    });
    SetArchiveReminderField(nullptr);
    EXPECT_EQ(prompts.texts(), QStringList());
    EXPECT_TRUE(ReminderField.isEmpty());
    // Switching off stores 否 as the field setting and clears ReminderField.
    EXPECT_EQ(ReadSettingText(u8("提醒字段")), u8("否"));
}

// Esc, the key that means "get me out", leaves each dialog of the designers
// without writing: a slot filled in defines no field, a title typed renames
// nothing, a reminder chosen is not stored.
TEST_F(FieldDesignersTest, EscLeavesTheSlotTitleAndReminderDialogsWithoutWriting)
{
    seed();
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
                 "FIELD_ORDER) VALUES ('DATE_FIELD3', '到期日期', 'Date', 'D', 8)"));
    WriteSetting(u8("提醒字段"), "DATE_FIELD3");
    WriteSetting(u8("提醒名称"), u8("到期日期"));
    WriteSetting(u8("提醒天数"), "30");
    ReminderField = "DATE_FIELD3";
    ReminderDays = 30;
    DetailTitle = u8("档案明细资料");
    DetailQueryTitle = u8("档案明细资料查询管理");
    bool retitled = false;
    TSetTitleNameForm::DetailTitleChanged = [&](const QString &) { retitled = true; };
    const QStringList definitions = rows();
    // All SYS_ID_TABLE entries joined in name order, so any write to a setting changes this one
    // string.
    const QString settingsSql = "SELECT GROUP_CONCAT(NAME_ID || '=' || AUTO_ID, ';') FROM "
                                "(SELECT * FROM SYS_ID_TABLE ORDER BY NAME_ID)";
    const QString settings = db().scalar(settingsSql).toString();
    const QString programSql = "SELECT PROGRAM_NAME FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 1 AND PROGRAM_ID = 3";
    const QString program = GetSqlText(MainDatabaseName, programSql);

    // 字段选择窗口: a slot filled in, then Esc.
    TSetArchiveFieldForm &designer = openDesigner();
    const QString slotCaption = designer.SpeedButton(9)->text();
    bool slotClosed = false;
    prompts.onDialog([&](QDialog *dialog) {
        return runModal(dialog, [&, dialog] {
            auto *d = static_cast<TSelectArchiveFieldForm *>(dialog);
            // pressKey names no widget, so the dialog is made the active window first for Esc to
            // reach it.
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            typeText(d->VelEdit1, u8("卷号"));
            d->VelComboBox1->setCurrentText(u8("3字符字段"));
            pressKey(Qt::Key_Escape);
            // Visibility is read inside the handler, while the dialog still exists.
            slotClosed = !d->isVisible();
        });
    });
    QTest::mouseClick(designer.SpeedButton(9), Qt::LeftButton);
    EXPECT_TRUE(slotClosed);
    EXPECT_EQ(designer.SpeedButton(9)->text(), slotCaption);
    EXPECT_EQ(rows(), definitions);

    // 标题编辑修改窗口: a title typed, then Esc.
    TSetTitleNameForm title;
    title.show();
    title.VelEdit1->setText(u8("卷内"));
    // The title dialog is shown modelessly here, so Esc is sent straight to its edit.
    QTest::keyClick(title.VelEdit1, Qt::Key_Escape);
    EXPECT_FALSE(title.isVisible());
    EXPECT_EQ(DetailTitle, u8("档案明细资料"));
    EXPECT_FALSE(retitled);
    EXPECT_EQ(GetSqlText(MainDatabaseName, programSql), program);

    // 档案提醒字段选择设置窗口: the reminder switched to an empty entry, then Esc.
    bool reminderClosed = false;
    prompts.onDialog([&](QDialog *dialog) {
        return runModal(dialog, [&, dialog] {
            auto *f = static_cast<TSetArchivesDatePromptForm *>(dialog);
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            // The empty entry with a day count: accepted, this would switch the reminder off.
            f->VelDBComboBox1->setCurrentIndex(2);
            f->VelEdit1->setText("7");
            pressKey(Qt::Key_Escape);
            reminderClosed = !f->isVisible();
        });
    });
    SetArchiveReminderField(nullptr);
    EXPECT_TRUE(reminderClosed);
    EXPECT_EQ(ReminderField, "DATE_FIELD3");
    EXPECT_EQ(ReminderDays, 30);
    EXPECT_EQ(db().scalar(settingsSql).toString(), settings);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('\n').toStdString();
}

TEST_F(FieldDesignersTest, ReminderWithoutDateFieldsIsSwitchedOff)
{
    // A single text row leaves no date field to pick from, so no dialog opens and only the message
    // is recorded.
    db().exec(u8("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
                 "FIELD_ORDER) VALUES ('ARCHIVE_ID', '档案编号', 'String', 'T', 1)"));
    ReminderField = "DATE_FIELD1";
    SetArchiveReminderField(nullptr);
    EXPECT_EQ(prompts.texts(), QStringList{u8("档案字段没有日期字段,不能设置提醒字段")});
    // Even a previously set ReminderField is cleared and the setting switched off.
    EXPECT_EQ(ReadSettingText(u8("提醒字段")), u8("否"));
    EXPECT_TRUE(ReminderField.isEmpty());
}

} // namespace
