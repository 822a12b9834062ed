// An archives office's first day with the program, from the first start on an
// empty data folder to a repair, driven only through the program's windows:
// each step presses the keys and buttons a user presses, answers the
// dialogs the user answers, then checks what the user sees and what the
// database holds. The steps build on each other, so the journey is one test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidgetItem>
#include <xlsxwriter.h>

#include "app/DataRebuildForm.h"
#include "app/EnrolForm.h"
#include "app/HelpWindow.h"
#include "app/LogonForm.h"
#include "app/MainForm.h"
#include "app/ProgramEntry.h"
#include "app/SetAutoIDForm.h"
#include "ui_MainForm.h"
#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "definitions/ArchiveTypeForm.h"
#include "framework/DirOpenForm.h"
#include "framework/ErrorMsgForm.h"
#include "framework/FieldLayoutPanel.h"
#include "framework/FindFormDialog.h"
#include "framework/KeyTyping.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/SelectItemForm.h"
#include "framework/SelectItemQueryForm.h"
#include "framework/Vel3DLabel.h"
#include "framework/VelDBEdit.h"
#include "framework/VelEdit.h"
#include "framework/VelRadioGroup.h"
#include "framework/VelTreeView.h"
#include "framework/WindowMessages.h"
#include "import/IntoArchiveForm.h"
#include "import/SelectExcelFieldForm.h"
#include "import/SelectExcelIntoForm.h"
#include "platform/AliasConfig.h"
#include "platform/DataEngine.h"
#include "platform/SettingsStore.h"
#include "platform/ShellOpen.h"
#include "platform/SilentAbort.h"
#include "records/ArchiveForm.h"
#include "records/EditArchivesForm.h"
#include "reports/SelectPrintTableForm.h"
#include "support/TestSupport.h"

using namespace testing_support;

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(", ").toStdString() << ']'; }

namespace {

QString u8(const char *s) { return QString::fromUtf8(s); }

class JourneyTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ResetGlobalState();
        QFile::remove(SettingsStore::filePath());
        data = filePath("Data");
        backups = filePath("backups");
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(QDir().mkpath(backups));
        ASSERT_TRUE(AliasConfig::setAlias(AliasConfig::DefaultAlias, data));
        SetStartupChoiceHook({});
        ShellOpen::setHandler([this](const QString &path) {
            opened << path;
            return true;
        });
    }
    void TearDown() override
    {
        closeHelp();
        FinishApplication();
        ShellOpen::setHandler({});
        QFile::remove(SettingsStore::filePath());
        TempFolderTest::TearDown();
    }

    static Database &db() { return Database::instance(); }
    // What the database holds: the first column of every row, "-" for NULL.
    static QStringList column(const QString &sql)
    {
        QStringList out;
        auto st = db().prepare(sql);
        while (st->step())
            out << (st->isNull(0) ? QStringLiteral("-") : st->value(0).toString());
        return out;
    }
    static int count(const QString &sql) { return db().scalar(sql).toInt(); }
    static int records() { return count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE"); }

    QAction *menuItem(const char *name) const { return MainForm->findChild<QAction *>(name); }
    template <class Window> Window *window(const char *name) const
    {
        return qobject_cast<Window *>(FindTopLevelWindow(QString::fromLatin1(name)));
    }
    // A press of a button; a refusal unwinds with a silent abort, which the
    // event loop drops.
    static void click(QAbstractButton *button)
    {
        try {
            button->click();
        } catch (const SilentAbort &) {
        }
        QApplication::processEvents();
    }
    static void closeHelp()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<THelpForm *>(w) && w->isVisible())
                w->close();
    }
    static void typeInto(QWidget *edit, const QString &text)
    {
        edit->setFocus();
        if (auto *line = qobject_cast<QLineEdit *>(edit))
            line->selectAll();
        typeText(edit, text);
    }
    static void press(Qt::Key key, QWidget *fallback)
    {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target ? target : fallback, key);
        QApplication::processEvents();
    }
    static QTreeWidgetItem *selectType(TVelTreeView *tree, const QString &id)
    {
        QTreeWidgetItem *node = SelectArchiveTypeNode(*tree, id);
        QApplication::processEvents();
        return node;
    }
    static QStringList listed(TVelQuery *q, const char *field = "ARCHIVE_NAME")
    {
        QStringList out;
        if (!q->Active())
            return out;
        for (q->First(); !q->Eof(); q->Next())
            out << q->FieldByName(QString::fromLatin1(field)).AsString();
        q->First();
        return out;
    }

    // The find dialog of a list window: "全部数据", or one condition.
    void answerFindAll()
    {
        prompts.onDialog([](QDialog *d) {
            d->show();
            d->findChild<QPushButton *>("AllDataButton")->click();
            return d->result();
        });
    }
    void answerFind(const QString &caption, const QString &relation, const QString &value)
    {
        prompts.onDialog([=](QDialog *d) {
            auto *find = qobject_cast<TVelFindForm *>(d);
            EXPECT_NE(find, nullptr);
            if (!find)
                return int(QDialog::Rejected);
            find->show();
            find->ComboBox1->setCurrentIndex(find->ComboBox1->findText(caption));
            find->ComboBox2->setCurrentIndex(find->ComboBox2->findText(relation));
            find->TextEdit->setText(value);
            find->DownButton->click();
            find->SureButton->click();
            return find->result();
        });
    }
    // A chooser of radio items (sort order, batch jobs): item n, 1-based.
    void answerChoice(int n)
    {
        prompts.onDialog([n](QDialog *d) {
            d->show();
            if (auto *items = qobject_cast<SelectItemDialog *>(d)) {
                items->RadioGroup->setItemIndex(n - 1);
                items->Button_ok->click();
            } else if (auto *query = qobject_cast<TSelectItemQueryForm *>(d)) {
                query->RadioGroup->setItemIndex(n - 1);
                query->Button_ok->click();
            } else {
                ADD_FAILURE() << "not a chooser: " << d->metaObject()->className();
                return int(QDialog::Rejected);
            }
            return d->result();
        });
    }
    void answerTypePicker(const QString &id)
    {
        prompts.onDialog([id](QDialog *d) {
            auto *picker = qobject_cast<TSelectArchivesTypeForm *>(d);
            EXPECT_NE(picker, nullptr);
            if (!picker)
                return int(QDialog::Rejected);
            picker->show();
            SelectArchiveTypeNode(*picker->VelTreeView, id);
            picker->Button_ok->click();
            return picker->result();
        });
    }
    void answerFolder(const QString &folder)
    {
        prompts.onDialog([folder](QDialog *d) {
            auto *dirs = qobject_cast<TDirOpenForm *>(d);
            EXPECT_NE(dirs, nullptr);
            if (!dirs)
                return int(QDialog::Rejected);
            dirs->show();
            dirs->Edit1->setText(folder);
            dirs->button_ok->click();
            return dirs->result();
        });
    }
    // A workbook whose first row holds the titles; every cell as text.
    QString writeBook(const QString &name, const QStringList &titles, const QList<QStringList> &rows)
    {
        const QString path = filePath(name);
        lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        for (int c = 0; c < titles.size(); ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), titles[c].toUtf8().constData(), nullptr);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), rows[r][c].toUtf8().constData(), nullptr);
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return path;
    }

    // ---- the steps ----------------------------------------------------------------

    // The first start on an empty folder: enrolment of the administrator, the
    // numbering settings it offers (automatic archive numbers switched on),
    // the help's first page, then the main window under the office's name.
    void firstStartAndEnrolment()
    {
        prompts.onDialog([](QDialog *d) {
            auto *e = qobject_cast<TEnrolForm *>(d);
            EXPECT_NE(e, nullptr);
            if (!e)
                return int(QDialog::Rejected);
            e->show();
            const std::pair<const char *, QString> fields[] = {{"VelEdit1", u8("市档案馆")}, {"VelEdit4", "ADM"},
                                                               {"VelEdit5", u8("王档案")},  {"VelEdit2", "pw-1"},
                                                               {"VelEdit3", "pw-1"}};
            for (const auto &[name, text] : fields)
                e->findChild<TVelEdit *>(name)->insert(text);
            e->findChild<QPushButton *>("Button_Ok")->click();
            return e->result();
        });
        prompts.onDialog([](QDialog *d) {
            auto *numbering = qobject_cast<TSetAutoIDForm *>(d);
            EXPECT_NE(numbering, nullptr);
            if (!numbering)
                return int(QDialog::Rejected);
            numbering->show();
            EXPECT_FALSE(numbering->CheckBox1->isChecked());
            numbering->CheckBox1->click(); // 档案编号 numbered by the system
            numbering->Button_ok->click();
            return numbering->result();
        });
        ASSERT_TRUE(StartApplication());
        ASSERT_NE(MainForm, nullptr);
        EXPECT_EQ(prompts.texts(), QStringList{u8("您的用户名称是：王档案\n\r用户编号是：ADM")});
        closeHelp();
        MainForm->show();
        QApplication::processEvents();
        EXPECT_EQ(MainForm->windowTitle(), u8("市档案馆档案管理系统"));
        EXPECT_EQ(column("SELECT USE_NAME FROM SYS_USER_TABLE WHERE SYS_USER = '是'"), QStringList{u8("王档案")});
        EXPECT_EQ(column("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = '档案编号'"), QStringList{u8("是")});
        EXPECT_EQ(CurrentUserID, "ADM");
    }

    // Archive types on three levels: 文书 > 合同 > 采购合同, and 会计.
    void archiveTypes()
    {
        menuItem("MenuArchiveType")->trigger();
        auto *types = window<TArchiveTypeForm>("ArchiveTypeForm");
        ASSERT_NE(types, nullptr);
        const auto add = [&](const QString &under, const QString &name) {
            selectType(types->VelTreeView, under);
            click(types->button_add);
            typeInto(types->VelDBEdit1, name);
            click(types->button_save);
        };
        add("", u8("文书"));
        add("", u8("会计"));
        add("001", u8("合同"));
        add("001001", u8("采购合同"));
        EXPECT_EQ(column("SELECT ARCHIVE_TYPE_ID || ' ' || ARCHIVE_TYPE_NAME || ' ' || PRIOR_ID FROM "
                         "VEL_ARCHIVE_TYPE_TABLE ORDER BY ARCHIVE_TYPE_ID"),
                  (QStringList{u8("001 文书 G001"), u8("001001 合同 001"), u8("001001001 采购合同 001001"),
                               u8("002 会计 G001")}));
        // The tree shows the new branch.
        QTreeWidgetItem *leaf = selectType(types->VelTreeView, "001001001");
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->text(0), u8("采购合同"));
        types->close();
        QApplication::processEvents();
        EXPECT_EQ(window<TArchiveTypeForm>("ArchiveTypeForm"), nullptr);
    }

    // Opens the archive window from the main window; its first find lists everything.
    TArchiveForm *openArchiveWindow()
    {
        answerFindAll();
        menuItem("N13")->trigger();
        QApplication::processEvents();
        return window<TArchiveForm>("ArchiveForm");
    }

    // Ten records through the record editor on 采购合同, numbered by the
    // system; the tenth a copy of the ninth.
    void tenRecords()
    {
        TArchiveForm *archive = openArchiveWindow();
        ASSERT_NE(archive, nullptr);
        selectType(archive->VelTreeView, "001001001");
        prompts.onDialog([&](QDialog *d) {
            auto *editor = qobject_cast<TEditArchivesForm *>(d);
            EXPECT_NE(editor, nullptr);
            if (!editor)
                return int(QDialog::Rejected);
            d->show();
            QApplication::processEvents();
            EXPECT_EQ(editor->Label24->text(), u8("文书 合同 采购合同"));
            for (int i = 1; i <= 9; ++i) {
                if (i > 1)
                    press(Qt::Key_F5, d);
                EXPECT_EQ(archive->Query->State(), DataSetState::Insert) << i;
                // The number is the system's: the editor shows it before the user types.
                EXPECT_FALSE(qobject_cast<QLineEdit *>(editor->VelDBEdit41())->text().isEmpty()) << i;
                typeInto(editor->Fields()->plainEditor("ARCHIVE_NAME"), u8("采购合同第%1号").arg(i));
                press(Qt::Key_F8, d);
                EXPECT_EQ(archive->Query->State(), DataSetState::Browse) << prompts.lastText().toStdString();
            }
            click(editor->Button_Copy);
            EXPECT_EQ(archive->Query->State(), DataSetState::Insert);
            typeInto(editor->Fields()->plainEditor("ARCHIVE_NAME"), u8("采购合同第10号"));
            press(Qt::Key_F8, d);
            EXPECT_EQ(archive->Query->State(), DataSetState::Browse);
            d->close();
            return d->result();
        });
        click(archive->button_add);
        EXPECT_EQ(records(), 10);
        const QStringList numbers = column("SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID");
        EXPECT_EQ(numbers.size(), 10);
        EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), 10) << numbers.join(',').toStdString();
        EXPECT_EQ(column("SELECT DISTINCT ARCHIVE_TYPE_ID || ' ' || CREATE_NAME FROM VEL_ARCHIVE_MASTER_TABLE"),
                  QStringList{u8("001001001 王档案")});
        EXPECT_EQ(listed(archive->Query).size(), 10);
        archive->close();
        QApplication::processEvents();
    }

    // A find by name, then a sort by name, in the archive window.
    void findAndSort()
    {
        TArchiveForm *archive = openArchiveWindow();
        ASSERT_NE(archive, nullptr);
        EXPECT_EQ(listed(archive->Query).size(), 10);
        answerFind(u8("档案名称"), u8("相似"), u8("第1"));
        answerChoice(2); // 按档案名称排序
        click(archive->button_find);
        EXPECT_EQ(listed(archive->Query), (QStringList{u8("采购合同第10号"), u8("采购合同第1号")}));
        EXPECT_EQ(archive->Vel3DLabel1->Caption(), u8("查找条件： 档案名称 相似 第1"));
        answerFindAll();
        answerChoice(2);
        click(archive->button_find);
        QStringList names = listed(archive->Query);
        EXPECT_EQ(names.size(), 10);
        QStringList sorted = names;
        sorted.sort();
        EXPECT_EQ(names, sorted);
        archive->close();
        QApplication::processEvents();
    }

    Database *dbPtr = nullptr;
    QString data, backups;
    PromptRecorder prompts;
    QStringList opened;
};

#define STEP(call)                                                                                                     \
    do {                                                                                                               \
        SCOPED_TRACE(#call);                                                                                           \
        call;                                                                                                          \
        if (HasFatalFailure())                                                                                         \
            return;                                                                                                    \
    } while (0)

TEST_F(JourneyTest, AnArchivesOfficeFromFirstStartToRepair)
{
    STEP(firstStartAndEnrolment());
    STEP(archiveTypes());
    STEP(tenRecords());
    STEP(findAndSort());
}

} // namespace
