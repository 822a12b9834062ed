// The find windows as a user works them: fields and relations chosen, values
// typed or picked, conditions added, removed and confirmed with keys and
// buttons; the result used by the calling window against a small table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "KeyTyping.h"
#include "framework/DateForm.h"
#include "framework/FindFormDialog.h"
#include "framework/FindSimpleFormDialog.h"
#include "framework/VelComboEdit.h"
#include "framework/VelEdit.h"
#include "platform/DataEngine.h"
#include "support/TestSupport.h"

using namespace FindCondition;
using testing_support::PromptRecorder;

namespace {

using testing_support::u8;

// Builds one field description from narrow literals; the alias defaults to "A", the alias select()
// gives FIND_T, so pieces such as A.NAME run unchanged against the test table. The value list is
// split on ";", as the value list boxes below show.
TFieldsData field(const char *name, const char *label, const char *type, const char *kind,
                  const char *alias = "A", const char *valueList = "")
{
    TFieldsData f;
    f.FieldName = u8(name);
    f.DisplayLabel = u8(label);
    f.FieldType = u8(type);
    f.FindType = u8(kind);
    f.TableAlias = u8(alias);
    f.ValueList = u8(valueList);
    return f;
}

// The fields of a lending-like list window.
TFieldsDataArray lendingFields()
{
    // Eight fields, but the first test expects only six captions in ComboBox1: the uncaptioned
    // year field and the field with no find kind are left out. The offered order is 状态, 名称, 金额,
    // 日期, 类别, 状态值, and FieldIndex counts against that list. STATUS has no alias and no value list,
    // so its condition comes wholly from the id the pop-up returns.
    auto fields = makeSharedArray<TFieldsData>();
    *fields = {
        field("STATUS", "状态", "C", "BF", "", "已归还;未归还"),
        field("NAME", "名称", "C", "T"),
        field("AMOUNT", "金额", "N", "T"),
        field("MADE", "日期", "D", "D"),
        field("MADE", "", "D", "Y", "A", "年月"), // no caption: not offered
        field("KIND_ID", "类别", "C", "BS"),
        field("STOP", "状态值", "C", "B", "A", "有效;停用"),
        field("NOTE", "备注", "C", ""), // no find kind: not offered
    };
    return fields;
}

// Collects every entry in index order, so the comparisons check order as well as content.
QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// A missing entry fails the test through ASSERT_GE, which returns only from this helper and leaves
// the caller running with a fatal failure recorded.
void choose(QComboBox *box, const QString &text)
{
    const int at = box->findText(text);
    ASSERT_GE(at, 0) << text.toStdString();
    box->setCurrentIndex(at);
}

// Shows the window as Execute would and waits until it is active.
void showActive(QDialog *d)
{
    // Focus checks such as hasFocus hold only once the window is active, so each handler calls
    // this first.
    d->show();
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
}

// Rejects only a window still showing; one that a button or key already closed keeps its result,
// so Accepted passes through unchanged.
int finish(QDialog *d)
{
    if (d->isVisible())
        d->reject();
    return d->result();
}

// The table the calling window searches (alias A).
class FindDialogs : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base class supplies the temporary folder that dbFolder() points into, so it must be
        // set up before the database opens.
        TempFolderTest::SetUp();
        db.open(dbFolder());
        db.exec("CREATE TABLE FIND_T (ID VARCHAR(10), NAME VARCHAR(20), AMOUNT REAL, MADE DATE,"
                " RETURN_DATE DATE, STOP VARCHAR(4))");
        // The doubled quotes store O'Brien and 张'三, the names used to check that typed quotes are
        // escaped. Row 4 has a NULL amount, and rows 1 and 3 have no return date.
        db.exec(u8("INSERT INTO FIND_T VALUES ('1','张三',5,'2000-08-08',NULL,'有效'),"
                   "('2','李四',4.5,'2000-08-09','2001-01-01','停用'),"
                   "('3','O''Brien',10,'2000-09-08',NULL,'有效'),"
                   "('4','张''三',NULL,'1999-08-08','2002-02-02','停用')"));
    }
    void TearDown() override
    {
        db.close();
        TempFolderTest::TearDown();
    }
    QStringList select(const QString &where)
    {
        QStringList ids;
        // The condition is spliced in raw after alias A. The rows are sorted by ID so each
        // expected list has one fixed order.
        auto st = db.prepare("SELECT A.ID FROM FIND_T A WHERE " + where + " ORDER BY A.ID");
        while (st->step())
            ids << st->value(0).toString();
        return ids;
    }
    Database db;
};

// ---- the multi-condition find ----------------------------------------------

TEST_F(FindDialogs, MultiShowsTheOfferedFieldsAndTheRelations)
{
    PromptRecorder rec;
    TFindFormDialog dialog;
    // Caption is joined with the fixed suffix to form the window title checked below.
    dialog.Caption = u8("档案借阅");
    dialog.ColorNotOnFocus = QColor(255, 255, 224);
    dialog.ColorOnFocus = QColor(Qt::cyan);
    dialog.SetFieldsData(lendingFields());
    // The form is the window the recorder hands to the handler, as the first check inside it
    // confirms.
    TVelFindForm *form = dialog.Form();
    rec.onDialog([&](QDialog *d) {
        EXPECT_EQ(d, form);
        showActive(d);
        EXPECT_EQ(d->windowTitle(), u8("档案借阅查找窗口"));
        EXPECT_EQ(items(form->ComboBox1), QStringList({u8("状态"), u8("名称"), u8("金额"), u8("日期"), u8("类别"),
                                                       u8("状态值")}));
        EXPECT_EQ(items(form->ComboBox2), QStringList({u8("相似"), u8("等于"), u8("不等于"), u8("小于等于"),
                                                       u8("大于等于")}));
        // With no FieldIndex or ConnectionIndex set, nothing is preselected. Sure and Clear stay
        // disabled until a line exists or is selected.
        EXPECT_EQ(form->ComboBox1->currentText(), QString());
        EXPECT_EQ(form->ComboBox2->currentText(), QString());
        EXPECT_TRUE(form->ComboBox1->hasFocus());
        EXPECT_FALSE(form->SureButton->isEnabled());
        EXPECT_FALSE(form->ClearButton->isEnabled());
        EXPECT_FALSE(form->AndButton->isChecked());
        EXPECT_FALSE(form->OrButton->isChecked());
        EXPECT_FALSE(form->AllDataButton->isVisible()); // no AllDataText
        EXPECT_EQ(form->size(), QSize(427, 273));
        // Unfocused boxes take ColorNotOnFocus and the focused box takes ColorOnFocus. Moving the
        // focus to ComboBox2 turns ComboBox1 back to the unfocused colour.
        EXPECT_EQ(form->TextEdit->Color(), QColor(255, 255, 224));
        EXPECT_EQ(form->ComboBox1->Color(), QColor(Qt::cyan)); // it has the focus
        form->ComboBox2->setFocus();
        EXPECT_EQ(form->ComboBox1->Color(), QColor(255, 255, 224));

        // A numeric field takes numbers only and has no "相似".
        choose(form->ComboBox1, u8("金额"));
        EXPECT_TRUE(form->TextEdit->isVisible());
        EXPECT_EQ(form->ComboBox2->findText(u8("相似")), -1);
        // The letter is dropped and the digits and point are kept, leaving 5.5.
        typeText(form->TextEdit, "5a.5");
        EXPECT_EQ(form->TextEdit->text(), "5.5");
        // A text field has it again; a value list field lists its values.
        choose(form->ComboBox1, u8("名称"));
        EXPECT_EQ(form->ComboBox2->itemText(0), u8("相似"));
        // Changing the field clears the value typed for the previous one.
        EXPECT_EQ(form->TextEdit->text(), QString());
        choose(form->ComboBox1, u8("状态值"));
        EXPECT_TRUE(form->ComboBox3->isVisible());
        EXPECT_FALSE(form->TextEdit->isVisible());
        EXPECT_EQ(items(form->ComboBox3), QStringList({u8("有效"), u8("停用")}));
        // Kind BS: read-only, blue, relation fixed to "等于".
        choose(form->ComboBox1, u8("类别"));
        EXPECT_TRUE(form->DateEdit->isVisible());
        EXPECT_TRUE(form->DateEdit->ReadOnly());
        EXPECT_EQ(form->DateEdit->palette().color(QPalette::Text), QColor(Qt::blue));
        EXPECT_EQ(form->ComboBox2->currentText(), u8("等于"));
        EXPECT_FALSE(form->ComboBox2->isEnabled());
        return finish(d);
    });
    // The handler rejected the window, so Execute reports false.
    EXPECT_FALSE(dialog.Execute());

    // Any non-empty AllDataText shows the button; here it is only a table name.
    dialog.AllDataText = "FIND_T";
    rec.onDialog([&](QDialog *d) {
        showActive(d);
        EXPECT_TRUE(form->AllDataButton->isVisible());
        return finish(d);
    });
    EXPECT_FALSE(dialog.Execute());
}

TEST_F(FindDialogs, MultiJoinsConditionsThatTheWindowRunsOnItsQuery)
{
    PromptRecorder rec;
    TFindFormDialog dialog;
    dialog.SetFieldsData(lendingFields());
    TVelFindForm *form = dialog.Form();
    rec.onDialog([&](QDialog *d) {
        showActive(d);
        choose(form->ComboBox1, u8("名称"));
        choose(form->ComboBox2, u8("相似"));
        typeText(form->TextEdit, u8("张"));
        // The first line needs no connective, and adding it enables Sure.
        QTest::mouseClick(form->DownButton, Qt::LeftButton);
        EXPECT_TRUE(form->SureButton->isEnabled());

        // The second condition waits for "并且" or "或者".
        choose(form->ComboBox1, u8("金额"));
        choose(form->ComboBox2, u8("大于等于"));
        typeText(form->TextEdit, "5");
        QTest::mouseClick(form->DownButton, Qt::LeftButton);
        // Neither And nor Or is checked yet, so the add is refused with a prompt. The list keeps
        // one line and the focus goes to AndButton for the choice.
        EXPECT_EQ(rec.lastText(), Msg::NoConnective);
        EXPECT_EQ(form->ListBox1->count(), 1);
        EXPECT_TRUE(form->AndButton->hasFocus());
        QTest::mouseClick(form->OrButton, Qt::LeftButton);
        QTest::mouseClick(form->DownButton, Qt::LeftButton);

        // A date in the wrong form is refused; the right one is added.
        choose(form->ComboBox1, u8("日期"));
        choose(form->ComboBox2, u8("大于等于"));
        EXPECT_EQ(form->ComboBox2->findText(u8("相似")), -1);
        // The month and day are not zero-padded, so the date is refused and the focus returns to
        // the date box.
        typeText(form->DateEdit, "2000-8-8");
        QTest::mouseClick(form->DownButton, Qt::LeftButton);
        EXPECT_EQ(rec.lastText(), Msg::BadDate);
        EXPECT_TRUE(form->DateEdit->hasFocus());
        form->DateEdit->clear();
        typeText(form->DateEdit, "2000-08-09");
        // The connective is read at each add. The second line took Or and this one takes And,
        // giving 或着 and then 并且 in the caption.
        QTest::mouseClick(form->AndButton, Qt::LeftButton);
        QTest::mouseClick(form->DownButton, Qt::LeftButton);
        EXPECT_EQ(form->ListBox1->count(), 3);
        // F3 confirms because Sure is enabled, so finish finds the window hidden and returns
        // Accepted.
        QTest::keyClick(form->ComboBox1, Qt::Key_F3);
        return finish(d);
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(rec.texts(), QStringList({Msg::NoConnective, Msg::BadDate}));
    EXPECT_FALSE(dialog.GetAllData());
    const QStringList pieces = dialog.GetConditions();
    // Text values are quoted, and 相似 wraps them in %. Numbers stay bare. A date becomes a yyyymmdd
    // number: 2000*10000 + 8*100 + 9 = 20000809. Each piece after the first starts with its
    // connective.
    EXPECT_EQ(pieces, QStringList({u8("A.NAME Like  '%张%'"), u8(" or A.AMOUNT >=  5"),
                                   u8(" and (10000 * EXTRACT(YEAR FROM A.MADE) +100 * EXTRACT(Month FROM A.MADE))"
                                      " + EXTRACT(DAY FROM A.MADE) >=  20000809")}));
    // Rows matching: 1 and 4 by name, and 3 by amount 10 >= 5 with made 20000908 >= 20000809. Row
    // 2 fails both, with a name of 李四 and an amount of 4.5 < 5.
    EXPECT_EQ(dialog.GetConditionCaption(),
              u8("查找条件： 名称 相似 张 或着 金额 大于等于 5 并且 日期 大于等于 2000-08-09"));
    // (张 or amount >= 5) and made >= 2000-08-09, read left to right by SQL's precedence:
    // 张 or (amount >= 5 and made >= 2000-08-09).
    EXPECT_EQ(select("(" + pieces.join(QString()) + ")"), QStringList({"1", "3", "4"}));

    // The conditions stay for the next search.
    rec.onDialog([&](QDialog *d) {
        showActive(d);
        // The list survives the earlier accept, so Sure is enabled again at once.
        EXPECT_EQ(form->ListBox1->count(), 3);
        EXPECT_TRUE(form->SureButton->isEnabled());
        QTest::keyClick(form->ListBox1, Qt::Key_F12);
        return finish(d);
    });
    // F12 cancels the window, and cancelling leaves the three conditions in place.
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.GetConditions().size(), 3);
}

TEST_F(FindDialogs, MultiDeletingTheFirstOfThreeConditions)
{
    PromptRecorder rec;
    TFindFormDialog dialog;
    dialog.SetFieldsData(lendingFields());
    TVelFindForm *form = dialog.Form();
    rec.onDialog([&](QDialog *d) {
        showActive(d);
        // The quotes in two of the values must come back doubled in the SQL.
        const char *values[] = {"O'Brien", "李四", "张'三"};
        for (const char *v : values) {
            choose(form->ComboBox1, u8("名称"));
            choose(form->ComboBox2, u8("等于"));
            // Choosing the same field again does not change the combo index, so the previous value
            // would otherwise stay in the box.
            form->TextEdit->clear();
            typeText(form->TextEdit, u8(v));
            // Or is pressed even before the first add, yet the first line carries no connective.
            QTest::mouseClick(form->OrButton, Qt::LeftButton);
            QTest::mouseClick(form->DownButton, Qt::LeftButton);
        }
        EXPECT_EQ(form->ListBox1->count(), 3);
        QListWidgetItem *first = form->ListBox1->item(0);
        // Clicking at the item's centre in the viewport selects it, which enables ClearButton.
        QTest::mouseClick(form->ListBox1->viewport(), Qt::LeftButton, {},
                          form->ListBox1->visualItemRect(first).center());
        EXPECT_TRUE(form->ClearButton->isEnabled());
        QTest::mouseClick(form->ClearButton, Qt::LeftButton);
        // The selection goes with the deleted line, so Clear disables again.
        EXPECT_FALSE(form->ClearButton->isEnabled());
        EXPECT_EQ(form->ListBox1->count(), 2);
        // The new first line has lost its 或着 prefix, and its SQL piece below has lost its " or ".
        // A leading connective would break the joined condition.
        EXPECT_EQ(form->ListBox1->item(0)->text(), u8(" 名称 等于 李四"));
        EXPECT_EQ(form->ListBox1->item(1)->text(), u8(" 或着 名称 等于 张'三"));
        QTest::mouseClick(form->SureButton, Qt::LeftButton);
        return finish(d);
    });
    ASSERT_TRUE(dialog.Execute());
    // 张'三 is written with its quote doubled, so the literal matches row 4; 李四 matches row 2.
    EXPECT_EQ(dialog.GetConditions(), QStringList({u8("A.NAME =  '李四'"), u8(" or A.NAME =  '张''三'")}));
    EXPECT_EQ(select("(" + dialog.GetConditions().join(QString()) + ")"), QStringList({"2", "4"}));
}

TEST_F(FindDialogs, MultiTakesPickedValuesFromTheWindowsPopUp)
{
    PromptRecorder rec;
    TFindFormDialog dialog;
    dialog.SetFieldsData(lendingFields());
    TVelFindForm *form = dialog.Form();
    QStringList asked;
    QString answer, answerId;
    // The pop-up gets the box's value, its id and the field name by reference. While answerId is
    // empty the handler leaves them unchanged, as a pop-up closed without a choice would.
    dialog.PopupWindow = [&](QString &value, QString &id, QString &fieldName) {
        asked << value + "|" + id + "|" + fieldName;
        if (!answerId.isEmpty()) {
            value = answer;
            id = answerId;
        }
    };
    rec.onDialog([&](QDialog *d) {
        showActive(d);
        // Kind BF: "等于" preselected and free until the picked id locks it.
        choose(form->ComboBox1, u8("状态"));
        // Kind BF preselects 等于 but leaves the relation box enabled.
        EXPECT_EQ(form->ComboBox2->currentText(), u8("等于"));
        EXPECT_TRUE(form->ComboBox2->isEnabled());
        choose(form->ComboBox2, u8("不等于"));
        // The first pop-up call returns nothing, so the box stays empty.
        QTest::keyClick(form->DateEdit, Qt::Key_Return); // nothing chosen
        EXPECT_EQ(form->DateEdit->text(), QString());
        answer = u8("未归还");
        // The trailing @ does not reach the condition piece expected below.
        answerId = " (A.RETURN_DATE IS NULL)@";
        QTest::mouseClick(form->DateEdit->button(), Qt::LeftButton);
        EXPECT_EQ(form->DateEdit->text(), u8("未归还"));
        // After the picked id is added, the relation is forced back to 等于 and disabled, although
        // 不等于 had been chosen.
        QTest::mouseClick(form->DownButton, Qt::LeftButton);
        EXPECT_FALSE(form->ComboBox2->isEnabled());
        EXPECT_EQ(form->ComboBox2->currentText(), u8("等于"));

        // Kind BS: the piece is the id the pop-up returned.
        choose(form->ComboBox1, u8("类别"));
        // Kind BS is read-only, so typed keys are ignored and the pop-up is the only way to a
        // value.
        typeText(form->DateEdit, "x");
        EXPECT_EQ(form->DateEdit->text(), QString()); // read-only
        // Adding with the box empty is refused with the NoValue prompt.
        QTest::mouseClick(form->DownButton, Qt::LeftButton);
        EXPECT_EQ(rec.lastText(), Msg::NoValue);
        answer = u8("甲类");
        answerId = " SUBSTRING(A.ID  FROM 1  FOR  1) = '1'";
        // Enter also opens the pop-up.
        QTest::keyClick(form->DateEdit, Qt::Key_Enter);
        QTest::mouseClick(form->OrButton, Qt::LeftButton);
        QTest::mouseClick(form->DownButton, Qt::LeftButton);
        QTest::keyClick(form->ListBox1, Qt::Key_F3);
        return finish(d);
    });
    ASSERT_TRUE(dialog.Execute());
    // Every call passes an empty value and id, including the second call for STATUS after the box
    // stayed empty. The refused add and the typed key made no call.
    EXPECT_EQ(asked, QStringList({"||STATUS", "||STATUS", "||KIND_ID"}));
    // The ids become the pieces as given: the first keeps its leading space, and the second gets "
    // or " before its own leading space.
    EXPECT_EQ(dialog.GetConditions(), QStringList({" (A.RETURN_DATE IS NULL)",
                                                   " or  SUBSTRING(A.ID  FROM 1  FOR  1) = '1'"}));
    EXPECT_EQ(dialog.GetConditionText(), u8(" 状态 等于 未归还 或着  类别 等于 甲类"));
    // RETURN_DATE is NULL for rows 1 and 3, and the first ID character is '1' only for row 1, so
    // together they give 1 and 3.
    EXPECT_EQ(select("(" + dialog.GetConditions().join(QString()) + ")"), QStringList({"1", "3"}));
}

TEST_F(FindDialogs, MultiDatePickerFillsTheDateBox)
{
    PromptRecorder rec;
    TFindFormDialog dialog;
    // Color is passed on to the date picker's calendar, as its check below shows.
    dialog.Color = QColor(Qt::yellow);
    dialog.SetFieldsData(lendingFields());
    TVelFindForm *form = dialog.Form();
    rec.onDialog([&](QDialog *d) {
        showActive(d);
        choose(form->ComboBox1, u8("日期"));
        typeText(form->DateEdit, "2004-02-29");
        // This handler is registered from inside the outer one and receives the picker that Return
        // opens from the date box.
        rec.onDialog([&](QDialog *p) {
            auto *picker = qobject_cast<TDateForm *>(p);
            EXPECT_NE(picker, nullptr);
            if (!picker)
                return int(QDialog::Rejected);
            EXPECT_EQ(picker->windowTitle(), u8("日期选择窗口"));
            EXPECT_EQ(picker->button_ok->text(), u8("确认[F3]"));
            EXPECT_EQ(picker->button_close->text(), u8("关闭[F12]"));
            EXPECT_EQ(picker->Calendar->palette().color(QPalette::Base), QColor(Qt::yellow));
            EXPECT_EQ(picker->Date(), QDate(2004, 2, 29)); // opens on the typed date
            picker->show();
            // The expected 2005-02-28 shows that a year on from 29 February 2004 lands on the
            // 28th, since 2005 has no 29 February.
            QTest::mouseClick(picker->SpeedButton2, Qt::LeftButton); // a year on
            QTest::keyClick(picker->Calendar, Qt::Key_F3);
            return picker->result();
        });
        QTest::keyClick(form->DateEdit, Qt::Key_Return);
        EXPECT_EQ(form->DateEdit->text(), "2005-02-28");
        // Closed without a choice, the box keeps its date.
        rec.onDialog([](QDialog *) { return int(QDialog::Rejected); });
        QTest::keyClick(form->DateEdit, Qt::Key_Return);
        EXPECT_EQ(form->DateEdit->text(), "2005-02-28");
        return finish(d);
    });
    EXPECT_FALSE(dialog.Execute());
}

TEST_F(FindDialogs, MultiOkNeedsAConditionAndAllDataEmptiesThem)
{
    PromptRecorder rec;
    TFindFormDialog dialog;
    dialog.AllDataText = "SELECT * FROM FIND_T";
    dialog.SetFieldsData(lendingFields());
    TVelFindForm *form = dialog.Form();
    rec.onDialog([&](QDialog *d) {
        showActive(d);
        // The button is disabled with an empty list, so a click would do nothing; calling the slot
        // shows the refusal. The window stays open and the focus goes to ComboBox1.
        form->SureButtonClick(); // F3 acts only while the button is enabled
        EXPECT_EQ(rec.lastText(), Msg::NoConditions);
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(form->ComboBox1->hasFocus());
        choose(form->ComboBox1, u8("名称"));
        choose(form->ComboBox2, u8("等于"));
        typeText(form->TextEdit, "x");
        QTest::mouseClick(form->DownButton, Qt::LeftButton);
        // The all-data choice accepts the window, drops the line just added and empties the list.
        QTest::mouseClick(form->AllDataButton, Qt::LeftButton);
        return finish(d);
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_TRUE(dialog.GetAllData());
    EXPECT_TRUE(dialog.GetConditions().isEmpty());
    EXPECT_EQ(form->ListBox1->count(), 0);

    // New fields clear the conditions and the choices.
    rec.onDialog([&](QDialog *d) {
        showActive(d);
        choose(form->ComboBox1, u8("名称"));
        choose(form->ComboBox2, u8("等于"));
        typeText(form->TextEdit, "x");
        QTest::mouseClick(form->DownButton, Qt::LeftButton);
        QTest::mouseClick(form->SureButton, Qt::LeftButton);
        return finish(d);
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_FALSE(dialog.GetAllData());
    // Setting fields again clears the kept conditions and empties ComboBox1; the first test sees
    // the box filled once the window is shown.
    dialog.SetFieldsData(lendingFields());
    EXPECT_TRUE(dialog.GetConditions().isEmpty());
    EXPECT_EQ(form->ComboBox1->count(), 0);
}

TEST_F(FindDialogs, MultiKeysMoveBetweenTheBoxes)
{
    PromptRecorder rec;
    TFindFormDialog dialog;
    dialog.FieldIndex = 5;      // 状态值 (kind B)
    dialog.ConnectionIndex = 1; // 不等于 once "相似" is gone
    // Both indices apply to the offered lists. Field 5 is 状态值, and since kind B has no 相似,
    // relation 1 is 不等于.
    dialog.SetFieldsData(lendingFields());
    TVelFindForm *form = dialog.Form();
    rec.onDialog([&](QDialog *d) {
        showActive(d);
        EXPECT_EQ(form->ComboBox1->currentText(), u8("状态值"));
        EXPECT_EQ(form->ComboBox2->currentText(), u8("不等于"));
        EXPECT_TRUE(form->ComboBox1->hasFocus());
        // Return and Right move forward, and Left moves back. Kind B shows ComboBox3 for the
        // value.
        QTest::keyClick(form->ComboBox1, Qt::Key_Return);
        EXPECT_TRUE(form->ComboBox2->hasFocus());
        QTest::keyClick(form->ComboBox2, Qt::Key_Return);
        EXPECT_TRUE(form->ComboBox3->hasFocus());
        QTest::keyClick(form->ComboBox3, Qt::Key_Left);
        EXPECT_TRUE(form->ComboBox2->hasFocus());
        QTest::keyClick(form->ComboBox2, Qt::Key_Return);
        QTest::keyClick(form->ComboBox3, Qt::Key_Right);
        EXPECT_TRUE(form->AndButton->hasFocus() || form->OrButton->hasFocus());
        // F3 acts only while Sure is enabled. With no line yet it does nothing and gives no
        // prompt.
        QTest::keyClick(form->TextEdit, Qt::Key_F3); // no line yet: nothing happens
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(rec.texts().isEmpty());
        // F12 rejects the window itself, so the handler reads the result directly instead of
        // calling finish.
        QTest::keyClick(form->ComboBox1, Qt::Key_F12);
        EXPECT_FALSE(d->isVisible());
        return d->result();
    });
    EXPECT_FALSE(dialog.Execute());
}

// ---- the single-condition find ---------------------------------------------

TFieldsDataArray userFields()
{
    // NAME appears twice: once as free text and once as kind S, whose values come from SelectSQL.
    auto fields = makeSharedArray<TFieldsData>();
    *fields = {
        field("NAME", "用户姓名", "C", "T"),
        field("AMOUNT", "金额", "N", "T"),
        field("STOP", "用户状态", "C", "B", "A", "有效;停用"),
        field("MADE", "日期", "D", "D"),
        field("NAME", "姓名列表", "C", "S"),
    };
    return fields;
}

TEST_F(FindDialogs, SingleBuildsOneConditionForTheWindowsQuery)
{
    PromptRecorder rec;
    TFindSimpleFormDialog dialog;
    dialog.AllDataText = "SELECT * FROM FIND_T A";
    dialog.SetFieldsData(userFields());
    // Kind S: the window lists the values of the field it is given.
    QStringList listed;
    // The handler gets the field name and the combo to fill, and it lists that field's distinct
    // values in ID order. The check after the loop expects a single call, with NAME, across all
    // six searches, so the list is filled once and kept.
    dialog.SelectSQL = [&](QString &value, QComboBox *list) {
        listed << value;
        auto st = db.prepare("SELECT DISTINCT " + value + " FROM FIND_T ORDER BY ID");
        while (st->step())
            list->addItem(st->value(0).toString());
    };
    TVelFindSimpleForm *form = dialog.Form();
    struct Step
    {
        const char *field, *relation, *value;
        const char *condition;
        const char *rows;
    };
    // Unlike the multi-condition pieces, these have one space after the operator. Rows: the date
    // limit 20000808 admits row 1 (2000-08-08) and row 4 (1999). A NULL amount keeps row 4 out of
    // >= 5.
    const Step steps[] = {
        {"用户姓名", "相似", "张", "A.NAME Like '%张%'", "1 4"},
        {"用户姓名", "等于", "O'Brien", "A.NAME = 'O''Brien'", "3"},
        {"金额", "大于等于", "5", "A.AMOUNT >= 5", "1 3"},
        {"用户状态", "等于", "停用", "A.STOP = '停用'", "2 4"},
        {"日期", "小于等于", "2000-08-08",
         "(10000 * EXTRACT(YEAR FROM A.MADE) +100 * EXTRACT(Month FROM A.MADE)) + EXTRACT(DAY FROM A.MADE) <= 20000808",
         "1 4"},
        {"姓名列表", "等于", "张'三", "A.NAME = '张''三'", "4"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.condition);
        rec.onDialog([&](QDialog *d) {
            showActive(d);
            EXPECT_EQ(d->windowTitle(), u8("查找窗口"));
            EXPECT_EQ(d->size(), QSize(427, 137));
            choose(form->ComboBox1, u8(s.field));
            choose(form->ComboBox2, u8(s.relation));
            // Value list kinds show ComboBox3, and the other kinds show either TextEdit or
            // DateEdit, so the visible one is filled.
            if (form->ComboBox3->isVisible()) {
                choose(form->ComboBox3, u8(s.value));
            } else {
                QLineEdit *box = form->TextEdit->isVisible() ? static_cast<QLineEdit *>(form->TextEdit)
                                                             : form->DateEdit;
                box->clear(); // the value of the previous search stays in the box
                typeText(box, u8(s.value));
            }
            // F3 from the relation box confirms the single find without a click on Sure.
            QTest::keyClick(form->ComboBox2, Qt::Key_F3);
            return finish(d);
        });
        ASSERT_TRUE(dialog.Execute());
        EXPECT_FALSE(dialog.GetAllData());
        EXPECT_EQ(dialog.GetCondition(), u8(s.condition));
        // The space-separated id string becomes the expected ordered list of IDs.
        EXPECT_EQ(select(dialog.GetCondition()), QString::fromLatin1(s.rows).split(' '));
    }
    EXPECT_TRUE(rec.texts().isEmpty());
    EXPECT_EQ(listed, QStringList({"NAME"}));
    EXPECT_EQ(items(form->ComboBox3), QStringList({u8("张三"), u8("李四"), "O'Brien", u8("张'三")}));

    // "全部数据" after a search leaves no condition behind.
    rec.onDialog([&](QDialog *d) {
        showActive(d);
        // An all-data choice after a search clears the condition that search left behind.
        QTest::mouseClick(form->AllDataButton, Qt::LeftButton);
        return finish(d);
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_TRUE(dialog.GetAllData());
    EXPECT_EQ(dialog.GetCondition(), QString());
}

TEST_F(FindDialogs, SingleRefusesAndStaysOpen)
{
    PromptRecorder rec;
    TFindSimpleFormDialog dialog;
    dialog.SetFieldsData(userFields());
    TVelFindSimpleForm *form = dialog.Form();
    rec.onDialog([&](QDialog *d) {
        showActive(d);
        // AllDataText is empty in this test, so the button is hidden.
        EXPECT_FALSE(form->AllDataButton->isVisible());
        // The checks run field, relation, value. Each refusal warns, focuses the missing box and
        // keeps the window open.
        QTest::mouseClick(form->SureButton, Qt::LeftButton);
        EXPECT_EQ(rec.lastText(), Msg::NoField);
        choose(form->ComboBox1, u8("用户姓名"));
        QTest::mouseClick(form->SureButton, Qt::LeftButton);
        EXPECT_EQ(rec.lastText(), Msg::NoRelation);
        EXPECT_TRUE(form->ComboBox2->hasFocus());
        choose(form->ComboBox2, u8("等于"));
        QTest::mouseClick(form->SureButton, Qt::LeftButton);
        EXPECT_EQ(rec.lastText(), Msg::NoValue);
        EXPECT_TRUE(form->TextEdit->hasFocus());
        EXPECT_TRUE(d->isVisible());
        return finish(d);
    });
    EXPECT_FALSE(dialog.Execute());
    // Each of the three refusals is reported with this title and with the warning kind.
    EXPECT_EQ(rec.messages().front().title, u8("提示信息"));
    EXPECT_EQ(rec.messages().front().kind, UserPrompts::Kind::Warning);

    // The choice stays for the next showing: the value is all that is missing.
    rec.onDialog([&](QDialog *d) {
        showActive(d);
        EXPECT_EQ(form->ComboBox1->currentText(), u8("用户姓名"));
        EXPECT_EQ(form->ComboBox2->currentText(), u8("等于"));
        // Enter and Right move on, Left moves back.
        form->ComboBox1->setFocus();
        QTest::keyClick(form->ComboBox1, Qt::Key_Right);
        EXPECT_TRUE(form->ComboBox2->hasFocus());
        QTest::keyClick(form->ComboBox2, Qt::Key_Enter);
        EXPECT_TRUE(form->TextEdit->hasFocus());
        QTest::keyClick(form->TextEdit, Qt::Key_Left);
        EXPECT_TRUE(form->ComboBox2->hasFocus());
        typeText(form->TextEdit, u8("李四"));
        QTest::keyClick(form->TextEdit, Qt::Key_F3);
        return finish(d);
    });
    ASSERT_TRUE(dialog.Execute());
    // The field and relation kept from the first showing, plus the typed value, make the whole
    // condition.
    EXPECT_EQ(dialog.GetCondition(), u8("A.NAME = '李四'"));
}

TEST(FindSimpleFormDialog, LanguageChoosesTheFont)
{
    // The font is chosen by language alone: GB gives 9 point and BIG5 gives 11 point.
    const QFont gb = TFindSimpleFormDialog::LanguageFont(GB);
    const QFont big5 = TFindSimpleFormDialog::LanguageFont(BIG5);
    EXPECT_EQ(gb.family(), u8("宋体"));
    EXPECT_EQ(gb.pointSize(), 9);
    EXPECT_EQ(big5.family(), u8("新細明體"));
    EXPECT_EQ(big5.pointSize(), 11);

    PromptRecorder rec;
    TFindSimpleFormDialog dialog;
    // The language is read when the window is built for Execute, so the shown window carries the
    // BIG5 font.
    dialog.Language = BIG5;
    dialog.SetFieldsData(userFields());
    rec.onDialog([&](QDialog *d) {
        EXPECT_EQ(d->font().family(), u8("新細明體"));
        // The window is checked without being shown or used, then rejected.
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(dialog.Execute());
}

} // namespace
