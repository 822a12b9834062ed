// An edit beside another program writing the register: the edit starts from
// the record as the file holds it, a save writes only what the user changed
// (another program's change of another column is kept), and a save over a
// column another program changed since the edit started is refused, nothing
// of it written. The other program is a process of its own.
#include "VelQueryFixture.h"

#include "support/OtherProgram.h"

namespace {

using testing_support::otherProgramCommits;
using testing_support::u8;

class EditBesideAnotherProgram : public VelQueryFixture
{
protected:
    void SetUp() override
    {
        VelQueryFixture::SetUp();
        q = masterQuery();
        // The stamps an edit sets, as the archive window's edit rules do.
        auto edits = makeSharedArray<TEditData>();
        edits->push_back({"EDIT_NAME", "", u8("张三")});
        q->SetEditData(edits);
        q->OpenQuery();
        ASSERT_TRUE(q->Locate("ARCHIVE_RECORD_ID", "A1"));
    }
    void other(const QString &sql) { otherProgramCommits(db.filePath(), sql); }
    QString stored(const char *column)
    {
        return rows(QStringLiteral("SELECT %1 FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'")
                        .arg(QLatin1String(column)))
            .value(0);
    }
    QString shown(const char *field) { return q->FieldByName(field).AsString(); }

    TVelQuery *q = nullptr;
};

} // namespace

// Another program's change, before the edit starts or while it runs, of a
// column the user leaves alone is kept, and the list shows it; so are its
// stamps, which the edit's own stamps replace.
TEST_F(EditBesideAnotherProgram, AChangeOfAnotherColumnIsKept)
{
    for (const bool beforeEdit : {true, false}) {
        SCOPED_TRACE(beforeEdit ? "changed before the edit" : "changed during the edit");
        const QString number = beforeEdit ? "77" : "78";
        const QString change = QStringLiteral("UPDATE VEL_ARCHIVE_MASTER_TABLE SET NUMBER_FIELD1 = %1,"
                                              " EDIT_NAME = 'other' WHERE ARCHIVE_RECORD_ID = 'A1'")
                                   .arg(number);
        if (beforeEdit)
            other(change);
        q->EditRecord();
        if (beforeEdit)
            EXPECT_EQ(shown("NUMBER_FIELD1"), number); // the edit starts from the file
        else
            other(change);
        q->FieldByName("ARCHIVE_NAME").setAsString(beforeEdit ? u8("改名一") : u8("改名二"));
        q->SaveRecord();
        ASSERT_TRUE(q->Succeeded);
        EXPECT_EQ(stored("NUMBER_FIELD1"), number);
        EXPECT_EQ(stored("ARCHIVE_NAME"), beforeEdit ? u8("改名一") : u8("改名二"));
        EXPECT_EQ(stored("EDIT_NAME"), u8("张三"));
        EXPECT_EQ(q->State(), DataSetState::Browse);
        EXPECT_EQ(shown("NUMBER_FIELD1"), number);
    }
    EXPECT_TRUE(prompts.messages().empty());
}

// The same column changed by another program while the user edits it: the
// save is refused and says so, the other program's value stays, and the
// user's edit stays open; cancelled and started again, the edit shows the
// other program's value and saves.
TEST_F(EditBesideAnotherProgram, TheSameColumnChangedElsewhereIsRefused)
{
    q->EditRecord();
    q->FieldByName("ARCHIVE_NAME").setAsString(u8("我的名称"));
    other(u8("UPDATE VEL_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = '他人的名称', NUMBER_FIELD1 = 5"
             " WHERE ARCHIVE_RECORD_ID = 'A1'"));
    q->SaveRecord();
    EXPECT_FALSE(q->Succeeded);
    EXPECT_EQ(q->State(), DataSetState::Edit);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(prompts.lastText().startsWith(u8("该记录已被其它用户修改或在其它窗口被修改："))) << prompts.lastText().toStdString();
    EXPECT_TRUE(prompts.lastText().contains(q->FieldByName("ARCHIVE_NAME").DisplayLabel()));
    EXPECT_EQ(q->Refused().FieldName, "ARCHIVE_NAME");
    EXPECT_EQ(stored("ARCHIVE_NAME"), u8("他人的名称"));
    EXPECT_EQ(stored("EDIT_NAME"), "<null>");

    q->CancelRecord();
    q->EditRecord();
    EXPECT_EQ(shown("ARCHIVE_NAME"), u8("他人的名称"));
    q->FieldByName("ARCHIVE_NAME").setAsString(u8("我的名称"));
    q->SaveRecord();
    EXPECT_TRUE(q->Succeeded);
    EXPECT_EQ(stored("ARCHIVE_NAME"), u8("我的名称"));
    EXPECT_EQ(stored("NUMBER_FIELD1"), "5");
}

// A record another program deleted after the list read it cannot be edited:
// the edit is refused in the words of a deletion elsewhere, before the user
// types anything.
TEST_F(EditBesideAnotherProgram, ARecordDeletedElsewhereIsNotEdited)
{
    other("DELETE FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A1'");
    expectAbort([&] { q->EditRecord(); });
    EXPECT_EQ(q->State(), DataSetState::Browse);
    EXPECT_EQ(prompts.texts(), QStringList{u8("该记录已被其它用户删除或在其它窗口被删除")});
    EXPECT_EQ(masterIds(), QStringList({"A2", "A3"}));
}
