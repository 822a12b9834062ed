/*
 * Tests the archive lookup helpers: type-id conditions, settings in SYS_ID_TABLE, the archive id
 * scope and session date, type paths, program names, the code pickers, the lend-status chooser and
 * the picture viewer. LookupTest gives each test a fresh database in its temporary folder. Tests
 * seed tables with plain SQL and read results back through column(). Dialogs never wait for a
 * user: PromptRecorder::onDialog gets the dialog, clicks its buttons and returns its result, and
 * it records every message text shown meanwhile.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QImage>
#include <QStringList>

#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "framework/ArchivePickers.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/ShowPictureForm.h"
#include "framework/FindStatusForm.h"
#include "framework/SelectForm.h"
#include "framework/VelEdit.h"
#include "framework/VelNDBGrid.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/SqlQuery.h"
#include "support/ClockSpan.h"
#include "support/TestSupport.h"

namespace {

using testing_support::u8;

class LookupTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Opened after the base SetUp because dbFolder() lives in the temporary folder that SetUp
        // creates.
        Database::instance().open(dbFolder());
    }
    void TearDown() override
    {
        // Closed before the base TearDown so the folder is not removed while the database still
        // holds it.
        Database::instance().close();
        TempFolderTest::TearDown();
    }
    Database &db() { return Database::instance(); }
    // ORDER_ID is always 1; the three values are bound parameters, so ids and names need no
    // quoting.
    void addType(const char *id, const char *name, const char *prior)
    {
        db().exec("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID) "
                  "VALUES (:I, 1, :N, :P)",
                  {{"I", u8(id)}, {"N", u8(name)}, {"P", u8(prior)}});
    }
    // Returns the first column of every row as text, in the order the query returns them; no rows
    // gives an empty list.
    QStringList column(const QString &sql)
    {
        QStringList out;
        auto st = db().prepare(sql);
        while (st->step())
            out << st->value(0).toString();
        return out;
    }
};

TEST(TypeCondition, ExactTextsAndLevels)
{
    // The prefix length is level × 3: "001" is level 1, so FOR 3; an alias qualifies the column as
    // A.ARCHIVE_TYPE_ID.
    EXPECT_EQ(BuildTypeIdCondition("001", ""), " SUBSTRING(ARCHIVE_TYPE_ID  FROM 1  FOR  3) = '001'");
    EXPECT_EQ(BuildTypeIdCondition("001002", "A"), " SUBSTRING(A.ARCHIVE_TYPE_ID  FROM 1  FOR  6) = '001002'");
    // An explicit level 2 gives the same text as a six-character id.
    EXPECT_EQ(BuildTypeCondition("001002", 2, "A"), " SUBSTRING(A.ARCHIVE_TYPE_ID  FROM 1  FOR  6) = '001002'");
    // An empty id or level 0 gives an empty string, so a caller must not put it after WHERE on its
    // own.
    EXPECT_EQ(BuildTypeIdCondition("", "A"), "");
    EXPECT_EQ(BuildTypeCondition("001", 0, ""), "");
    // A level is the id's length / 3, to the nearest whole number.
    EXPECT_EQ(BuildTypeIdCondition("0010", ""), " SUBSTRING(ARCHIVE_TYPE_ID  FROM 1  FOR  3) = '0010'");
    // 4 / 3 = 1.33 rounds to 1, giving FOR 3; 5 / 3 = 1.67 rounds to 2, giving FOR 6.
    EXPECT_EQ(BuildTypeIdCondition("00100", ""), " SUBSTRING(ARCHIVE_TYPE_ID  FROM 1  FOR  6) = '00100'");
    // The id is a quoted literal.
    EXPECT_EQ(BuildTypeIdCondition("0'1", ""), " SUBSTRING(ARCHIVE_TYPE_ID  FROM 1  FOR  3) = '0''1'");
    // The first three characters are kept; an id shorter than three comes back whole.
    EXPECT_EQ(GetTopTypeId("001002003"), "001");
    EXPECT_EQ(GetTopTypeId("01"), "01");
}

TEST_F(LookupTest, TypeConditionsSelectTheTypeAndItsDescendants)
{
    db().exec("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_NAME) VALUES "
              "('R1','001','a'),('R2','001002','b'),('R3','001002001','c'),('R4','002','d'),"
              "('R5','001003','e'),('R6','002001002','f')");
    // The prefix match takes the type and all rows below it: "001" selects R1, R2, R3 and R5 but
    // not R4 ("002") or R6 ("002001002"); "003" matches nothing.
    const struct {
        const char *id;
        const char *alias;
        const char *rows;
    } cases[] = {
        {"001", "", "R1,R2,R3,R5"},
        {"001002", "A", "R2,R3"},
        {"001002001", "A", "R3"},
        {"002", "A", "R4,R6"},
        {"003", "", ""},
    };
    for (const auto &c : cases) {
        const QString alias = QString::fromLatin1(c.alias);
        // The FROM clause carries the same alias as the condition, so the qualified column
        // resolves.
        const QString from = alias.isEmpty() ? QStringLiteral("VEL_ARCHIVE_MASTER_TABLE")
                                             : QStringLiteral("VEL_ARCHIVE_MASTER_TABLE ") + alias;
        // The condition text starts with a space, so it can follow WHERE directly.
        const QString sql = QStringLiteral("SELECT ARCHIVE_RECORD_ID FROM ") + from + QStringLiteral(" WHERE")
                            + BuildTypeIdCondition(c.id, alias) + QStringLiteral(" ORDER BY ARCHIVE_RECORD_ID");
        EXPECT_EQ(column(sql).join(','), QString::fromLatin1(c.rows)) << c.id;
    }
}

// A flag is true only when the stored AUTO_ID is '是'; a missing name, an empty value and '否' all
// read as false, and a missing name reads as empty text.
TEST_F(LookupTest, SettingFlagsTextsAndWrites)
{
    db().exec(u8("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('空', ''), ('否值', '否'), ('是值', '是')"));
    EXPECT_FALSE(ReadSettingFlag(u8("没有")));
    EXPECT_FALSE(ReadSettingFlag(u8("空")));
    EXPECT_FALSE(ReadSettingFlag(u8("否值")));
    EXPECT_TRUE(ReadSettingFlag(u8("是值")));
    EXPECT_EQ(ReadSettingText(u8("没有")), "");

    testing_support::PromptRecorder prompts;
    WriteSetting(u8("提醒字段"), "DATE_FIELD1");
    EXPECT_EQ(ReadSettingText(u8("提醒字段")), "DATE_FIELD1");
    WriteSetting(u8("提醒字段"), u8("否"));
    // A second write to the same name replaces the value, leaving exactly one row.
    EXPECT_EQ(column(u8("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = '提醒字段'")), QStringList{u8("否")});
    // Names and values with quotes are stored as they are.
    WriteSetting(u8("查找字段"), "O'Brien");
    EXPECT_EQ(ReadSettingText(u8("查找字段")), "O'Brien");
    EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(LookupTest, ArchiveIdScopeAndWorkingDate)
{
    // With no stored setting the scope falls back to 0 instead of keeping 3; after "2" is stored
    // under 分类编号 it reads 2.
    ArchiveIdScope = 3;
    LoadArchiveIdScope();
    EXPECT_EQ(ArchiveIdScope, 0);
    WriteSetting(u8("分类编号"), "2");
    LoadArchiveIdScope();
    EXPECT_EQ(ArchiveIdScope, 2);

    // Cleared so the check proves RefreshSessionDate set it; the span is taken before the call, so
    // a midnight crossing still passes.
    SessionDate.clear();
    const testing_support::ClockSpan span;
    RefreshSessionDate();
    EXPECT_THAT(span.days(), testing::Contains(SessionDate));
    // The server dialect asks the server; its error reaches the caller and the
    // date conventions are put back.
    DatabaseSqlType = urSql_Server;
    EXPECT_THROW(RefreshSessionDate(), EngineError);
    // DatabaseSqlType is global, so it is reset for the tests that follow.
    DatabaseSqlType = urStandard;
    EXPECT_EQ(DateSeparator, QLatin1Char('-'));
}

TEST_F(LookupTest, FailedSettingWriteWarnsAndKeepsTheOldValue)
{
    WriteSetting(u8("分类编号"), "1");
    // The triggers abort every update and insert, so both rewriting an existing name and adding a
    // new one fail.
    db().exec("CREATE TRIGGER no_update BEFORE UPDATE ON SYS_ID_TABLE BEGIN SELECT RAISE(ABORT, 'locked'); END");
    db().exec("CREATE TRIGGER no_insert BEFORE INSERT ON SYS_ID_TABLE BEGIN SELECT RAISE(ABORT, 'locked'); END");
    testing_support::PromptRecorder prompts;
    WriteSetting(u8("分类编号"), "2");
    WriteSetting(u8("新设置"), "x");
    // Each failed write shows one message; the old value stays and the new name is not stored.
    EXPECT_EQ(prompts.texts(), (QStringList{u8("参数保存过程发生错误"), u8("参数保存过程发生错误")}));
    EXPECT_EQ(ReadSettingText(u8("分类编号")), "1");
    EXPECT_EQ(ReadSettingText(u8("新设置")), "");
}

TEST_F(LookupTest, TypePathJoinsTheNamesOutermostFirst)
{
    // The walk goes C → 001001 → 001 → G001, which has no row, so it stops there; names are joined
    // with single spaces.
    addType("001", "A", "G001");
    addType("001001", "B", "001");
    addType("001001001", "C", "001001");
    EXPECT_EQ(GetArchiveTypePath("001001001"), "A B C");
    EXPECT_EQ(GetArchiveTypePath("001"), "A");
    EXPECT_EQ(GetArchiveTypePath("009"), "");
    // Unknown ids and text holding quotes or OR match no row and give an empty path.
    EXPECT_EQ(GetArchiveTypePath("' OR '1'='1"), "");
}

TEST_F(LookupTest, TypePathReportsACircleOfParents)
{
    // 001 → 001001001 → 001001 → 001 forms a loop; the error carries the id the walk started from.
    addType("001", "A", "001001001");
    addType("001001", "B", "001");
    addType("001001001", "C", "001001");
    addType("002", "D", "002");
    try {
        GetArchiveTypePath("001001");
        FAIL() << "no error for a circle";
    } catch (const ArchiveTypeCycleError &e) {
        EXPECT_EQ(e.typeId(), "001001");
    }
    // A type that is its own parent is a one-step loop and also throws.
    EXPECT_THROW(GetArchiveTypePath("002"), ArchiveTypeCycleError);
}

TEST_F(LookupTest, ProgramNamesAreReadCutAndRenamed)
{
    EXPECT_EQ(GetProgramName("1", "3", u8("查询管理")), u8("档案明细资料"));
    EXPECT_EQ(GetProgramName("1", "2", u8("查询管理")), u8("档案资料录入编辑管理"));
    EXPECT_EQ(GetProgramName("1", "3", ""), u8("档案明细资料查询管理"));
    // Non-numeric ids match nothing and give an empty name.
    EXPECT_EQ(GetProgramName("1 OR 1=1", "3", ""), "");

    // Returns true when a row changed; the quote is stored as it is, and the new name lacks the
    // suffix, so it is read back whole.
    EXPECT_TRUE(UpdateProgramName(u8("卷内'文件"), "1", "3", u8("查询管理")));
    EXPECT_EQ(GetProgramName("1", "3", u8("查询管理")), u8("卷内'文件"));
    EXPECT_FALSE(UpdateProgramName(u8("x"), "9", "9", ""));
    EXPECT_FALSE(UpdateProgramName(u8("x"), "1", "3 OR 1=1", ""));
    EXPECT_EQ(column("SELECT COUNT(*) FROM SYS_PROGRAM_TABLE WHERE PROGRAM_NAME = 'x'"), QStringList{"0"});
}

TEST_F(LookupTest, CodePickerFindsStoredValuesContainingTheTypedText)
{
    db().exec(u8("INSERT INTO VEL_ARCHIVE_NAME_TABLE (ARCHIVE_NAME) VALUES ('O''Neil 合同'), ('合同书'), ('报告')"));
    db().exec(u8("INSERT INTO VEL_DETAIL_TEXT_FIELD12_TABLE (DETAIL_TEXT_FIELD12) VALUES ('甲'), ('乙')"));
    testing_support::PromptRecorder prompts;

    // What the user saw in the row chooser; the user picks the last row.
    struct Seen
    {
        QStringList rows;
        QString label;
        QColor colour;
        QString title;
    } seen;
    // Records what the chooser showed: the first column's label, the grid colour, the title and
    // every row, walked from First to Eof. It then moves to the last row and clicks OK, so the
    // picker takes that row; the dialog result is returned so the picker sees it accepted.
    auto chooseLast = [&](QDialog *d) {
        auto *form = static_cast<TSelectForm *>(d);
        SqlQuery &q = *form->Query_Select;
        seen.rows.clear();
        seen.label = q.Fields(0)->DisplayLabel();
        seen.colour = form->DBGrid->Color();
        seen.title = form->windowTitle();
        for (q.First(); !q.Eof(); q.Next())
            seen.rows << q.Fields(0)->AsString();
        q.Last();
        form->Button_OK->click();
        return form->result();
    };

    // A typed quote finds the row that holds it.
    QString value = "O'Neil", id;
    prompts.onDialog(chooseLast);
    // Only the row containing "O'Neil" matches, so the chooser lists one row, and id becomes "0".
    PickArchiveName(value, id, u8("档案名称"));
    EXPECT_EQ(seen.rows, QStringList{u8("O'Neil 合同")});
    EXPECT_EQ(seen.label, u8("档案名称"));
    EXPECT_EQ(value, u8("O'Neil 合同"));
    EXPECT_EQ(id, "0");
    EXPECT_EQ(seen.colour, EditColor);
    EXPECT_EQ(seen.title, u8("数据选择窗口"));

    // An empty text lists the whole table in order.
    value.clear();
    id.clear();
    prompts.onDialog(chooseLast);
    PickArchiveName(value, id, u8("档案名称"));
    EXPECT_EQ(seen.rows.size(), 3);
    EXPECT_EQ(value, seen.rows.last());

    // Closing the chooser changes nothing.
    value = u8("合同");
    id.clear();
    prompts.onDialog([](QDialog *d) {
        static_cast<TSelectForm *>(d)->Button_Cancel->click();
        return d->result();
    });
    PickArchiveName(value, id, u8("档案名称"));
    EXPECT_EQ(value, u8("合同"));
    EXPECT_EQ(id, "");

    prompts.onDialog(chooseLast);
    value = u8("乙");
    // Field number 12 reads VEL_DETAIL_TEXT_FIELD12_TABLE; only '乙' contains the text, so it is
    // the last row and is picked.
    PickDetailTextField(12, value, id, u8("备注"));
    EXPECT_EQ(value, u8("乙"));
    EXPECT_EQ(id, "0");

    // No match: a message naming the field, nothing changed, no chooser.
    value = "%' --";
    id.clear();
    // No stored value contains this text, so no chooser opens and the message names the field by
    // its label.
    PickTextField(3, value, id, u8("保管期限"));
    EXPECT_EQ(prompts.lastText(), u8("不能找到符合查找条件的保管期限"));
    EXPECT_EQ(value, "%' --");
    EXPECT_EQ(id, "");
    EXPECT_FALSE(IsCodeTableColumn("TEXT_FIELD13"));
    // TEXT_FIELD13 is not one of the 26 code-table columns.
    EXPECT_EQ(CodeTableColumns().size(), 26);
}

TEST_F(LookupTest, LendStatusGivesAConditionForTheFindDialog)
{
    testing_support::PromptRecorder prompts;
    const struct {
        const char *answer;
        const char *alias;
        const char *id;
    } cases[] = {
        {"未归还", "A", " (A.RETURN_DATE IS NULL)@"},
        {"未归还", "", " (RETURN_DATE IS NULL)@"},
        {"已归还", "L", " (NOT(L.RETURN_DATE IS NULL))@"},
        {"已归还", "", " (NOT(RETURN_DATE IS NULL))@"},
    };
    for (const auto &c : cases) {
        QString value = "typed", id;
        // The lambda takes c by reference and is set again on each pass, before PickLendStatus
        // runs.
        prompts.onDialog([&](QDialog *d) {
            auto *form = static_cast<TFindStatusForm *>(d);
            form->VelComboBox1->setCurrentIndex(form->VelComboBox1->findText(u8(c.answer)));
            form->Button_ok->click();
            return form->result();
        });
        PickLendStatus(value, id, c.alias);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(value, u8(c.answer));
    }
    // OK without a state is refused; closing changes nothing.
    QString value = "typed", id;
    // OK with no state only shows a message and leaves the dialog open, so Close is what ends it.
    prompts.onDialog([](QDialog *d) {
        auto *form = static_cast<TFindStatusForm *>(d);
        form->Button_ok->click();
        form->Button_Close->click();
        return form->result();
    });
    PickLendStatus(value, id, "A");
    EXPECT_EQ(prompts.lastText(), u8("必须选择状态"));
    EXPECT_EQ(value, "typed");
    EXPECT_EQ(id, "");
}

TEST_F(LookupTest, ShowPictureShowsALoadedPictureOrWarns)
{
    // The file has no extension; the separate name "照片.BMP" is passed as the third argument, and
    // the image loads at 40×30.
    const QString file = filePath("B230101120000");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(file, "BMP"));
    testing_support::PromptRecorder prompts;
    QString title;
    QSize size;
    prompts.onDialog([&](QDialog *d) {
        title = d->windowTitle();
        size = static_cast<TShowPictureForm *>(d)->pictureSize();
        return int(QDialog::Accepted);
    });
    ShowPicture(u8("图片显示窗口"), file, u8("照片.BMP"));
    EXPECT_EQ(title, u8("图片显示窗口"));
    EXPECT_EQ(size, QSize(40, 30));
    EXPECT_TRUE(prompts.texts().isEmpty());

    // A damaged file: the viewer's message, then ours, and no window.
    QFile damaged(filePath("B2"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a jpeg");
    damaged.close();
    title.clear();
    prompts.onDialog([&](QDialog *d) {
        title = d->windowTitle();
        return int(QDialog::Accepted);
    });
    // The load fails, so two messages appear in order and no dialog opens, leaving title empty.
    ShowPicture(u8("图片显示窗口"), filePath("B2"), "a.jpg");
    EXPECT_EQ(prompts.texts(), (QStringList{u8("图形文件装载过程发生错误"), u8("图片文件打开错误")}));
    EXPECT_EQ(title, "");
}

} // namespace
