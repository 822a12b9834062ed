// The template designer as a user drives it: a new table, typing, merging,
// formatting from the bar, saving to a file and to the template store, the
// question on close and the messages of commands that lack a cell.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "ControlTestSupport.h"
#include "framework/SelectItemForm.h"
#include "framework/VelRadioGroup.h"
#include "platform/ChineseFonts.h"
#include "platform/DataEngine.h"
#include "platform/PrinterDevice.h"
#include "core/VelQuery.h"
#include "framework/VelEdit.h"
#include "reports/SavePrintTableEditForm.h"
#include "reports/SavePrintTableForm.h"
#include "reports/PreviewForm.h"
#include "reports/ReportPageView.h"
#include "reports/ReportTemplate.h"
#include "reports/TorvexForm.h"
#include "reports/frmNewTable.h"
#include "support/OtherProgram.h"

namespace {

using Prompts = testing_support::PromptRecorder;

// Each test drives a fresh designer window. Prompts records every message box and answers modal
// dialogs through handlers queued with onDialog. The page source returns no page, so no test
// reaches a real printer.
class TorvexFormTest : public testing_support::TempFolderTest
{
protected:
    FixedReportCanvas canvas;
    ScopedScreenCanvas screen{&canvas};
    report_printer::ScopedPageSource noPrinter{[] { return std::optional<report_printer::PrintablePage>(); }};
    Prompts prompts;
    Database db;
    std::unique_ptr<TTorvexForm> form;

    void SetUp() override
    {
        TempFolderTest::SetUp();
        db.open(dbFolder());
        form = newForm();
    }
    void TearDown() override
    {
        // The form is destroyed first because it holds a pointer to `db`.
        form.reset();
        db.close();
        TempFolderTest::TearDown();
    }
    // The database is attached before the window is shown. Every window starts at zoom 100, so
    // cell geometry is the same in each test.
    std::unique_ptr<TTorvexForm> newForm()
    {
        auto f = std::make_unique<TTorvexForm>();
        f->Db = &db;
        f->resize(1100, 800);
        f->show();
        QApplication::processEvents();
        f->ApplyZoom(100);
        return f;
    }
    TReportControl &control() const { return *form->ReportControl1; }
    TReportCell *cell(int line, int column) const { return control().Lines.at(line)->Cells.at(column); }
    void trigger(const char *name) { form->action(QString::fromLatin1(name))->trigger(); }

    // 新建表格 with the counts typed into the dialog.
    void newTable(const char *lines, const char *columns)
    {
        // The handler is queued before the action fires, because the dialog is modal and is
        // answered from inside the trigger call.
        prompts.onDialog([lines, columns](QDialog *d) {
            auto *f = static_cast<TfrmNewTable *>(d);
            f->Edit1->setText(QString::fromLatin1(lines));
            f->Edit2->setText(QString::fromLatin1(columns));
            f->BitBtn1->click();
            return f->result();
        });
        trigger("NewTableAction");
    }
    // The chooser of 打开 and 另存为: item n (1-based) and OK.
    void choose(int n)
    {
        prompts.onDialog([n](QDialog *d) {
            auto *f = static_cast<SelectItemDialog *>(d);
            // The chooser is 1-based for callers. In these tests 1 is the template store (the
            // title or list window follows) and 2 is a file.
            f->RadioGroup->setItemIndex(n - 1);
            f->Button_ok->click();
            return f->result();
        });
    }
    // The title window of a database save: types each title in turn and
    // presses 确定 (a refused title leaves the window open for the next).
    void title(QStringList texts)
    {
        // Each text is typed and confirmed in turn. The dialog must still be open (result 0)
        // before each one and must belong to titleOwner.
        prompts.onDialog([this, texts](QDialog *d) {
            auto *f = qobject_cast<TSavePrintTableForm *>(d);
            EXPECT_NE(f, nullptr);
            if (!f)
                return int(QDialog::Rejected);
            EXPECT_EQ(f->parentWidget(), titleOwner);
            // The title is asked afresh: the edit starts empty.
            EXPECT_EQ(f->VelEdit1->text(), QString());
            for (const QString &text : texts) {
                EXPECT_EQ(f->result(), 0) << "open while the title is refused";
                f->VelEdit1->setText(text);
                f->Button_Ok->click();
            }
            return f->result();
        });
    }
    void title(const char *text) { title(QStringList{QString::fromUtf8(text)}); }
    // Stays null until useStore or a test sets it, which makes the owner check fail for a title
    // window no store was set up for.
    QWidget *titleOwner = nullptr;
    // A designer saving to and opening from the template store in folder "bodies".
    void useStore(TTorvexForm &f, const char *type = "M")
    {
        // Group "2", the chosen type and the database name make saves go to the template store,
        // with bodies kept as files in "bodies".
        QDir(dbFolder()).mkdir("bodies");
        f.PrintFilePath = filePath("bodies");
        f.PrintIndex = "2";
        f.PrintType = QString::fromLatin1(type);
        f.DatabaseName = Database::DatabaseName;
        titleOwner = &f;
    }
    // The template list of 打开 from the store: `act` runs on the shown window.
    void inList(std::function<void(TSavePrintTableEditForm *)> act)
    {
        prompts.onDialog([act](QDialog *d) {
            auto *l = qobject_cast<TSavePrintTableEditForm *>(d);
            EXPECT_NE(l, nullptr);
            if (!l)
                return int(QDialog::Rejected);
            // The list is shown and events are processed so its buttons act as they do for a user.
            l->show();
            QApplication::processEvents();
            act(l);
            // A list that `act` did not accept is closed with its own button, so the modal call
            // always returns.
            if (l->isVisible() && l->result() != QDialog::Accepted)
                l->button_close->click();
            return l->result();
        });
    }
    void select(std::initializer_list<std::pair<int, int>> cells)
    {
        control().ClearSelection();
        for (const auto &[l, c] : cells)
            control().SelectCell(cell(l, c));
    }
    QPoint centre(const TReportCell *c) const
    {
        // toWidget maps the cell's page rectangle to widget coordinates, so clicks land on the
        // cell at any zoom.
        return control().toWidget(c->CellRect).center();
    }
    void typeInto(TReportCell *c, const QString &text)
    {
        const QPoint p = centre(c);
        // The click, double click and release open the cell's editor. The text then arrives as a
        // committed input-method string, since QTest key clicks cannot produce Chinese characters.
        QTest::mouseClick(&control(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(&control(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(&control(), Qt::LeftButton, {}, p);
        ASSERT_NE(control().EditWindow(), nullptr);
        // Chinese text arrives from the input method as a committed string.
        QInputMethodEvent typed;
        typed.setCommitString(text);
        QApplication::sendEvent(control().EditWindow(), &typed);
    }
    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    int templateRows() { return db.scalar("SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE").toInt(); }
};

TEST_F(TorvexFormTest, StartsEmptyAndANewTableAloneClosesWithoutAsking)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("[无报表]"));
    EXPECT_EQ(form->fontsize->currentText(), QStringLiteral("9"));
    EXPECT_EQ(form->Zoom, 100);
    EXPECT_EQ(control().Lines.size(), 0);

    newTable("3", "4");
    ASSERT_EQ(control().Lines.size(), 3);
    EXPECT_EQ(control().Lines[0]->Cells.size(), 4);
    // A brand-new table counts as saved, so closing it asks nothing.
    EXPECT_TRUE(form->FileMode);
    EXPECT_TRUE(form->Saved);
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(TorvexFormTest, TypeMergeFormatSaveAndReopenByteEqual)
{
    newTable("3", "4");
    typeInto(cell(0, 0), QStringLiteral("档案目录"));
    EXPECT_EQ(cell(0, 0)->Text, QStringLiteral("档案目录"));
    EXPECT_FALSE(form->Saved); // typing is an edit

    // A 2x2 block of rows 1 and 2, columns 0 and 1. After the merge the lower-left cell is owned
    // by the top-left one.
    select({{1, 0}, {1, 1}, {2, 0}, {2, 1}});
    trigger("CombineCellsAction");
    EXPECT_EQ(cell(2, 0)->MergeOwner, cell(1, 0));

    // The bar's font: a size that is not a positive number applies 9 points.
    select({{0, 0}, {0, 1}});
    // "abc" is not a size, so 9 points apply: 9 × 96 / 72 = 12 pixels, stored as height -12.
    form->fontsize->setEditText(QStringLiteral("abc"));
    form->bold->click();
    for (TReportCell *c : {cell(0, 0), cell(0, 1)}) {
        EXPECT_EQ(c->Font.height(), -12);
        EXPECT_EQ(c->Font.weight(), 700);
        EXPECT_EQ(c->Font.faceName(), form->fontbox->currentText());
    }
    // Cell (0,2) was not selected and keeps the default weight.
    EXPECT_EQ(cell(0, 2)->Font.weight(), ReportLogFont::defaultFont(96).weight());

    // Alignment: a group with no button down sends 3; a pressed button of a
    // group raises the other buttons of that group only.
    struct Case { QToolButton *press; int h; int v; };
    // The state carries from case to case. medium1 sets only the vertical middle (h stays 3, v 1).
    // right1 gives h 2. center1 gives h 1, and pressing center1 again raises it, so the horizontal
    // group has no button down and sends 3. bottom1 then gives v 2.
    for (const Case &k : {Case{form->medium1, 3, 1}, Case{form->right1, 2, 1}, Case{form->center1, 1, 1},
                          Case{form->center1, 3, 1}, Case{form->bottom1, 3, 2}}) {
        k.press->click();
        EXPECT_EQ(cell(0, 1)->HAlign, k.h);
        EXPECT_EQ(cell(0, 1)->VAlign, k.v);
    }

    // 另存为 to another place: the chosen file, reopened in a new window and
    // saved again, is byte-equal.
    const QString first = filePath("Layout.Rep");
    // Item 2 picks a file; the file dialog is answered with `first`.
    choose(2);
    prompts.answerFile(first);
    trigger("SaveAsAction");
    EXPECT_TRUE(form->Saved);
    EXPECT_EQ(form->FileName, first);
    EXPECT_EQ(form->windowTitle(), first);
    const QByteArray saved = bytesOf(first);
    // Only when TORVEX_SCREENSHOT names a file is the window captured there.
    if (const QString shot = qEnvironmentVariable("TORVEX_SCREENSHOT"); !shot.isEmpty())
    {
        form->ScrollBox1->verticalScrollBar()->setValue(0);
        form->grab().save(shot);
    }
    ASSERT_GT(saved.size(), 100);

    auto second = newForm();
    choose(2);
    prompts.answerFile(first);
    second->action("OpenAction")->trigger();
    // The title is the file name without its suffix: "Layout.Rep" gives "Layout".
    EXPECT_EQ(second->TemplateTitle, QStringLiteral("Layout"));
    ASSERT_EQ(second->ReportControl1->Lines.size(), 3);
    EXPECT_EQ(second->ReportControl1->Lines[0]->Cells[0]->Text, QStringLiteral("档案目录"));
    const QString copy = filePath("copy.Rep");
    second->FileName = copy;
    ASSERT_TRUE(second->SaveTemplate());
    EXPECT_EQ(bytesOf(copy), saved);
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();
}

TEST_F(TorvexFormTest, ClosingWithChangesAsksAndObeysTheAnswer)
{
    const QString path = filePath("a.Rep");
    newTable("2", "2");
    // The file is written by the page itself and then opened, so the window has a FileName and a
    // saved state to compare against.
    ASSERT_TRUE(form->ReportControl1->SaveToFile(path));
    form->OpenTemplateFile(path);
    const QByteArray before = bytesOf(path);

    struct Case { QMessageBox::StandardButton answer; bool closes; bool written; };
    // Cancel keeps the window open and the file unchanged. No closes it without writing. Yes
    // writes the file and closes.
    for (const Case &k : {Case{QMessageBox::Cancel, false, false}, Case{QMessageBox::No, true, false},
                          Case{QMessageBox::Yes, true, true}}) {
        SCOPED_TRACE(int(k.answer));
        // Each case shows the window again and inserts a line, so there are unsaved changes for
        // the question.
        form->show();
        select({{0, 0}});
        trigger("InsertLineAction");
        ASSERT_FALSE(form->Saved);
        prompts.clear();
        prompts.answer(k.answer);
        form->close();
        ASSERT_EQ(prompts.messages().size(), 1u);
        EXPECT_EQ(prompts.messages()[0].title, QStringLiteral("注意"));
        EXPECT_EQ(prompts.lastText(), QStringLiteral("保存报表按“是”，不保存报表按“否”，取消本次操作按“取消”"));
        EXPECT_EQ(prompts.messages()[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(form->isVisible(), !k.closes);
        EXPECT_EQ(bytesOf(path) != before, k.written);
    }
    QFile::remove(path);
    // A file that cannot be written keeps the window open after Yes.
    form->show();
    // The folder does not exist, so a Yes cannot write the file.
    form->FileName = filePath("no/such/folder/x.Rep");
    trigger("AddLineAction");
    ASSERT_FALSE(form->Saved);
    prompts.answer(QMessageBox::Yes);
    form->close();
    EXPECT_TRUE(form->isVisible());

    // A design without a file: Yes runs 另存为; leaving its chooser keeps the
    // window open rather than dropping the changes.
    prompts.answer(QMessageBox::Cancel);
    // Cancel at the confirmation leaves the design and its file name in place; Ok then clears
    // both.
    form->CloseDesign();
    EXPECT_EQ(prompts.lastText(), QStringLiteral("确实要关闭报表吗？"));
    EXPECT_EQ(form->FileName, filePath("no/such/folder/x.Rep"));
    prompts.answer(QMessageBox::Ok);
    form->CloseDesign();
    EXPECT_TRUE(form->FileName.isEmpty());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("[无报表]"));
    EXPECT_EQ(control().Lines.size(), 0);
    newTable("2", "2");
    select({{0, 0}});
    trigger("AddCellAction");
    ASSERT_FALSE(form->Saved);
    prompts.answer(QMessageBox::Yes);
    // The design has no file after CloseDesign, so Yes goes to 另存为. No handler is queued for its
    // chooser.
    form->close(); // the chooser is closed without a choice
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->Saved);
}

TEST_F(TorvexFormTest, CommandsWithoutACellSayWhatIsMissing)
{
    newTable("2", "2");
    control().ClearSelection();
    // Both the current and the last-selected cell are cleared, so no command finds a cell to work
    // on.
    control().CurrentCell = control().LastSelectedCell = nullptr;
    struct Case { const char *action; const char *caption; const char *text; };
    for (const Case &k : {Case{"BorderAction", "警告", "请选择单元格!!!"}, Case{"FontAction", "提示信息", "请选择单元格!!!"},
                          Case{"ColorAction", "提示信息", "请选择单元格!!!"},
                          Case{"LoadPictureAction", "提示信息", "请先选择单元格!!!"},
                          Case{"ClearPictureAction", "提示信息", "请先选择单元格!!!"}, Case{"DiagonalAction", "", ""}}) {
        SCOPED_TRACE(k.action);
        prompts.clear();
        trigger(k.action);
        // An empty text marks an action that must fail silently, with no message at all.
        if (*k.text == 0) {
            EXPECT_TRUE(prompts.messages().empty());
            continue;
        }
        ASSERT_EQ(prompts.messages().size(), 1u);
        EXPECT_EQ(prompts.messages()[0].title, QString::fromUtf8(k.caption));
        EXPECT_EQ(prompts.lastText(), QString::fromUtf8(k.text));
    }
    // None of the refused commands marks the design as changed.
    EXPECT_TRUE(form->Saved);

    // With no printer reported, print and preview both stop at a message. The check is reset
    // afterwards so later tests see the default.
    printer_device::setInstalledCheck([] { return false; });
    for (const char *action : {"PrintAction", "PreviewAction"}) {
        prompts.clear();
        trigger(action);
        EXPECT_EQ(prompts.lastText(), QStringLiteral("未安装打印机"));
    }
    printer_device::setInstalledCheck({});

    // Store mode without an id, then with an id but no folder or table: each save is refused with
    // its own message.
    form->StoreMode = true;
    form->PrintId.clear();
    prompts.clear();
    EXPECT_FALSE(form->SaveTemplate());
    EXPECT_EQ(prompts.lastText(), QStringLiteral("没有报表模板记录编号,报表模板不能保存"));
    form->PrintId = "BX1";
    EXPECT_FALSE(form->SaveTemplate());
    EXPECT_EQ(prompts.lastText(), QStringLiteral("没有保存模板文件的路经或数据表,不能保存报表模板文件"));
    choose(1);
    trigger("OpenAction");
    EXPECT_EQ(prompts.lastText(), QStringLiteral("没有保存模板的文件或数据表,不能打开报表模板文件"));
}

TEST_F(TorvexFormTest, FieldListsAndVariablesWriteWhatTheRunTimeBinds)
{
    // A window built here, not through newForm, so the field list and data set line are set before
    // it is first shown. Assigning to `form` destroys the window made in SetUp.
    form = std::make_unique<TTorvexForm>();
    form->Db = &db;
    form->PrintFields = makeSharedArray<TPrintFields>();
    // From the data: the fourth flag puts a field in the master list and the fifth in the detail
    // list. HIDDEN has no caption and appears in neither.
    form->PrintFields->push_back({"ARCHIVE_NO", QStringLiteral("档号"), "M", true, false});
    form->PrintFields->push_back({"TITLE", QStringLiteral("题名"), "M", true, true});
    form->PrintFields->push_back({"PAGES", QStringLiteral("页数"), "D", false, true});
    form->PrintFields->push_back({"HIDDEN", QString(), "D", true, true});
    form->MasterDataSetLine = "M,ArchiveForm.Query";
    form->show();
    QApplication::processEvents();
    auto items = [](QListWidget *l) {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    };
    EXPECT_EQ(items(form->MasterListBox), (QStringList{QStringLiteral("档号"), QStringLiteral("题名")}));
    EXPECT_EQ(items(form->DetailListBox), (QStringList{QStringLiteral("题名"), QStringLiteral("页数")}));
    EXPECT_EQ(form->ReportRunTime1.SetData(), QStringList{"SetDataSet(M,ArchiveForm.Query);"});

    newTable("2", "3");
    control().ClearSelection();
    control().CurrentCell = nullptr;
    // Three steps. With no cell there is a message; with cells but no field there is another
    // message; with a detail field each selected cell gets its caption in square brackets.
    form->AddDetailField->click();
    EXPECT_EQ(prompts.lastText(), QStringLiteral("请先选择单元格!!!"));
    select({{0, 0}, {0, 2}});
    form->AddDetailField->click();
    EXPECT_EQ(prompts.lastText(), QStringLiteral("没有选择数据字段"));
    form->DetailListBox->setCurrentRow(0);
    form->AddDetailField->click();
    EXPECT_EQ(cell(0, 0)->Text, QStringLiteral("[题名]"));
    EXPECT_EQ(cell(0, 2)->Text, QStringLiteral("[题名]"));
    form->MasterListBox->setCurrentRow(0);
    select({{1, 1}});
    form->AddMasterField->click();
    EXPECT_EQ(cell(1, 1)->Text, QStringLiteral("{档号}"));
    // Choosing the first entry of Lsum replaces the text of the current cell (1,1) only. Cell
    // (0,0) keeps its field.
    form->Lsum->setCurrentIndex(0);
    emit form->Lsum->activated(0);
    EXPECT_EQ(cell(1, 1)->Text, QStringLiteral("<单位名称>"));
    EXPECT_EQ(cell(0, 0)->Text, QStringLiteral("[题名]"));
    EXPECT_FALSE(form->Saved);
}

TEST_F(TorvexFormTest, TheBarStartsOnTheChineseFontTheProgramDrawsWith)
{
    const QString cjk = ChineseFonts::cjkFamily();
    ASSERT_FALSE(cjk.isEmpty());
    EXPECT_EQ(form->fontbox->currentText(), cjk);
    newTable("1", "2");
    select({{0, 0}});
    form->bold->click();
    EXPECT_EQ(cell(0, 0)->Font.faceName(), cjk);
}

TEST_F(TorvexFormTest, ATypedKeyLeavesTheSelectedCellsTextAlone)
{
    newTable("2", "3");
    typeInto(cell(0, 1), QStringLiteral("旧文字"));
    // The window must be active for the key events below to reach it.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    // The page has no keys of its own: a click selects the cell, and neither
    // a key nor input-method text opens an editor or changes the cell.
    QTest::mouseClick(&control(), Qt::LeftButton, {}, centre(cell(0, 1)));
    ASSERT_TRUE(control().IsSelected(cell(0, 1)));
    // Marked saved, so any change from the keys below would show as Saved turning false.
    form->Saved = true;
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    for (const char key : {'1', '2', 'x'})
        QTest::keyClick(focus, key);
    QTest::keyClick(focus, Qt::Key_Delete);
    QTest::keyClick(focus, Qt::Key_Backspace);
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("合计"));
    QApplication::sendEvent(focus, &typed);
    // The text goes to both the focused widget and the page, so it is refused whichever one would
    // handle it.
    QApplication::sendEvent(&control(), &typed);
    EXPECT_EQ(control().EditWindow(), nullptr);
    EXPECT_EQ(cell(0, 1)->Text, QStringLiteral("旧文字"));
    EXPECT_TRUE(form->Saved);

    // A double click still opens the editor, where typing goes into the cell.
    typeInto(cell(0, 1), QString());
    QTest::keyClicks(control().EditWindow(), QStringLiteral("!"));
    EXPECT_EQ(cell(0, 1)->Text, QStringLiteral("旧文字!"));
}

TEST_F(TorvexFormTest, DatabaseSavesAddOneRowAndSaveOverwritesTheStoreBody)
{
    useStore(*form);
    newTable("2", "2");

    // 关闭 (F12) or Esc in the title window closes it and nothing is stored.
    for (Qt::Key key : {Qt::Key_F12, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        choose(1);
        prompts.onDialog([key](QDialog *d) {
            auto *f = qobject_cast<TSavePrintTableForm *>(d);
            EXPECT_NE(f, nullptr);
            if (!f)
                return int(QDialog::Rejected);
            f->VelEdit1->setText(QStringLiteral("借阅单"));
            QTest::keyClick(f, key);
            return f->result();
        });
        trigger("SaveAsAction");
        EXPECT_EQ(templateRows(), 0);
        EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("报表模板没有保存到数据库里")});
        EXPECT_TRUE(form->PrintId.isEmpty());
        EXPECT_TRUE(QDir(filePath("bodies")).entryList(QDir::Files).isEmpty());
        prompts.clear();
    }

    // 保存 of a new design asks where; saved to the database, the window is
    // captioned with the template's title.
    choose(1);
    title("借阅单");
    trigger("SaveAction");
    ASSERT_EQ(templateRows(), 1);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("借阅单"));
    // The store and the window are reset, so the next save starts from a design with no id.
    db.exec("DELETE FROM SYS_PRINT_NAME_TABLE");
    QDir(filePath("bodies")).removeRecursively();
    QDir(dbFolder()).mkdir("bodies");
    form = newForm();
    useStore(*form);
    newTable("2", "2");

    // A blank title is refused in the open window; the title is kept as entered.
    choose(1);
    // A blank title is refused with a message while the window stays open. The next title is
    // stored with its spaces kept.
    title({"   ", " 借阅单 "});
    trigger("SaveAsAction");
    ASSERT_EQ(templateRows(), 1);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("必须输入报表模板标题")});
    EXPECT_EQ(db.scalar("SELECT PRINT_NAME FROM SYS_PRINT_NAME_TABLE").toString(), QStringLiteral(" 借阅单 "));
    EXPECT_EQ(form->TemplateTitle, QStringLiteral(" 借阅单 "));
    const QString id = form->PrintId;
    EXPECT_TRUE(id.startsWith("BX"));
    EXPECT_TRUE(form->StoreMode);
    EXPECT_TRUE(QFile::exists(filePath("bodies/" + id)));

    // Saving again as a new title keeps one row: its title is updated and its type stays M.
    choose(1);
    title("借阅清单");
    trigger("SaveAsAction");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("借阅清单"));
    EXPECT_EQ(templateRows(), 1);
    EXPECT_EQ(db.scalar("SELECT PRINT_NAME FROM SYS_PRINT_NAME_TABLE").toString(), QStringLiteral("借阅清单"));
    EXPECT_EQ(db.scalar("SELECT PRINT_TYPE FROM SYS_PRINT_NAME_TABLE").toString(), QStringLiteral("M"));

    // A second designer opens the stored template; 保存 overwrites its body
    // in place.
    auto second = newForm();
    // The second window opens by folder and id alone.
    second->PrintFilePath = form->PrintFilePath;
    second->PrintId = id;
    second->LoadTemplate();
    ASSERT_TRUE(second->StoreMode);
    // Named by its title, not by the path of its body in the store.
    EXPECT_EQ(second->windowTitle(), QStringLiteral("借阅清单"));
    ASSERT_EQ(second->ReportControl1->Lines.size(), 2);
    second->ReportControl1->SelectCell(second->ReportControl1->Lines[0]->Cells[0]);
    second->action("AddLineAction")->trigger();
    ASSERT_TRUE(second->SaveTemplate());
    EXPECT_TRUE(second->Saved);
    // Saving the extra line rewrites the same body file, and no second file appears.
    EXPECT_EQ(QDir(filePath("bodies")).entryList(QDir::Files), QStringList{id});
    TReportTemplate reread;
    ASSERT_TRUE(reread.LoadFromFile(filePath("bodies/" + id)));
    EXPECT_EQ(reread.Lines.size(), 3);

    // A missing body is reported and changes nothing.
    second->PrintId = "BX000000000000";
    prompts.clear();
    second->LoadTemplate();
    EXPECT_TRUE(prompts.lastText().endsWith(QStringLiteral("没有找到报表模版文件")));
    EXPECT_EQ(second->ReportControl1->Lines.size(), 3);

    // Without a database (a designer opened from a preview page) the title
    // cannot be stored.
    auto third = newForm();
    third->PrintFilePath = form->PrintFilePath;
    titleOwner = third.get();
    choose(1);
    title("另一个");
    third->action("SaveAsAction")->trigger();
    EXPECT_EQ(prompts.lastText(), QStringLiteral("报表模板标题保存过程发生错误"));
    EXPECT_EQ(templateRows(), 1);
}

// Another program reads the register: the title is not stored, and the
// message says why.
TEST_F(TorvexFormTest, ATitleThatAnotherProgramRefusesSaysWhy)
{
    useStore(*form);
    newTable("2", "2");
    // The reader holds the database file until release(); only then can the row count be read.
    testing_support::OtherProgramReading reader(db.filePath());
    choose(1);
    title("借阅单");
    trigger("SaveAction");
    EXPECT_EQ(prompts.lastText(), QStringLiteral("报表模板标题保存过程发生错误\r\n"
                                                 "档案库正被其它程序使用，请关闭正在使用档案库的其它程序后重做"));
    reader.release();
    EXPECT_EQ(templateRows(), 0);
}

TEST_F(TorvexFormTest, TheOpenerEditsAPreviewPageInItsStream)
{
    // The designer registers itself as the opener. The page's stream is passed in and the designer
    // is answered as a modal dialog. The opener is cleared afterwards so later tests start without
    // it.
    TTorvexForm::InstallAsDesigner();
    TReportControl page;
    page.NewTable(2, 1);
    QByteArray stream;
    {
        QBuffer b(&stream);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(page.SaveToStream(b, 0));
    }
    bool ran = false;
    prompts.onDialog([&](QDialog *d) {
        auto *f = static_cast<TTorvexForm *>(d);
        ran = true;
        EXPECT_TRUE(f->StreamMode);
        EXPECT_FALSE(f->action("PreviewAction")->isEnabled());
        f->show();
        f->ReportControl1->SelectCell(f->ReportControl1->Lines[0]->Cells[0]);
        f->action("AddLineAction")->trigger();
        f->action("SaveAction")->trigger();
        EXPECT_TRUE(f->Saved);
        f->close();
        // Saving in stream mode writes back into the page, so closing asks nothing.
        EXPECT_TRUE(prompts.messages().empty()); // saved into the page: no question
        return int(QDialog::Rejected);
    });
    TReportRunTime::OpenDesigner(nullptr, QString(), &stream);
    TReportRunTime::SetDesignerOpener({});
    EXPECT_TRUE(ran);
    TReportControl reread;
    QBuffer b(&stream);
    b.open(QIODevice::ReadOnly);
    ASSERT_TRUE(reread.LoadFromStream(b, 0));
    EXPECT_EQ(reread.Lines.size(), 2);
}

TEST_F(TorvexFormTest, OpenFromTheStoreGoesThroughTheTemplateList)
{
    // Two templates of kind M in group 2: one saved by 另存为, one stored
    // beside it (ids are stamped to the second, so two saves in one second
    // would collide).
    useStore(*form);
    // The first template is stored through 另存为. The second gets a fixed id, a body written
    // directly into the folder and a row inserted with bound values.
    newTable("2", "2");
    choose(1);
    title("借阅单");
    trigger("SaveAsAction");
    const QString first = form->PrintId;
    const QString chosen = QStringLiteral("BX000000000001");
    TReportControl other;
    other.NewTable(3, 3);
    ASSERT_TRUE(other.SaveToFile(filePath("bodies/" + chosen)));
    db.exec("INSERT INTO SYS_PRINT_NAME_TABLE (PRINT_INDEX, PRINT_NAME, PRINT_TYPE, PRINT_ID) "
            "VALUES ('2', :N, 'M', :I)",
            {{"N", QStringLiteral("借阅清单")}, {"I", chosen}});
    ASSERT_EQ(templateRows(), 2);
    ASSERT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();

    // The list shows both; the chosen row opens in the designer.
    auto opener = newForm();
    useStore(*opener);
    choose(1);
    QStringList listed;
    // The handler reads the names from the list's query, then moves to the chosen row and accepts.
    inList([&](TSavePrintTableEditForm *l) {
        EXPECT_EQ(l->parentWidget(), opener.get());
        EXPECT_EQ(l->windowTitle(), QStringLiteral("报表模板资料录入编辑窗口"));
        for (l->Query->First(); !l->Query->Eof(); l->Query->Next())
            listed << l->Query->FieldByName("PRINT_NAME").AsString();
        ASSERT_TRUE(l->Query->Locate("PRINT_ID", chosen));
        l->button_Ok->click();
    });
    opener->action("OpenAction")->trigger();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("借阅单"), QStringLiteral("借阅清单")}));
    EXPECT_EQ(opener->PrintId, chosen);
    EXPECT_EQ(opener->TemplateTitle, QStringLiteral("借阅清单"));
    EXPECT_TRUE(opener->StoreMode);
    EXPECT_EQ(opener->ReportControl1->Lines.size(), 3);

    // Deleting in the list removes the row and its body; leaving the list
    // keeps the design that is open.
    choose(1);
    // After the delete the list is not accepted, so inList closes it, and the open design and its
    // id stay as they were.
    inList([&](TSavePrintTableEditForm *l) {
        ASSERT_TRUE(l->Query->Locate("PRINT_ID", first));
        prompts.answer(QMessageBox::Yes);
        l->button_delete->click();
    });
    opener->action("OpenAction")->trigger();
    EXPECT_EQ(templateRows(), 1);
    EXPECT_FALSE(QFile::exists(filePath("bodies/" + first)));
    EXPECT_EQ(opener->PrintId, chosen);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("请确认是否删除 ?")});

    // A kind without templates: 确定 refuses and the window stays open.
    auto another = newForm();
    // Type MD has no templates in group 2, so the list is empty.
    useStore(*another, "MD");
    prompts.clear();
    choose(1);
    bool stayed = false;
    inList([&](TSavePrintTableEditForm *l) {
        EXPECT_EQ(l->Query->RecordCount(), 0);
        l->button_Ok->click();
        stayed = l->isVisible();
    });
    another->action("OpenAction")->trigger();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("必须选择一个记录")});
    EXPECT_TRUE(another->PrintId.isEmpty());

    // A list that cannot be read is reported, and nothing is opened.
    db.exec("ALTER TABLE SYS_PRINT_NAME_TABLE RENAME TO GONE_TABLE");
    prompts.clear();
    choose(1);
    inList([](TSavePrintTableEditForm *) {});
    another->action("OpenAction")->trigger();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("数据库操作过程发生错误")});
    EXPECT_TRUE(another->PrintId.isEmpty());
    db.exec("ALTER TABLE GONE_TABLE RENAME TO SYS_PRINT_NAME_TABLE");
}

TEST_F(TorvexFormTest, TheFontDialogStartsFromTheCellAndAppliesTheColourToo)
{
    newTable("2", "2");
    // A face with a bold style of its own, which the font dialog can show.
    for (const QString &family : QFontDatabase::families())
        if (QFontDatabase::styles(family).contains(QStringLiteral("Bold"))) {
            form->fontbox->setCurrentText(family);
            break;
        }
    select({{0, 0}});
    cell(0, 0)->SetTextColor(colorRef(255, 0, 0));
    form->bold->click();
    // The handlers run in the order the dialogs open: the font dialog first, then the colour
    // dialog opened from its colour button.
    select({{0, 0}, {0, 1}});
    QFont started;
    QColor colourShown;
    prompts.onDialog([&](QDialog *d) {
        auto *fonts = qobject_cast<QFontDialog *>(d);
        EXPECT_NE(fonts, nullptr);
        if (!fonts)
            return int(QDialog::Rejected);
        started = fonts->currentFont();
        auto *colour = fonts->findChild<QPushButton *>("FontColorButton");
        EXPECT_NE(colour, nullptr);
        if (colour) {
            EXPECT_EQ(colour->accessibleName(), QStringLiteral("颜色"));
            colour->click();
        }
        QFont chosen = started;
        chosen.setPointSize(14);
        fonts->setCurrentFont(chosen);
        fonts->accept();
        return int(QDialog::Accepted);
    });
    prompts.onDialog([&](QDialog *d) {
        auto *colours = qobject_cast<QColorDialog *>(d);
        EXPECT_NE(colours, nullptr);
        if (!colours)
            return int(QDialog::Rejected);
        colourShown = colours->currentColor();
        colours->setCurrentColor(QColor(0, 0, 255));
        colours->accept();
        return int(QDialog::Accepted);
    });
    // The dialog starts from cell (0,0): red text, bold, 9 points.
    control().LastSelectedCell = cell(0, 0);
    control().CurrentFont = cell(0, 0)->Font;
    trigger("FontAction");
    EXPECT_TRUE(started.bold());
    EXPECT_EQ(started.pointSize(), 9);
    EXPECT_EQ(colourShown, QColor(255, 0, 0));
    for (TReportCell *c : {cell(0, 0), cell(0, 1)}) {
        EXPECT_EQ(c->TextColor, colorRef(0, 0, 255));
        EXPECT_EQ(c->Font.weight(), 700) << "the bold of the cell the dialog started from";
        EXPECT_EQ(c->Font.height(), -19); // 14 points at 96 dpi
    }
    // Cell (1,0) was not selected and keeps black text.
    EXPECT_EQ(cell(1, 0)->TextColor, kBlack);
    EXPECT_FALSE(form->Saved);
}

TEST_F(TorvexFormTest, ThePreviewOfTheDesignShowsItAsPrinted)
{
    // A printer is reported so the preview opens. The handler only reads whether the page draws in
    // print look.
    printer_device::setInstalledCheck([] { return true; });
    newTable("2", "2");
    bool printLook = false;
    prompts.onDialog([&](QDialog *d) {
        if (auto *preview = qobject_cast<TPreviewForm *>(d))
            printLook = preview->ReportControl1()->PrintLook();
        return int(QDialog::Rejected);
    });
    trigger("PreviewAction");
    printer_device::setInstalledCheck({});
    EXPECT_TRUE(printLook);
}

TEST_F(TorvexFormTest, ADesignFileStillToBeMadeOpensEmptyAndSavesThere)
{
    const QString path = filePath("new.Rep");
    // Set only while the window is built and cleared at once, so later windows start without a
    // file.
    TTorvexForm::CommandLineFile = path;
    auto f = newForm();
    TTorvexForm::CommandLineFile.clear();
    EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(f->windowTitle(), path);
    EXPECT_EQ(f->FileName, path);
    EXPECT_EQ(f->ReportControl1->Lines.size(), 0);
    prompts.onDialog([](QDialog *d) {
        auto *t = static_cast<TfrmNewTable *>(d);
        t->Edit1->setText("2");
        t->Edit2->setText("3");
        t->BitBtn1->click();
        return t->result();
    });
    f->action("NewTableAction")->trigger();
    f->action("SaveAction")->trigger();
    TReportTemplate reread;
    ASSERT_TRUE(reread.LoadFromFile(path));
    EXPECT_EQ(reread.Lines.size(), 2);
}

// The keyboard alone, from the window's first control: Tab stops on the
// page (framed while it has the keyboard; the scroll box around it is no
// stop of its own), the arrows select and move the cell, Enter edits it.
TEST_F(TorvexFormTest, TabReachesThePageWhereArrowsMoveTheCellAndEnterEditsIt)
{
    newTable("3", "3");
    control().ClearSelection();
    form->Saved = true;
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_NE(QApplication::focusWidget(), &control());

    QStringList passed;
    // At most 40 Tab presses. The name of each stop is recorded for the failure message.
    for (int i = 0; i < 40 && QApplication::focusWidget() != &control(); ++i) {
        QWidget *at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        passed << at->objectName();
        QTest::keyClick(at, Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), &control()) << passed.join(' ').toStdString();
    EXPECT_FALSE(passed.contains("ScrollBox1")) << passed.join(' ').toStdString();
    const QColor ring = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    // A pixel at x = 1, halfway down the page, must have the highlight colour of the focus frame.
    EXPECT_EQ(control().grab().toImage().pixelColor(1, control().height() / 2), ring);

    const auto key = [&](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
    // From no selection the first arrow selects (0,0). Right then gives (0,1) and Down gives
    // (1,1).
    key(Qt::Key_Right); // the first arrow selects the first cell
    EXPECT_EQ(control().Selection, QList<TReportCell *>{cell(0, 0)});
    key(Qt::Key_Right);
    key(Qt::Key_Down);
    EXPECT_EQ(control().Selection, QList<TReportCell *>{cell(1, 1)});
    EXPECT_EQ(control().CurrentCell, cell(1, 1));
    // The moved selection shows on the page: the cell is drawn inverted.
    const QPoint inside = centre(cell(1, 1));
    // The selected cell is drawn inverted, so its centre is not white.
    EXPECT_NE(control().grab().toImage().pixelColor(inside), QColor(Qt::white));

    key(Qt::Key_Return);
    ASSERT_NE(control().EditWindow(), nullptr);
    EXPECT_EQ(control().EditingCell, cell(1, 1));
    EXPECT_EQ(QApplication::focusWidget(), control().EditWindow());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("42"));
    key(Qt::Key_Escape); // ends the editing, the keyboard back on the page
    EXPECT_EQ(cell(1, 1)->Text, QStringLiteral("42"));
    EXPECT_EQ(QApplication::focusWidget(), &control());
    EXPECT_FALSE(form->Saved);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(TorvexFormTest, AClickInTheFittedViewSelectsAndKeepsTheZoom)
{
    newTable("3", "3");
    control().ClearSelection();
    // At zoom 60 the click still finds cell (1,1) through toWidget, and neither the form's zoom
    // nor the page's zoom changes.
    form->ApplyZoom(60);
    const QPoint at = control().toWidget(cell(1, 1)->CellRect).center();
    QTest::mouseClick(&control(), Qt::LeftButton, {}, at);
    EXPECT_EQ(form->Zoom, 60);
    EXPECT_EQ(control().Zoom, 60);
    EXPECT_EQ(control().CurrentCell, cell(1, 1));
    EXPECT_TRUE(control().IsSelected(cell(1, 1)));
    // Typing into a cell works at that zoom too, the editor over the cell.
    QTest::mouseDClick(&control(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(&control(), Qt::LeftButton, {}, at);
    ASSERT_NE(control().EditWindow(), nullptr);
    // The editor's centre falls inside the cell's rectangle at this zoom.
    EXPECT_TRUE(control().toWidget(cell(1, 1)->CellRect).contains(control().EditWindow()->geometry().center()));
    EXPECT_EQ(form->Zoom, 60);
}

} // namespace
