// An archives office's first day with the program, from the first start on an
// empty data folder to a repair, driven only through the program's windows:
// each step presses the keys and buttons a user presses, answers the
// dialogs the user answers, then checks what the user sees and what the
// database holds. The steps build on each other, so the journey is one test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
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
#include "core/AttachmentStore.h"
#include "core/GlobalVarUnit.h"
#include "core/LendRules.h"
#include "core/VelQuery.h"
#include "definitions/ArchiveTypeForm.h"
#include "definitions/SelectArchiveFieldForm.h"
#include "definitions/SetArchiveFieldForm.h"
#include "framework/DirOpenForm.h"
#include "framework/ErrorMsgForm.h"
#include "framework/FieldLayoutPanel.h"
#include "framework/FindFormDialog.h"
#include "framework/KeyTyping.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/SelectEditForm.h"
#include "framework/SelectItemForm.h"
#include "framework/SelectItemQueryForm.h"
#include "framework/Vel3DLabel.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "framework/VelEdit.h"
#include "framework/VelRadioGroup.h"
#include "framework/VelTreeView.h"
#include "framework/WindowMessages.h"
#include "import/IntoArchiveForm.h"
#include "import/SelectExcelFieldForm.h"
#include "import/SelectExcelIntoForm.h"
#include "platform/AliasConfig.h"
#include "platform/DesktopServices.h"
#include "platform/WorkbookReader.h"
#include "support/OtherProgram.h"
#include "platform/DataEngine.h"
#include "support/WindowDriver.h"
#include "platform/SettingsStore.h"
#include "platform/ShellOpen.h"
#include "platform/SilentAbort.h"
#include "queries/QueryArchiveDetailForm.h"
#include "queries/QueryArchiveLendForm.h"
#include "queries/ShowArchivesForm.h"
#include "records/ArchiveForm.h"
#include "records/AttachmentListForms.h"
#include "records/EditAttachmentForms.h"
#include "records/SelectArchivesLendForm.h"
#include "records/EditArchivesDetailForm.h"
#include "records/EditArchivesForm.h"
#include "records/SelectArchivesDetailExcelIntoForm.h"
#include "records/SelectArchivesDetailForm.h"
#include "reports/SelectPrintTableForm.h"
#include "reports/TorvexForm.h"
#include "reports/ReportControl.h"
#include "reports/ReportLine.h"
#include <QListWidget>
#include "reports/frmNewTable.h"
#include "support/ClockSpan.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Fixture for the journey. Each step below is a member function that begins where the previous
// step left the database and the windows, so the steps work only in the order the test calls them.
// It keeps two scratch folders. `data` is where the default alias points and where the database is
// created. `backups` receives backups and repair copies.
class JourneyTest : public TempFolderTest, protected WindowDriver
{
protected:
    void SetUp() override
    {
        // The base fixture must run first: it creates the temporary folder that every `filePath`
        // call below resolves against.
        TempFolderTest::SetUp();
        ResetGlobalState();
        // A settings file left by an earlier run would stop the start from being a first start. It
        // is removed here and again in TearDown, so no test inherits one.
        QFile::remove(SettingsStore::filePath());
        data = filePath("Data");
        backups = filePath("backups");
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(QDir().mkpath(backups));
        // Points the default alias at the empty data folder, so StartApplication in the first step
        // finds no database and goes through enrolment.
        ASSERT_TRUE(AliasConfig::setAlias(AliasConfig::DefaultAlias, data));
        SetStartupChoiceHook({});
        TTorvexForm::InstallAsDesigner(); // as the program's main does
        // Paths the program hands to the shell are collected instead of opened. Returning true
        // tells the program the open succeeded.
        ShellOpen::setHandler([this](const QString &path) {
            opened << path;
            return true;
        });
    }
    // Runs in reverse order of SetUp: the help window and the application go first while the
    // handlers still exist. The shell handler is cleared because its lambda captures `this`, which
    // does not outlive the test.
    void TearDown() override
    {
        closeHelp();
        FinishApplication();
        ShellOpen::setHandler({});
        QFile::remove(SettingsStore::filePath());
        TempFolderTest::TearDown();
    }

    // Returns the first column of the first row as an int, so it suits COUNT queries.
    static int count(const QString &sql) { return db().scalar(sql).toInt(); }
    static int records() { return count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE"); }

    // Looks the action up by object name under the main window. Callers call trigger() on the
    // result without a check, so the name must exist in the main window's menus.
    QAction *menuItem(const char *name) const { return MainForm->findChild<QAction *>(name); }
    // A null editor is skipped, so an editor the layout lacks shows up as a failed expectation
    // later rather than a crash. In a QLineEdit the old text is selected first, so the typed text
    // replaces it.
    static void typeInto(QWidget *edit, const QString &text)
    {
        if (!edit)
            return;
        edit->setFocus();
        if (auto *line = qobject_cast<QLineEdit *>(edit))
            line->selectAll();
        typeText(edit, text);
    }
    // The editor of a column, plain or with a pick-list button.
    static QWidget *columnEditor(const FieldLayoutPanel &fields, const QString &column)
    {
        // The plain editor is tried first. A failure is recorded only when the column has neither
        // a plain editor nor a button editor.
        if (QWidget *plain = fields.plainEditor(column))
            return plain;
        QWidget *button = fields.buttonEditor(column);
        EXPECT_NE(button, nullptr) << column.toStdString();
        return button;
    }
    // Sends the key to whichever widget has focus in the window under test. When focus has left
    // with a dialog that just closed, it goes to the fallback's focus widget, or to the fallback
    // itself. The event pass afterwards lets the window finish reacting before the caller checks
    // state.
    static void press(Qt::Key key, QWidget *fallback)
    {
        QWidget *target = QApplication::focusWidget();
        if (!target || target->window() != fallback->window()) // a closed dialog took the focus along
            target = fallback->focusWidget() ? fallback->focusWidget() : fallback;
        QTest::keyClick(target, key);
        QApplication::processEvents();
    }
    // The event pass after the selection lets the window react to the new node (its list, its
    // labels) before the caller inspects it.
    static QTreeWidgetItem *selectType(TVelTreeView *tree, const QString &id)
    {
        QTreeWidgetItem *node = SelectArchiveTypeNode(*tree, id);
        QApplication::processEvents();
        return node;
    }
    // An inactive query yields an empty list. The walk leaves the cursor on the first record, not
    // where it was, so a caller's current record changes after this call.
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

    // The find dialog of a list window: one condition.
    void answerFind(const QString &caption, const QString &relation, const QString &value)
    {
        // Fills in one condition as a user would. The field and the relation are chosen by their
        // visible texts, and findText yields -1 for a text the combo lacks. DownButton is clicked
        // before SureButton, and the dialog's result is handed back as its outcome.
        expectDialog<TVelFindForm>([=](QDialog *, TVelFindForm *find) {
            find->show();
            find->ComboBox1->setCurrentIndex(find->ComboBox1->findText(caption));
            find->ComboBox2->setCurrentIndex(find->ComboBox2->findText(relation));
            find->TextEdit->setText(value);
            find->DownButton->click();
            find->SureButton->click();
            return find->result();
        });
    }
    void answerTypePicker(const QString &id)
    {
        // Picks the type node by id in the picker's own tree, then confirms with OK.
        expectDialog<TSelectArchivesTypeForm>([id](QDialog *, TSelectArchivesTypeForm *picker) {
            picker->show();
            SelectArchiveTypeNode(*picker->VelTreeView, id);
            picker->Button_ok->click();
            return picker->result();
        });
    }
    void answerFolder(const QString &folder)
    {
        // Types the folder straight into the folder dialog's edit and confirms.
        expectDialog<TDirOpenForm>([folder](QDialog *, TDirOpenForm *dirs) {
            dirs->show();
            dirs->Edit1->setText(folder);
            dirs->button_ok->click();
            return dirs->result();
        });
    }
    // A workbook whose first row holds the titles; every cell as text.
    QString writeBook(const QString &name, const QStringList &titles, const QList<QStringList> &rows)
    {
        // Written with libxlsxwriter. The titles go in row 0 and the data rows from row 1, and
        // rows may have fewer cells than there are titles. The path is returned even when closing
        // the workbook fails; only the expectation records that failure.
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

    // A column mapping dialog: each workbook column paired with its field.
    template <class Mapping>
    static void pairColumns(Mapping *m, QAbstractButton *pair,
                            std::initializer_list<std::pair<const char *, const char *>> pairs)
    {
        // Each pair is made in the order given: the workbook column and the field are chosen by
        // their visible texts, then the pairing button is clicked.
        for (const auto &[column, field] : pairs) {
            m->VelComboBox1->setCurrentIndex(m->VelComboBox1->findText(u8(column)));
            m->VelComboBox2->setCurrentIndex(m->VelComboBox2->findText(u8(field)));
            pair->click();
        }
    }

    // ---- the steps ----------------------------------------------------------------

    // The first start on an empty folder: enrolment of the administrator, the
    // numbering settings it offers (automatic archive numbers switched on),
    // the help's first page, then the main window under the office's name.
    void firstStartAndEnrolment()
    {
        // The answers are queued before StartApplication, in the order the start shows its
        // dialogs: enrolment, then the numbering settings.
        answerEnrolment();
        expectDialog<TSetAutoIDForm>([](QDialog *, TSetAutoIDForm *numbering) {
            numbering->show();
            // On a fresh database the automatic archive number starts switched off.
            EXPECT_FALSE(numbering->CheckBox1->isChecked());
            numbering->CheckBox1->click(); // 档案编号 numbered by the system
            numbering->CheckBox2->click(); // and the details' numbers
            numbering->CheckBox3->click(); // and the lendings' numbers
            numbering->CheckBox5->click(); // overdue lendings are reminded of at start
            numbering->Button_ok->click();
            return numbering->result();
        });
        // Starting must yield a main window; every later step drives its menu actions.
        ASSERT_TRUE(StartApplication());
        ASSERT_NE(MainForm, nullptr);
        // The one message of the start is the notice of the enrolled user's name and number. The
        // "\n\r" order is exactly what the program writes.
        EXPECT_EQ(prompts.texts(), QStringList{u8("您的用户名称是：王档案\n\r用户编号是：ADM")});
        closeHelp();
        MainForm->show();
        QApplication::processEvents();
        EXPECT_EQ(MainForm->windowTitle(), u8("市档案馆档案管理系统"));
        // The database side of enrolment: one system user, the archive number marked automatic,
        // and the current user's number set.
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
        // Selects the parent, then adds, names and saves the new type. Ids grow by three digits
        // per level, taken from the parent: the first top type is 001, its child 001001, that
        // child's child 001001001. PRIOR_ID holds the parent's id, or G001 at the top, as the
        // expected list below shows.
        const auto add = [&](const QString &under, const QString &name) {
            selectType(types->VelTreeView, under);
            click(types->button_add);
            typeInto(types->VelDBEdit1, name);
            click(types->button_save);
        };
        // The top types are added in this order, so 文书 gets 001 and 会计 gets 002. Later steps
        // address both by those ids.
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
        // Once closed and after an event pass, the window must no longer be found, so the next
        // step opens a fresh one.
        EXPECT_EQ(window<TArchiveTypeForm>("ArchiveTypeForm"), nullptr);
    }

    // A slot of a field designer: its dialog gets a caption, a kind and an
    // input style (null: as shown), then 确定.
    void defineSlot(TSetArchiveFieldForm *designer, int slot, const QString &caption, const QString &kind,
                    const char *style = nullptr)
    {
        // The handler is queued before the slot button is clicked, because the click opens the
        // dialog. The caption edit is cleared first, so text already in it cannot prefix the new
        // caption.
        expectDialog<TSelectArchiveFieldForm>([=, this](QDialog *d, TSelectArchiveFieldForm *dialog) {
            return runModal(d, [=, this] {
                dialog->VelEdit1->clear();
                typeText(dialog->VelEdit1, caption);
                dialog->VelComboBox1->setCurrentText(kind);
                if (style)
                    dialog->VelComboBox2->setCurrentText(u8(style));
                dialog->Button_ok->click();
                // If 确定 leaves the dialog open, the program has refused the input. The last
                // prompt, which holds the reason, goes into the failure message.
                EXPECT_FALSE(dialog->isVisible()) << prompts.lastText().toStdString();
            });
        });
        QTest::mouseClick(designer->SpeedButton(slot), Qt::LeftButton);
        // The slot button then carries the new caption.
        EXPECT_EQ(designer->SpeedButton(slot)->text(), caption);
    }

    // 设 置 in the archive window, 字段设置: slot 9 becomes 卷号, a text field
    // picked from its code list, slot 10 归档日期, a date field.
    void masterFieldDesigner()
    {
        // 设 置 first asks 操作选择, so that answer is queued before Button_Other is clicked. The
        // designer opened after it must be owned by the archive window.
        TArchiveForm *archive = openArchiveWindow();
        ASSERT_NE(archive, nullptr);
        answerChoice(1); // 操作选择: the fields
        expectDialog<TSetArchiveFieldForm>([&](QDialog *d, TSetArchiveFieldForm *designer) {
            EXPECT_EQ(d->parentWidget(), archive);
            return runModal(d, [&, designer] {
                defineSlot(designer, 9, u8("卷号"), u8("3字符字段"), "选择输入");
                defineSlot(designer, 10, u8("归档日期"), u8("2日期字段"));
                designer->Button_Close->click();
            });
        });
        click(archive->Button_Other);
        // The kind picked decides which column a slot maps to. The text kind for slot 9 lands on
        // TEXT_FIELD3, the date kind for slot 10 on DATE_FIELD2.
        EXPECT_EQ(column("SELECT FIELD_NAME || ' ' || FIELD_DISPLAY_NAME || ' ' || FIELD_TYPE FROM "
                         "SYS_ARCHIVE_FIELD_TABLE WHERE FIELD_ORDER IN (9, 10) ORDER BY FIELD_ORDER"),
                  (QStringList{u8("TEXT_FIELD3 卷号 String"), u8("DATE_FIELD2 归档日期 Date")}));
        // The list shows the new columns at once.
        EXPECT_EQ(archive->Query->FieldByName("TEXT_FIELD3").DisplayLabel(), u8("卷号"));
        EXPECT_EQ(archive->Query->FieldByName("DATE_FIELD2").DisplayLabel(), u8("归档日期"));
        archive->close();
        QApplication::processEvents();
    }

    // Opens the archive window from the main window; its first find lists everything.
    TArchiveForm *openArchiveWindow()
    {
        // Opening the window starts with a find, so a find-all answer is queued first. Returns
        // null when the window did not open, which the last step relies on.
        answerFindAll();
        menuItem("N13")->trigger();
        QApplication::processEvents();
        return window<TArchiveForm>("ArchiveForm");
    }

    // Enter in the empty 卷号 opens its code list: two values are added
    // there and the second is chosen for the record; 归档日期 is typed.
    void fillCodeListAndPick(TEditArchivesForm *editor)
    {
        // 卷号 has a button editor only because masterFieldDesigner gave it the 选择输入 style, so this
        // step depends on that one.
        TVelDBComboEdit *level = editor->Fields()->buttonEditor("TEXT_FIELD3");
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->accessibleName(), u8("卷号"));
        // The code list starts empty. Two values are added and saved in turn, and OK then carries
        // the second back into the editor.
        expectDialog<TSelectEditForm>([](QDialog *d, TSelectEditForm *codes) {
            d->show();
            QApplication::processEvents();
            EXPECT_EQ(codes->Query->RecordCount(), 0);
            for (const char *value : {"第1卷", "第2卷"}) {
                codes->button_add->click();
                typeInto(codes->VelDBEdit1, u8(value));
                codes->button_save->click();
            }
            EXPECT_EQ(codes->Query->RecordCount(), 2);
            codes->button_Ok->click(); // the value just saved
            return d->result();
        });
        // Enter in the empty 卷号 is what opens the code list.
        level->setFocus();
        QTest::keyClick(level, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(level->text(), u8("第2卷"));
        // Back in the editor, as the window manager brings it back.
        editor->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor));
        TVelDBComboEdit *filed = editor->Fields()->buttonEditor("DATE_FIELD2");
        ASSERT_NE(filed, nullptr);
        EXPECT_EQ(filed->accessibleName(), u8("归档日期"));
        // The date is typed as text in year-month-day form.
        typeInto(filed, "2026-12-01");
    }

    // The record editor 增加 opens: shown, then `user` acts in it.
    void inRecordEditor(const std::function<void(QDialog *, TEditArchivesForm *)> &user)
    {
        // The editor is shown, the user acts in it, then it is closed; its result is the outcome
        // of the dialog.
        expectDialog<TEditArchivesForm>([user](QDialog *d, TEditArchivesForm *editor) {
            d->show();
            QApplication::processEvents();
            user(d, editor);
            d->close();
            return d->result();
        });
    }

    // Ten records through the record editor on 采购合同, numbered by the
    // system; the tenth a copy of the ninth. The first gets its 卷号 from the
    // code list, filled on the way, and its 归档日期.
    void tenRecords()
    {
        // The type is selected before 增加, so the editor opens on 采购合同 and shows its full path.
        TArchiveForm *archive = openArchiveWindow();
        ASSERT_NE(archive, nullptr);
        selectType(archive->VelTreeView, "001001001");
        inRecordEditor([&](QDialog *d, TEditArchivesForm *editor) {
            EXPECT_EQ(editor->Label24->text(), u8("文书 合同 采购合同"));
            // 增加 opens the editor already inserting the first record. From the second on, F5
            // starts the next insert. F8 saves each one, which must bring the query back to
            // Browse.
            for (int i = 1; i <= 9; ++i) {
                if (i > 1)
                    press(Qt::Key_F5, d);
                EXPECT_EQ(archive->Query->State(), DataSetState::Insert) << i;
                // The number is the system's: the editor shows it before the user types.
                auto *number = qobject_cast<QLineEdit *>(editor->VelDBEdit41());
                ASSERT_NE(number, nullptr);
                EXPECT_FALSE(number->text().isEmpty()) << i;
                typeInto(editor->Fields()->plainEditor("ARCHIVE_NAME"), u8("采购合同第%1号").arg(i));
                if (i == 1)
                    fillCodeListAndPick(editor);
                press(Qt::Key_F8, d);
                // A save the program refuses leaves the query inserting. The prompts and the
                // focused widget then go into the failure message.
                EXPECT_EQ(archive->Query->State(), DataSetState::Browse)
                    << prompts.texts().join('|').toStdString() << " focus "
                    << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "-");
            }
            // Copy starts an insert from the ninth record; only its name is changed before saving.
            click(editor->Button_Copy);
            EXPECT_EQ(archive->Query->State(), DataSetState::Insert);
            typeInto(editor->Fields()->plainEditor("ARCHIVE_NAME"), u8("采购合同第10号"));
            press(Qt::Key_F8, d);
            EXPECT_EQ(archive->Query->State(), DataSetState::Browse);
        });
        // The click that opens the editor queued at inRecordEditor above; the whole loop runs
        // inside it.
        click(archive->button_add);
        EXPECT_EQ(records(), 10);
        const QStringList numbers = column("SELECT ARCHIVE_ID FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID");
        EXPECT_EQ(numbers.size(), 10);
        // System numbering must give ten different numbers: the set built from them must keep all
        // ten.
        EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), 10) << numbers.join(',').toStdString();
        // DISTINCT gives one line only when all records share the leaf type and were created by
        // the enrolled administrator.
        EXPECT_EQ(column("SELECT DISTINCT ARCHIVE_TYPE_ID || ' ' || CREATE_NAME FROM VEL_ARCHIVE_MASTER_TABLE"),
                  QStringList{u8("001001001 王档案")});
        EXPECT_EQ(listed(archive->Query).size(), 10);
        EXPECT_EQ(column("SELECT TEXT_FIELD3 FROM VEL_TEXT_FIELD3_TABLE ORDER BY 1"), (QStringList{u8("第1卷"), u8("第2卷")}));
        // The pick and the date went into the first record.
        EXPECT_EQ(column("SELECT ARCHIVE_NAME || ' ' || TEXT_FIELD3 || ' ' || DATE_FIELD2 FROM VEL_ARCHIVE_MASTER_TABLE "
                         "WHERE TEXT_FIELD3 IS NOT NULL OR DATE_FIELD2 IS NOT NULL"),
                  QStringList{u8("采购合同第1号 第2卷 2026-12-01")});
        archive->close();
        QApplication::processEvents();
    }

    // Moves the archive window to the record named `name`, as a click on its row does.
    static void chooseRecord(TArchiveForm *archive, const QString &name)
    {
        // An ASSERT here returns only from this helper. That is why each caller checks
        // HasFatalFailure right after calling it.
        ASSERT_TRUE(archive->Query->Locate("ARCHIVE_NAME", name))
            << name.toStdString() << " among " << listed(archive->Query).join(',').toStdString();
        QApplication::processEvents();
    }

    // The details of two records: 页数 defined in the detail designer, one
    // detail typed into the detail editor for 采购合同第2号, twenty imported
    // from a workbook for 采购合同第3号.
    void details()
    {
        TArchiveForm *archive = openArchiveWindow();
        ASSERT_NE(archive, nullptr);
        chooseRecord(archive, u8("采购合同第2号"));
        if (HasFatalFailure())
            return;
        // Queues the detail list, then opens it with SpeedButton1 for the current record. `user`
        // acts inside the list while it runs modally; it is captured by value so the queued
        // handler keeps its own copy.
        const auto openList = [&](const std::function<void(TSelectArchivesDetailForm *)> &user) {
            expectDialog<TSelectArchivesDetailForm>([&, user](QDialog *d, TSelectArchivesDetailForm *list) {
                return runModal(d, [list, user] { user(list); });
            });
            click(archive->SpeedButton1);
        };
        openList([&](TSelectArchivesDetailForm *list) {
            // 采购合同第2号 has no details yet.
            EXPECT_EQ(list->Query->RecordCount(), 0);
            // 设置: the detail field designer, slot 5 becomes 页数, a number.
            expectDialog<TSetArchiveDetailFieldForm>([&](QDialog *d, TSetArchiveDetailFieldForm *designer) {
                return runModal(d, [&, designer] {
                    defineSlot(designer, 5, u8("页数"), u8("1数据字段"));
                    designer->Button_Close->click();
                });
            });
            // OK in the list opens the detail designer queued just above. Afterwards the list's
            // column shows the new caption.
            list->button_Ok->click();
            EXPECT_EQ(list->Query->FieldByName("DETAIL_NUMBER_FIELD1").DisplayLabel(), u8("页数"));
            expectDialog<TEditArchivesDetailForm>([&](QDialog *d, TEditArchivesDetailForm *editor) {
                return runModal(d, [&, editor] {
                    // The number is the system's: the next within the record.
                    auto *number = qobject_cast<QLineEdit *>(editor->VelDBEdit41);
                    ASSERT_NE(number, nullptr);
                    // The first detail of a record is numbered 0001.
                    EXPECT_EQ(number->text(), "0001");
                    // The layout names the detail columns as the master columns they match.
                    typeInto(columnEditor(*editor->Fields, "ARCHIVE_NAME"), u8("合同正本"));
                    editor->button_save->click();
                    editor->button_close->click();
                });
            });
            // 增加 in the list opens the detail editor queued above; after it the list holds the one
            // typed detail.
            list->button_add->click();
            EXPECT_EQ(listed(list->Query, "DETAIL_ARCHIVE_NAME"), QStringList{u8("合同正本")});
        });

        // Twenty rows of 序号, 名称 and 页. For i = 7 the row is "7", "附件07", "7": the name is padded
        // to two digits, so names sort in row order.
        QList<QStringList> rows;
        for (int i = 1; i <= 20; ++i)
            rows << QStringList{QString::number(i), u8("附件%1").arg(i, 2, 10, QLatin1Char('0')), QString::number(i)};
        const QString book = writeBook("details.xlsx", {u8("序号"), u8("名称"), u8("页")}, rows);
        chooseRecord(archive, u8("采购合同第3号"));
        if (HasFatalFailure())
            return;
        openList([&](TSelectArchivesDetailForm *list) {
            expectDialog<TSelectArchivesDetailExcelIntoForm>([&](QDialog *d, TSelectArchivesDetailExcelIntoForm *w) {
                return runModal(d, [&, w] {
                    // The file prompt is answered before the combo's button is clicked, because
                    // that click asks for the workbook.
                    prompts.answerFile(book);
                    w->VelComboEdit1ButtonClick();
                    expectDialog<TSelectArchivesDetailExcelFieldForm>([](QDialog *d, TSelectArchivesDetailExcelFieldForm *m) {
                        return runModal(d, [m] {
                            // 序号 is left unpaired. The detail numbers 0001 to 0020 checked below
                            // come from the system, not from the sheet.
                            pairColumns(m, m->Button_Add, {{"名称", "资料名称"}, {"页", "页数"}});
                            m->Button_ok->click();
                        });
                    });
                    // The queued answer stays across clear(). Only the recorded texts are reset,
                    // so the expected texts begin with the confirmation question itself.
                    prompts.answer(QMessageBox::Yes); // 是否开始导入
                    prompts.clear();
                    w->Button_ok->click();
                });
            });
            list->button_find->click(); // 导入Excel
            EXPECT_EQ(prompts.texts(), QStringList({u8("是否开始导入 ?"), u8("档案明细资料导入完成\r\n导入 20 行，失败 0 行，跳过 0 行(空行和没有读入的行)")}));
            EXPECT_EQ(list->Query->RecordCount(), 20);
        });
        // 采购合同第2号 keeps its one typed detail, and 采购合同第3号 gets all twenty imported ones.
        EXPECT_EQ(column("SELECT M.ARCHIVE_NAME || ' ' || COUNT(*) FROM VEL_ARCHIVE_DETAIL_TABLE D JOIN "
                         "VEL_ARCHIVE_MASTER_TABLE M ON M.ARCHIVE_RECORD_ID = D.ARCHIVE_RECORD_ID "
                         "GROUP BY M.ARCHIVE_NAME ORDER BY 1"),
                  (QStringList{u8("采购合同第2号 1"), u8("采购合同第3号 20")}));
        // The numbers follow import order. The page column is numeric, so 1 reads back as 1.0 in
        // the concatenation.
        EXPECT_EQ(column("SELECT DETAIL_ARCHIVE_ID || ' ' || DETAIL_ARCHIVE_NAME || ' ' || DETAIL_NUMBER_FIELD1 FROM "
                         "VEL_ARCHIVE_DETAIL_TABLE WHERE DETAIL_ARCHIVE_NAME IN ('附件01', '附件20') ORDER BY 1"),
                  (QStringList{u8("0001 附件01 1.0"), u8("0020 附件20 20.0")}));
        archive->close();
        QApplication::processEvents();
    }

    // The lending list of a record: a lending entered in its editor, given
    // back the same way when `returnedOn` is valid.
    void lendRecord(TArchiveForm *archive, const QString &record, const QString &who, const QDate &lent,
                    const QDate &limit, const QDate &returnedOn = {})
    {
        // Dates are typed in year-month-day form into the editor's date edits.
        const auto iso = [](const QDate &d) { return d.toString("yyyy-MM-dd"); };
        chooseRecord(archive, record);
        if (HasFatalFailure())
            return;
        // The editor of the list, as the user fills it; it stays until closed.
        const auto inEditor = [this](QAbstractButton *button, const std::function<void(TEditArchivesLendForm *)> &user) {
            // The dialog is hidden, not closed. A save the program refused would leave the data
            // set out of Browse, so the check reports that refusal along with the prompts shown.
            expectDialog<TEditArchivesLendForm>([&](QDialog *d, TEditArchivesLendForm *editor) {
                d->show();
                QApplication::processEvents();
                user(editor);
                EXPECT_EQ(editor->EditDataSet->State(), DataSetState::Browse) << prompts.texts().join('|').toStdString();
                d->hide();
                return d->result();
            });
            click(button);
        };
        expectDialog<TSelectArchivesLendForm>([&](QDialog *d, TSelectArchivesLendForm *list) {
            return runModal(d, [&, list] {
                inEditor(list->button_add, [&](TEditArchivesLendForm *editor) {
                    EXPECT_TRUE(editor->VelDBEdit1->ReadOnly()); // numbered by the system
                    typeInto(editor->VelDBComboEdit2, iso(lent));
                    typeInto(editor->VelDBComboEdit1, who);
                    typeInto(editor->VelDBComboEdit4, iso(limit));
                    click(editor->button_save);
                });
                // 修改 reopens the same lending only when a return date is given, and types that
                // date.
                if (returnedOn.isValid())
                    inEditor(list->button_edit, [&](TEditArchivesLendForm *editor) {
                        typeInto(editor->VelDBComboEdit3, iso(returnedOn));
                        click(editor->button_save);
                    });
                // Each record's list holds just the lending made here.
                EXPECT_EQ(list->Query->RecordCount(), 1);
            });
        });
        // SpeedButton2 opens the lending list of the current record; both editor passes run inside
        // it.
        click(archive->SpeedButton2);
    }

    // 采购合同第4号 is lent to 赵六 and given back; 采购合同第5号 lent to 钱七
    // is past its return limit.
    void lendings()
    {
        TArchiveForm *archive = openArchiveWindow();
        ASSERT_NE(archive, nullptr);
        const QDate today = QDate::currentDate();
        // The days are relative to today. This lending is returned today, before its limit, so it
        // is never overdue.
        lendRecord(archive, u8("采购合同第4号"), u8("赵六"), today.addDays(-20), today.addDays(10), today);
        // Lent 40 days ago with a limit 10 days past and no return date: this is the one lending
        // the reminder must find.
        lendRecord(archive, u8("采购合同第5号"), u8("钱七"), today.addDays(-40), today.addDays(-10));
        EXPECT_EQ(column("SELECT M.ARCHIVE_NAME || ' ' || L.LEND_NAME || ' ' || IFNULL(L.RETURN_DATE, '-') FROM "
                         "VEL_ARCHIVE_LEND_TABLE L JOIN VEL_ARCHIVE_MASTER_TABLE M ON M.ARCHIVE_RECORD_ID = "
                         "L.ARCHIVE_RECORD_ID ORDER BY 1"),
                  (QStringList{u8("采购合同第4号 赵六 ") + today.toString("yyyy-MM-dd"), u8("采购合同第5号 钱七 -")}));
        // System numbering gave the two lendings different numbers.
        EXPECT_EQ(count("SELECT COUNT(DISTINCT LEND_ID) FROM VEL_ARCHIVE_LEND_TABLE"), 2);
        archive->close();
        QApplication::processEvents();
    }

    // The overdue reminder of the main window's first show (过期未还提醒 was
    // switched on at enrolment) opens the lending query on the overdue
    // lending alone.
    void overdueReminder()
    {
        prompts.clear();
        // The reminder opens the lending query, which asks for an order. Rejecting that dialog
        // keeps its default.
        prompts.onDialog([](QDialog *d) { // the order: by lending number
            d->reject();
            return d->result();
        });
        const ClockSpan span; // the reminder takes its day from the clock
        // The main window's first show ran at enrolment, before any lending existed. Its jobs are
        // run again here to produce the reminder.
        MainForm->FirstShowJobs();
        QApplication::processEvents();
        // Exactly one message: the count of overdue lendings.
        ASSERT_EQ(prompts.texts().size(), 1) << prompts.texts().join('|').toStdString();
        EXPECT_TRUE(prompts.texts()[0].contains(u8("有 1 个借阅档案过借阅期限未归还"))) << prompts.texts()[0].toStdString();
        auto *query = window<TQueryArchiveLendForm>("QueryArchiveLendForm");
        ASSERT_NE(query, nullptr);
        QStringList captions;
        // The expected caption is built for each day the span covers. The check therefore holds
        // even if the clock passes midnight during the call.
        for (const QDate &day : span.dates())
            captions << u8("查找条件：归还期限 小于 ") + ChineseDate(day);
        EXPECT_THAT(captions, testing::Contains(query->Vel3DLabel1->Caption()));
        // Only the unreturned lending past its limit is listed.
        EXPECT_EQ(listed(query->Query, "LEND_NAME"), QStringList{u8("钱七")});
        query->close();
        QApplication::processEvents();
    }

    // 档案电子文档 and 档案图片资料 of 采购合同第6号: a document and a picture
    // attached, each through its list and editor; the store keeps their bodies.
    void attachments()
    {
        TArchiveForm *archive = openArchiveWindow();
        ASSERT_NE(archive, nullptr);
        chooseRecord(archive, u8("采购合同第6号"));
        if (HasFatalFailure())
            return;
        // The inputs: a text file whose bytes are compared with the stored body below, and a small
        // JPEG.
        QDir().mkpath(filePath("in"));
        const QString document = filePath(u8("in/验收报告.txt"));
        {
            QFile f(document);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("acceptance report");
        }
        const QString photo = filePath("in/site.jpg");
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(photo, "JPG"));

        // Opens a list with `opener` and, inside it, the attachment editor. The editor's combo
        // button asks for the file, answered by the queued path, and saving adds one row to the
        // list.
        const auto attach = [&](QAbstractButton *opener, const QString &path) {
            expectDialog<TAttachmentListForm>([&](QDialog *d, TAttachmentListForm *list) {
                return runModal(d, [&, list] {
                    prompts.answerFile(path);
                    expectDialog<TAttachmentEditForm>([](QDialog *e, TAttachmentEditForm *editor) {
                        e->show();
                        e->activateWindow();
                        EXPECT_TRUE(QTest::qWaitForWindowActive(e));
                        QTest::mouseClick(editor->VelDBComboEdit1->button(), Qt::LeftButton);
                        QTest::mouseClick(editor->button_save, Qt::LeftButton);
                        e->hide();
                        return int(QDialog::Accepted);
                    });
                    QTest::mouseClick(list->button_add, Qt::LeftButton);
                    EXPECT_EQ(list->Query->RecordCount(), 1);
                });
            });
            click(opener);
        };
        // SpeedButton3 leads to the document list and SpeedButton4 to the picture list, as the two
        // tables checked below show.
        attach(archive->SpeedButton3, document);
        attach(archive->SpeedButton4, photo);
        // Both attachments must hang on the current record, 采购合同第6号.
        const QString record = archive->Query->FieldByName("ARCHIVE_RECORD_ID").AsString();
        EXPECT_EQ(column("SELECT FILE_TITLE_NAME || ' ' || ARCHIVE_RECORD_ID FROM VEL_MARCHIVE_MASTER_FILE_TABLE"),
                  QStringList{u8("验收报告.txt ") + record});
        EXPECT_EQ(column("SELECT PICTURE_TITLE_NAME || ' ' || ARCHIVE_RECORD_ID FROM VEL_MARCHIVE_MASTER_PICTURE_TABLE"),
                  QStringList{"site.jpg " + record});
        const QStringList ids = column("SELECT FILE_RECORD_ID FROM VEL_MARCHIVE_MASTER_FILE_TABLE");
        ASSERT_EQ(ids.size(), 1);
        // The store keeps the body in a file of its own under the record's id, with the bytes
        // written unchanged.
        QFile body(AttachmentStore::BodyPath(ids.front()));
        ASSERT_TRUE(body.open(QIODevice::ReadOnly));
        EXPECT_EQ(body.readAll(), QByteArray("acceptance report"));
        archive->close();
        QApplication::processEvents();
    }

    // A find by name, then a sort by name, in the archive window.
    void findAndSort()
    {
        TArchiveForm *archive = openArchiveWindow();
        ASSERT_NE(archive, nullptr);
        // The window's opening find-all lists all ten records.
        EXPECT_EQ(listed(archive->Query).size(), 10);
        // 相似 第1 matches 第1号 and 第10号.
        answerFind(u8("档案名称"), u8("相似"), u8("第1"));
        answerChoice(2); // 按档案名称排序
        click(archive->button_find);
        // By name, 第10号 comes before 第1号: after "第1" the next characters compare as '0' (U+0030)
        // against '号' (U+53F7).
        EXPECT_EQ(listed(archive->Query), (QStringList{u8("采购合同第10号"), u8("采购合同第1号")}));
        // The caption repeats the condition as 字段 关系 值 after "查找条件："; the space after the colon is
        // part of it.
        EXPECT_EQ(archive->Vel3DLabel1->Caption(), u8("查找条件： 档案名称 相似 第1"));
        answerFindAll();
        answerChoice(2);
        click(archive->button_find);
        QStringList names = listed(archive->Query);
        EXPECT_EQ(names.size(), 10);
        QStringList sorted = names;
        sorted.sort();
        // Sorting a copy and comparing it checks the window's order without listing all ten names.
        EXPECT_EQ(names, sorted);
        archive->close();
        QApplication::processEvents();
    }

    // 档案明细资料查询管理: the details of 16 pages or more, then the record
    // of one of them in the record viewer.
    void detailQuery()
    {
        // This window's first find asks which fields to search; 1 chooses the detail fields.
        answerChoice(1);                           // find by the detail fields
        answerFind(u8("页数"), u8("大于等于"), "16"); // no field offered for sorting: by detail number
        menuItem("N1")->trigger();
        QApplication::processEvents();
        auto *query = window<TQueryArchiveDetailForm>("QueryArchiveDetailForm");
        ASSERT_NE(query, nullptr);
        // The imported detail 附件i has i pages, so 16 pages or more yields 附件16 through 附件20.
        EXPECT_EQ(listed(query->Query, "DETAIL_ARCHIVE_NAME"),
                  (QStringList{u8("附件16"), u8("附件17"), u8("附件18"), u8("附件19"), u8("附件20")}))
            << prompts.texts().join('|').toStdString();
        EXPECT_EQ(query->Vel3DLabel1->Caption(), u8("查找条件： 页数 大于等于 16"));
        QString shownRecord, shownPath;
        // The viewer is only looked at: its record id and type path are copied out, then it is
        // rejected.
        expectDialog<TShowArchivesForm>([&](QDialog *d, TShowArchivesForm *viewer) {
            d->show();
            QApplication::processEvents();
            shownRecord = viewer->ArchiveRecordId;
            shownPath = viewer->Label24->text();
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(query->SpeedButton1, Qt::LeftButton);
        EXPECT_EQ(shownPath, u8("文书 合同 采购合同"));
        // The detail shown belongs to 采购合同第3号, the record the workbook was imported into.
        EXPECT_EQ(db().scalar("SELECT ARCHIVE_NAME FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = :R",
                              {{"R", shownRecord}})
                      .toString(),
                  u8("采购合同第3号"));
        query->close();
        QApplication::processEvents();
    }

    // 打印: a template designed from the report dialog (新增报表), saved as
    // "档案清单", then printed to a PDF file; 导到Excel writes the list.
    void reportAndExport()
    {
        TArchiveForm *archive = openArchiveWindow();
        ASSERT_NE(archive, nullptr);
        const QString pdf = filePath("list.pdf");
        QString sheet;
        // The Excel export ends by handing its file to the desktop. The handler keeps the path and
        // a copy of the file.
        DesktopServices::setOpenHandler([&](const QUrl &url) {
            sheet = url.toLocalFile();
            QFile::copy(sheet, filePath("list.xlsx")); // kept: the program removes its own copy
            return true;
        });
        QStringList listedTemplates;
        // The whole report session runs inside the print dialog. The designer is queued before
        // button_Add, which opens it.
        expectDialog<TSelectPrintTableForm>([&](QDialog *d, TSelectPrintTableForm *reports) {
            d->show();
            QApplication::processEvents();
            // The designer: a table of two lines and two columns, the office's
            // name above the number and the name, saved into the store under a title.
            expectDialog<TTorvexForm>([this](QDialog *d, TTorvexForm *designer) {
                d->show();
                QApplication::processEvents();
                // The new-table dialog is answered with 2 and 2, giving two lines of two cells.
                prompts.onDialog([](QDialog *d) { // 新建表格: the counts typed into its dialog
                    auto *f = qobject_cast<TfrmNewTable *>(d);
                    EXPECT_NE(f, nullptr);
                    if (!f)
                        return int(QDialog::Rejected);
                    f->Edit1->setText("2");
                    f->Edit2->setText("2");
                    f->BitBtn1->click();
                    return f->result();
                });
                designer->action("NewTableAction")->trigger();
                TReportControl &table = *designer->ReportControl1;
                EXPECT_EQ(table.Lines.size(), 2u);
                // Returning here keeps the indexing below from going past the lines that exist.
                if (table.Lines.size() != 2)
                    return int(QDialog::Rejected);
                // The office's name on top: printing needs it.
                table.ClearSelection();
                table.SelectCell(table.Lines[0]->Cells[0]);
                designer->Lsum->setCurrentIndex(0);
                // setCurrentIndex does not emit activated(); only user interaction does. The
                // signal is emitted by hand so the designer puts the first entry into the selected
                // cell.
                emit designer->Lsum->activated(0);
                const QStringList fields = {u8("档案编号"), u8("档案名称")};
                // The second line gets one field per cell: 档案编号 in the first, 档案名称 in the second.
                for (int c = 0; c < 2; ++c) {
                    table.ClearSelection();
                    table.SelectCell(table.Lines[1]->Cells[c]);
                    const auto found = designer->MasterListBox->findItems(fields[c], Qt::MatchExactly);
                    EXPECT_EQ(found.size(), 1) << fields[c].toStdString();
                    // Returning avoids calling front() on an empty result.
                    if (found.isEmpty())
                        return int(QDialog::Rejected);
                    designer->MasterListBox->setCurrentItem(found.front());
                    designer->AddMasterField->click();
                }
                answerChoice(1); // 另存为 into the template store
                // The name dialog is answered by typing 档案清单 into its first line edit.
                prompts.onDialog([](QDialog *d) {
                    auto *line = d->findChild<QLineEdit *>();
                    line->setText(u8("档案清单"));
                    d->accept();
                    return int(QDialog::Accepted);
                });
                designer->action("SaveAsAction")->trigger();
                EXPECT_TRUE(designer->Saved);
                d->close();
                return int(QDialog::Accepted);
            });
            // After the designer returns, the dialog's radio group lists the templates, and the
            // new one must be among them.
            click(reports->button_Add);
            listedTemplates = reports->RadioGroup->Items();
            // F11 prints the chosen template into the file asked for.
            reports->RadioGroup->setItemIndex(int(listedTemplates.indexOf(u8("档案清单"))));
            prompts.answerFile(pdf);
            // F11 prints the chosen template. The queued file answer makes it print to the PDF
            // path.
            QTest::keyClick(d, Qt::Key_F11);
            // 导到Excel, 导出到Excel中: a workbook handed to the spreadsheet program.
            answerChoice(2);
            click(reports->Button_Excel);
            d->close();
            return d->result();
        });
        // Clearing here means a failure message below shows only this step's prompts.
        prompts.clear();
        click(archive->button_print);
        EXPECT_TRUE(listedTemplates.contains(u8("档案清单"))) << listedTemplates.join(',').toStdString();
        // The template is stored under the archive window's print index with type M.
        EXPECT_EQ(column("SELECT PRINT_TYPE FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = 'ArchiveForm' AND "
                         "PRINT_NAME = '档案清单'"),
                  QStringList{"M"});
        QFile printed(pdf);
        ASSERT_TRUE(printed.open(QIODevice::ReadOnly)) << prompts.texts().join('|').toStdString();
        const QByteArray bytes = printed.readAll();
        EXPECT_TRUE(bytes.startsWith("%PDF"));
        // The handler captured `sheet` by reference, so it is removed before the test leaves this
        // frame.
        DesktopServices::setOpenHandler({});
        EXPECT_TRUE(sheet.endsWith(".xlsx")) << sheet.toStdString();
        const WorkbookReader::Result book = WorkbookReader::readFile(filePath("list.xlsx"));
        // The column is found by its title; -1 would mean the export lacks 档案名称.
        const int nameColumn = int(book.table.columnNames().indexOf(u8("档案名称")));
        ASSERT_GE(nameColumn, 0) << book.table.columnNames().join(',').toStdString();
        QStringList names;
        // Rows are counted only when the name starts with 采购合同, which leaves out the title and
        // footer rows; the ten records remain.
        for (int r = 0; r < book.table.rowCount(); ++r)
            if (book.table.value(r, nameColumn).startsWith(u8("采购合同")))
                names << book.table.value(r, nameColumn);
        EXPECT_EQ(names.size(), 10) << names.join(',').toStdString(); // the list, then its footer
        archive->close();
        QApplication::processEvents();
    }

    // The staging window: a workbook of three records imported into 会计,
    // then verified into the archive by the batch verification.
    void stagingImportAndVerify()
    {
        const QString book = writeBook("staged.xlsx", {u8("编号"), u8("名称")},
                                       {{"KJ-1", u8("记账凭证一")}, {"KJ-2", u8("记账凭证二")}, {"KJ-3", u8("记账凭证三")}});
        // Opening the staging window starts with a find, answered with find-all.
        answerFindAll();
        menuItem("EXCEL1")->trigger();
        QApplication::processEvents();
        auto *staging = window<TIntoArchiveForm>("IntoArchiveForm");
        ASSERT_NE(staging, nullptr);
        // The import goes to the type selected here, 会计 (002).
        selectType(staging->VelTreeView, "002");
        expectDialog<TSelectExcelIntoForm>([&](QDialog *, TSelectExcelIntoForm *dialog) {
            dialog->show();
            // The workbook is opened directly, without the file prompt.
            EXPECT_TRUE(dialog->OpenWorkbook(book));
            dialog->Button_ok->click();
            return dialog->result();
        });
        expectDialog<TSelectExcelFieldForm>([](QDialog *, TSelectExcelFieldForm *m) {
            m->show();
            pairColumns(m, m->Button_Right1, {{"编号", "档案编号"}, {"名称", "档案名称"}});
            m->Button_ok->click();
            return m->result();
        });
        prompts.answer(QMessageBox::Yes);
        prompts.clear();
        // 增加 runs the chain queued above: the workbook dialog, the column mapping, then the
        // confirmation answered Yes.
        click(staging->button_add);
        EXPECT_EQ(prompts.lastText(), u8("档案资料导入完成\r\n导入 3 行，失败 0 行，跳过 0 行(空行和没有读入的行)"));
        EXPECT_EQ(listed(staging->Query), (QStringList{u8("记账凭证一"), u8("记账凭证二"), u8("记账凭证三")}));
        EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '002'"), 3);

        answerChoice(1); // 批量审核
        click(staging->Button_Other);
        // Verified records leave the staging table and the window's list.
        EXPECT_TRUE(listed(staging->Query).isEmpty());
        EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_TARCHIVE_MASTER_TABLE"), 0);
        EXPECT_EQ(column("SELECT ARCHIVE_ID || ' ' || ARCHIVE_NAME FROM VEL_ARCHIVE_MASTER_TABLE WHERE "
                         "ARCHIVE_TYPE_ID = '002' ORDER BY ARCHIVE_ID"),
                  (QStringList{u8("KJ-1 记账凭证一"), u8("KJ-2 记账凭证二"), u8("KJ-3 记账凭证三")}));
        // The ten records typed earlier plus the three verified ones.
        EXPECT_EQ(records(), 13);
        staging->close();
        QApplication::processEvents();
    }

    // 批处理: the records found by a name are moved to 会计 (批量移动), then
    // 会计's records are deleted (批量删除).
    void batchMoveAndDelete()
    {
        TArchiveForm *archive = openArchiveWindow();
        ASSERT_NE(archive, nullptr);
        answerFind(u8("档案名称"), u8("相似"), u8("第1"));
        // This answer is for the find that button_find runs.
        answerChoice(1);
        click(archive->button_find);
        // 第1 again finds 第1号 and 第10号.
        ASSERT_EQ(listed(archive->Query).size(), 2);
        prompts.answer(QMessageBox::Yes); // 是否已经备份过数据
        answerChoice(1);                 // 批量移动
        answerTypePicker("002");
        // 批处理 asks in turn: backed up already (Yes), which operation (批量移动), and the target type
        // (002).
        click(archive->button_save);
        EXPECT_EQ(column("SELECT ARCHIVE_NAME FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '002' AND "
                         "ARCHIVE_NAME LIKE '采购%' ORDER BY ARCHIVE_NAME"),
                  (QStringList{u8("采购合同第10号"), u8("采购合同第1号")}));

        answerFindAll();
        answerChoice(1);
        click(archive->button_find);
        selectType(archive->VelTreeView, "002");
        // 会计 now holds the three verified records and the two moved ones.
        EXPECT_EQ(listed(archive->Query).size(), 5);
        prompts.answer(QMessageBox::Yes);
        answerChoice(2);                  // 批量删除
        prompts.answer(QMessageBox::Yes); // 是否开始删除
        click(archive->button_save);
        EXPECT_TRUE(listed(archive->Query).isEmpty());
        EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '002'"), 0);
        // 13 records less the five deleted.
        EXPECT_EQ(records(), 8);
        archive->close();
        QApplication::processEvents();
    }

    // Adds one record named `name` to 采购合同 through the archive window.
    void addRecord(const QString &name)
    {
        // One record saved through the editor, as in tenRecords, with only its name typed.
        TArchiveForm *archive = openArchiveWindow();
        ASSERT_NE(archive, nullptr);
        selectType(archive->VelTreeView, "001001001");
        inRecordEditor([&](QDialog *d, TEditArchivesForm *editor) {
            typeInto(editor->Fields()->plainEditor("ARCHIVE_NAME"), name);
            press(Qt::Key_F8, d);
        });
        click(archive->button_add);
        archive->close();
        QApplication::processEvents();
    }

    // 数据备份, a record added after it, 数据恢复: the record is gone and
    // everything backed up is back. The restore logs the user off, so the
    // program is started again and the administrator logs on.
    void backupAndRestore()
    {
        // Snapshots of what the backup must bring back. Details: 1 typed and 20 imported; two
        // lendings; one document and one picture.
        const QStringList before = column("SELECT ARCHIVE_ID || ' ' || ARCHIVE_NAME || ' ' || ARCHIVE_TYPE_ID FROM "
                                          "VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID");
        const QStringList typesBefore = column("SELECT ARCHIVE_TYPE_ID FROM VEL_ARCHIVE_TYPE_TABLE ORDER BY 1");
        const QString detailsSql = "SELECT ARCHIVE_RECORD_ID || ' ' || DETAIL_ARCHIVE_ID || ' ' || DETAIL_ARCHIVE_NAME "
                                   "FROM VEL_ARCHIVE_DETAIL_TABLE ORDER BY 1";
        const QStringList detailsBefore = column(detailsSql);
        const QString lendingsSql = "SELECT LEND_ID || ' ' || LEND_NAME || ' ' || IFNULL(RETURN_DATE, '-') FROM "
                                    "VEL_ARCHIVE_LEND_TABLE ORDER BY 1";
        const QStringList lendingsBefore = column(lendingsSql);
        EXPECT_EQ(lendingsBefore.size(), 2);
        const QString attachedSql = "SELECT FILE_TITLE_NAME FROM VEL_MARCHIVE_MASTER_FILE_TABLE UNION ALL "
                                    "SELECT PICTURE_TITLE_NAME FROM VEL_MARCHIVE_MASTER_PICTURE_TABLE";
        const QStringList attachedBefore = column(attachedSql);
        EXPECT_EQ(attachedBefore.size(), 2);
        EXPECT_EQ(detailsBefore.size(), 21);
        prompts.clear();
        answerFolder(backups);
        menuItem("ToolButton3")->trigger();
        QApplication::processEvents();
        // The backup must write exactly one file into the chosen folder; its path appears in the
        // success message.
        const QStringList written = QDir(backups).entryList(QDir::Files);
        ASSERT_EQ(written.size(), 1) << prompts.texts().join('|').toStdString();
        const QString archiveFile = QDir(backups).filePath(written.front());
        EXPECT_EQ(prompts.lastText(), u8("数据库成功备份到：") + archiveFile);

        // This record exists only after the backup, so the restore must remove it.
        addRecord(u8("备份以后的合同"));
        ASSERT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME = '备份以后的合同'"), 1);

        prompts.clear();
        // Restoring asks for the backup file and then for confirmation, so both answers are queued
        // before the menu action.
        prompts.answerFile(archiveFile);
        prompts.answer(QMessageBox::Yes); // 恢复数据库
        menuItem("N22")->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(prompts.texts().join('|').contains(u8("备份的数据库文件已成功恢复"))) << prompts.texts().join('|').toStdString();
        EXPECT_EQ(count("SELECT COUNT(*) FROM VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME = '备份以后的合同'"), 0);
        EXPECT_EQ(column("SELECT ARCHIVE_ID || ' ' || ARCHIVE_NAME || ' ' || ARCHIVE_TYPE_ID FROM "
                         "VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"),
                  before);
        EXPECT_EQ(column("SELECT ARCHIVE_TYPE_ID FROM VEL_ARCHIVE_TYPE_TABLE ORDER BY 1"), typesBefore);
        EXPECT_EQ(column(detailsSql), detailsBefore);
        EXPECT_EQ(column(lendingsSql), lendingsBefore);
        EXPECT_EQ(column(attachedSql), attachedBefore);

        // The program again, with the logon window this time.
        FinishApplication();
        ResetGlobalState();
        // Now the logon dialog appears instead of enrolment. It is answered with the
        // administrator's number and password.
        expectDialog<TLogonForm>([](QDialog *, TLogonForm *logon) {
            logon->show();
            logon->findChild<TVelComboBox *>("UserIDBox")->setEditText("ADM");
            logon->findChild<TVelEdit *>("PasswordEdit")->insert("pw-1");
            logon->findChild<QPushButton *>("ButtonOK")->click();
            return logon->result();
        });
        prompts.clear();
        ASSERT_TRUE(StartApplication());
        MainForm->show();
        QApplication::processEvents();
        EXPECT_EQ(CurrentUserID, "ADM");
        // The lending that was overdue at the backup is reminded of again.
        EXPECT_TRUE(prompts.texts().join('|').contains(u8("有 1 个借阅档案过借阅期限未归还")))
            << prompts.texts().join('|').toStdString();
        auto *lendQuery = window<TQueryArchiveLendForm>("QueryArchiveLendForm");
        ASSERT_NE(lendQuery, nullptr);
        lendQuery->close();
        QApplication::processEvents();
        TArchiveForm *archive = openArchiveWindow();
        ASSERT_NE(archive, nullptr);
        // The window lists as many records as the snapshot taken before the backup.
        EXPECT_EQ(listed(archive->Query).size(), before.size());
        archive->close();
        QApplication::processEvents();
    }

    // 数据修复: the copy first, into the folder chosen, then every table.
    void repair()
    {
        prompts.clear();
        // Inside the repair dialog, OK first asks for the folder of the copy, answered with the
        // backups folder; no repair message may remain.
        expectDialog<TDataRebuildForm>([this](QDialog *, TDataRebuildForm *form) {
            form->show();
            answerFolder(backups);
            form->Button_ok->click();
            EXPECT_TRUE(form->RepairMessages().isEmpty());
            return int(QDialog::Accepted);
        });
        menuItem("N26")->trigger();
        QApplication::processEvents();
        // Three messages in all, the last announcing completion.
        EXPECT_EQ(prompts.texts().size(), 3) << prompts.texts().join('|').toStdString();
        EXPECT_EQ(prompts.lastText(), u8("数据库文件修复完成"));
        EXPECT_EQ(db().scalar("PRAGMA integrity_check").toString(), "ok");
        // Repair keeps all eight records.
        EXPECT_EQ(records(), 8);
    }

    // Another program holds the register's exclusive lock: opening
    // 档案资料录入编辑管理 says the register cannot be read, never that changes
    // were lost (opening changes nothing), and 数据备份 says that no backup was
    // made; both are back long before the other program lets go, and work
    // again once it has.
    void anotherProgramHoldsTheRegister()
    {
        // Hidden entries are listed too, so even a partial file left by a failed backup would
        // change the listing.
        const QStringList backupsBefore = QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        {
            OtherProgramWriting other(db().filePath(), OtherProgramWriting::Mode::HoldingExclusive);
            prompts.clear();
            menuItem("N13")->trigger();
            QApplication::processEvents();
            // Opening fails with the read message, and no archive window is left open.
            EXPECT_EQ(prompts.texts(), QStringList{u8("档案库正被其它程序使用，不能读取。请关闭正在使用档案库的其它程序后重做")});
            EXPECT_EQ(window<TArchiveForm>("ArchiveForm"), nullptr);
            prompts.clear();
            menuItem("ToolButton3")->trigger();
            QApplication::processEvents();
            EXPECT_EQ(prompts.texts(), QStringList{u8("档案库正被其它程序使用，没有备份数据。请关闭正在使用档案库的其它程序后重新备份"
                                                      "\r\n数据备份失败")});
            // The other program still holds its lock, which shows the program returned without
            // waiting for it. Its own transaction then commits.
            EXPECT_TRUE(other.stillHolding());
            EXPECT_EQ(other.finish(), "committed");
        }
        // The refused backup left nothing in the folder.
        EXPECT_EQ(QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), backupsBefore);
        TArchiveForm *archive = openArchiveWindow();
        ASSERT_NE(archive, nullptr);
        // Once the lock is gone the window opens and lists every record.
        EXPECT_EQ(listed(archive->Query).size(), records());
        archive->close();
        QApplication::processEvents();
    }

    QString data, backups;
    // Paths the program asked the shell to open, filled by the handler installed in SetUp.
    QStringList opened;
};

// Runs one step under a trace naming it. After a fatal failure the test returns, since every later
// step needs the state this one builds. The do/while(0) makes the macro a single statement.
#define STEP(call)                                                                                                     \
    do {                                                                                                               \
        SCOPED_TRACE(#call);                                                                                           \
        call;                                                                                                          \
        if (HasFatalFailure())                                                                                         \
            return;                                                                                                    \
    } while (0)

// The order carries the data the checks count on. Details come before detailQuery, and lendings
// before overdueReminder and the restore's reminder. stagingImportAndVerify brings the count to 13
// before batchMoveAndDelete takes five away.
TEST_F(JourneyTest, AnArchivesOfficeFromFirstStartToRepair)
{
    STEP(firstStartAndEnrolment());
    STEP(archiveTypes());
    STEP(masterFieldDesigner());
    STEP(tenRecords());
    STEP(details());
    STEP(attachments());
    STEP(lendings());
    STEP(findAndSort());
    STEP(detailQuery());
    // The reminder needs the overdue lending made in lendings.
    STEP(overdueReminder());
    STEP(reportAndExport());
    STEP(stagingImportAndVerify());
    STEP(batchMoveAndDelete());
    STEP(backupAndRestore());
    STEP(repair());
    // Runs last, on the restored and repaired register, expecting its eight records back once the
    // lock is gone.
    STEP(anotherProgramHoldsTheRegister());
}

} // namespace
