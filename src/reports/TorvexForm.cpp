/*
 * Designs report templates on a TReportControl set in a scroll box, driven by a menu, a tool bar
 * and a formatting bar for fonts, alignment, display formats, variables and data fields. FileMode,
 * StreamMode and StoreMode pick where a design is saved: a disk file, a stream handed in by a
 * preview, or the template store body named by PrintId, with PrintFilePath and PrintTableName
 * choosing the store. Loads and saves set Saved, and reject asks before closing while it is false.
 * InstallAsDesigner registers the form with the report run time and the report dialog.
 */
#include "reports/TorvexForm.h"
#include "core/ExceptionHandler.h"
#include "reports/TemplateDesignerLink.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <QApplication>
#include <QBoxLayout>
#include <QBuffer>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QIcon>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/ComponentHelpers.h"
#include "framework/VelEdit.h"
#include "platform/ChineseFonts.h"
#include "platform/DataEngine.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"
#include "reports/BorderForm.h"
#include "reports/ColorForm.h"
#include "reports/DiagonalForm.h"
#include "reports/MarginkForm.h"
#include "reports/PageSetupTarget.h"
#include "reports/ReportCell.h"
#include "reports/ReportControl.h"
#include "reports/ReportLine.h"
#include "reports/SavePrintTableEditForm.h"
#include "reports/SavePrintTableForm.h"
#include "reports/TemplateStore.h"
#include "reports/VSplitForm.h"
#include "reports/frmNewTable.h"
#include "ui_TorvexForm.h"

// Read by the constructor: an existing file is opened, and a missing one becomes an empty design
// that 保存 writes to that path.
QString TTorvexForm::CommandLineFile;

namespace {

// Title shown while no design is open.
const QString NoReportCaption = QStringLiteral("[无报表]");
const QString InfoCaption = QStringLiteral("提示信息");

// Shows a message box of the given kind through UserPrompts.
void messageBox(QWidget *parent, const QString &caption, const QString &text, UserPrompts::Kind kind)
{
    UserPrompts::Message m;
    m.kind = kind;
    m.title = caption;
    m.text = text;
    m.parent = parent;
    UserPrompts::show(m);
}

// The editor control seen by the page set-up dialog.
class ControlPageTarget : public TPageSetupTarget
{
public:
    explicit ControlPageTarget(TReportControl &c) : m_c(c) {}
    // The control itself serves as the page settings object; the saved page size is read and
    // written straight on its public fields.
    ReportPageSettings &PageSettings() override { return m_c; }
    void GetMargins(int &left, int &top, int &right, int &bottom) override
    {
        const ReportMargins m = m_c.GetMargins();
        left = m.Left;
        top = m.Top;
        right = m.Right;
        bottom = m.Bottom;
    }
    void SetMargins(int left, int top, int right, int bottom) override { m_c.SetMargins(left, top, right, bottom); }
    void SetPageSize(int width, int height) override { m_c.SetPageSize(width, height); }
    void RefreshPageSize() override { m_c.RefreshPageSize(); }
    int SavedPageWidth() const override { return m_c.SavedPageWidth; }
    int SavedPageHeight() const override { return m_c.SavedPageHeight; }
    void SetSavedPageSize(int width, int height) override
    {
        m_c.SavedPageWidth = width;
        m_c.SavedPageHeight = height;
    }

private:
    TReportControl &m_c;
};

} // namespace

TTorvexForm::TTorvexForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TorvexForm>())
{
    ui->setupUi(this);
    // Adds minimise and maximise buttons; both openers show the form maximised.
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    // Short names for widgets of the generated form, used throughout the class.
    fontbox = ui->fontbox;
    fontsize = ui->fontsize;
    bold = ui->bold;
    italic = ui->italic;
    underline = ui->underline;
    left1 = ui->left1;
    center1 = ui->center1;
    right1 = ui->right1;
    top1 = ui->top1;
    medium1 = ui->medium1;
    bottom1 = ui->bottom1;
    CellDispFormt = ui->CellDispFormt;
    Lsum = ui->Lsum;
    MasterListBox = ui->MasterListBox;
    DetailListBox = ui->DetailListBox;
    AddMasterField = ui->AddMasterField;
    AddDetailField = ui->AddDetailField;
    ScrollBox1 = ui->ScrollBox1;

    // The page control is made in code as a child of ScrollPage, the widget the scroll box
    // scrolls; placeEditor positions it there.
    ReportControl1 = new TReportControl(ui->ScrollPage);
    ReportControl1->setObjectName(QStringLiteral("ReportControl1"));
    ReportControl1->KeepZoomOnClick = true;
    // Tab stops on the page itself, where the scroll box stood in the order:
    // the arrows move the selected cell there and Enter edits it.
    ReportControl1->setFocusPolicy(Qt::StrongFocus);
    QWidget::setTabOrder(ScrollBox1, ReportControl1);
    ScrollBox1->setFocusPolicy(Qt::NoFocus);
    // Resizes of the viewport re-place the page through eventFilter.
    ScrollBox1->viewport()->installEventFilter(this);
    // Every change the control reports goes through changed.
    connect(ReportControl1, &TReportControl::Modified, this, [this] { changed(); });

    buildMenus();

    // The formatting bar.
    const QStringList families = QFontDatabase::families();
    fontbox->addItems(families);
    // "宋体" where it is installed, else the Chinese font the program draws
    // "宋体" with, so that figures and Chinese text share one face.
    int song = families.indexOf(QStringLiteral("宋体"));
    if (song < 0)
        song = families.indexOf(ChineseFonts::cjkFamily());
    // When neither face is found, the second family is taken if there are two or more, else the
    // first.
    fontbox->setCurrentIndex(song >= 0 ? song : (families.size() > 1 ? 1 : 0));
    fontsize->setCurrentIndex(1);
    CellDispFormt->setCurrentIndex(-1);
    Lsum->setCurrentIndex(-1);
    connectHandled(fontbox, &QComboBox::activated, this, [this] { ApplyBarFont(); });
    connectHandled(fontsize, &QComboBox::activated, this, [this] { ApplyBarFont(); });
    connectHandled(fontsize->lineEdit(), &QLineEdit::returnPressed, this, [this] { ApplyBarFont(); });
    // Each alignment button passes its own group, so clicking one raises only the other buttons of
    // that group.
    for (QToolButton *b : {bold, italic, underline})
        connectHandled(b, &QToolButton::clicked, this, [this] { ApplyBarFont(); });
    const QList<QToolButton *> horizontal{left1, center1, right1};
    const QList<QToolButton *> vertical{top1, medium1, bottom1};
    for (QToolButton *b : horizontal)
        connectHandled(b, &QToolButton::clicked, this, [this, b, horizontal] { alignmentClicked(b, horizontal); });
    for (QToolButton *b : vertical)
        connectHandled(b, &QToolButton::clicked, this, [this, b, vertical] { alignmentClicked(b, vertical); });
    connectHandled(CellDispFormt, &QComboBox::activated, this, [this] { displayFormat(); });
    connectHandled(Lsum, &QComboBox::activated, this, [this] { insertVariable(); });
    connectHandled(AddMasterField, &QToolButton::clicked, this, [this] { insertField(true); });
    connectHandled(AddDetailField, &QToolButton::clicked, this, [this] { insertField(false); });

    // A new form starts unchanged, titled as having no report, at 100%.
    Saved = true;
    setWindowTitle(NoReportCaption);
    Zoom = 100;
    if (!CommandLineFile.isEmpty()) {
        if (QFileInfo::exists(CommandLineFile)) {
            OpenTemplateFile(CommandLineFile);
        } else {
            // A file to be made: an empty design that 保存 writes there.
            FileMode = true;
            FileName = CommandLineFile;
            setWindowTitle(CommandLineFile);
        }
    }
    // The page size is taken from the page settings and the page placed before the first show.
    ReportControl1->RefreshPageSize();
    placeEditor();
}

TTorvexForm::~TTorvexForm() = default;

void TTorvexForm::InstallAsDesigner()
{
    // The preview's designer: an existing page stream is edited in place, otherwise a named file
    // is opened, otherwise an empty design is shown. The QBuffer lives until exec returns, so
    // EditStream stays valid while the form is open.
    TReportRunTime::SetDesignerOpener([](QWidget *owner, const QString &fileName, QByteArray *pageStream) {
        UserPrompts::OwnedDialog form(new TTorvexForm(owner));
        QBuffer buffer(pageStream);
        if (pageStream) {
            // The preview's page: edited in place, without its own preview.
            form->action(QStringLiteral("PreviewAction"))->setEnabled(false);
            buffer.open(QIODevice::ReadWrite);
            form->OpenOnStream(buffer);
        } else if (!fileName.isEmpty()) {
            form->OpenTemplateFile(fileName);
        }
        form->setWindowState(Qt::WindowMaximized);
        form.exec();
    });
    // The report dialog's 新增报表 and 修改报表: a design over the caller's
    // fields and data, kept in the template store.
    template_designer::SetOpener([](QWidget *owner, const TTemplateDesignRequest &request) {
        // Each request value is copied onto the form before anything is loaded, since LoadTemplate
        // reads PrintId and the store fields.
        UserPrompts::OwnedDialog form(new TTorvexForm(owner));
        form->PrintFields = request.PrintFields;
        form->CallerQuery = request.CallerQuery;
        form->PrintId = request.PrintId;
        form->PrintIndex = request.PrintIndex;
        form->PrintType = request.PrintType;
        form->PrintFilePath = request.PrintFilePath;
        form->PrintTableName = request.PrintTableName;
        form->DatabaseName = request.DatabaseName;
        form->MasterDataSetLine = request.MasterDataSetLine;
        form->DetailDataSetLine = request.DetailDataSetLine;
        form->CompanyName = request.CompanyName;
        // Only a request naming a template loads one; for a new design the form starts empty.
        if (!request.PrintId.isEmpty())
            form->LoadTemplate();
        form->setWindowState(Qt::WindowMaximized);
        form.exec();
    });
}

// Creates a named action, which action() later finds by that name. A non-null hint, even an empty
// one, also puts it on the tool bar with that tip. Triggering runs through connectHandled.
QAction *TTorvexForm::addCommand(QMenu *menu, const char *name, const char *text, const char *hint,
                                 const QKeySequence &key, std::function<void()> run)
{
    auto *a = new QAction(QString::fromUtf8(text), this);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    if (hint) {
        a->setToolTip(QString::fromUtf8(hint));
        ToolBar1->addAction(a);
    }
    connectHandled(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    if (menu)
        menu->addAction(a);
    else
        addAction(a); // tool bar only: its shortcut still works
    return a;
}

QAction *TTorvexForm::action(const QString &name) const { return findChild<QAction *>(name); }

// MainMenu takes the layout's menu bar slot and ToolBar1 is inserted at the top, so the generated
// form's layout must be a QBoxLayout.
void TTorvexForm::buildMenus()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    MainMenu->setNativeMenuBar(false);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout()->setMenuBar(MainMenu);
    static_cast<QBoxLayout *>(layout())->insertWidget(0, ToolBar1);

    // Wraps a TReportControl member function in structureCommand, which closes the editor and
    // marks a change only when the operation succeeds.
    auto edit = [this](bool (TReportControl::*op)()) { return [this, op] { structureCommand(op); }; };
    QMenu *file = MainMenu->addMenu(QStringLiteral("文件(&F)"));
    addCommand(file, "OpenAction", "打开(&O)", "打开report文件", QKeySequence(Qt::CTRL | Qt::Key_O),
               [this] { OpenDesign(); });
    addCommand(file, "CloseAction", "关闭(&C)", "关闭当前文件", {}, [this] { CloseDesign(); });
    addCommand(file, "SaveAction", "保存", "保存", QKeySequence(Qt::Key_F2), [this] { SaveTemplate(); });
    addCommand(file, "SaveAsAction", "另存为(&S)", nullptr, QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SaveAs(); });
    addCommand(file, "PageSetupAction", "报表属性设置(&M)", "打印设置", {}, [this] { pageSetup(); });
    file->addSeparator();
    addCommand(file, "ExitAction", "退出(&X)", "退出", QKeySequence(Qt::ALT | Qt::Key_F4), [this] { close(); });
    ToolBar1->addSeparator();

    QMenu *table = MainMenu->addMenu(QStringLiteral("表格(&T)"));
    addCommand(table, "NewTableAction", "新建表格(&N)", "新建表格", QKeySequence(Qt::CTRL | Qt::Key_N),
               [this] { NewTableClick(); });
    addCommand(table, "InsertLineAction", "插入行(&I)", "插入一行表格", {}, edit(&TReportControl::InsertLine));
    // Adding a line needs a current cell; without one the command does nothing.
    addCommand(table, "AddLineAction", "添加行(&A)", "添加一行表格", {}, [this] {
        if (ReportControl1->CurrentCell)
            structureCommand(&TReportControl::AddLine);
    });
    addCommand(table, "DeleteLineAction", "删除行(&D)", "删除一行表格", {}, edit(&TReportControl::DeleteLine));
    addCommand(table, "InsertCellAction", "插入单元格", "插入一个单元格", {}, edit(&TReportControl::InsertCell));
    addCommand(table, "AddCellAction", "添加单元格", "添加单元格", {}, edit(&TReportControl::AddCell));
    addCommand(table, "DeleteCellAction", "删除单元格", "删除单元格", {}, edit(&TReportControl::DeleteCell));
    addCommand(table, "CombineCellsAction", "合并单元格(&C)", "合并单元格", {}, edit(&TReportControl::CombineCells));
    addCommand(table, "VSplitCellAction", "纵向拆分单元格", "纵向拆分单元格", {}, [this] { vsplitDialog(); });
    addCommand(table, "SplitCellAction", "拆分单元格(&L)", nullptr, {}, [this] { splitCell(); });
    table->addSeparator();
    addCommand(table, "BorderAction", "边框线", "单元格边框设置", {}, [this] { borderDialog(); });
    addCommand(table, "DiagonalAction", "斜线", "单元格斜线设置", {}, [this] { diagonalDialog(); });
    addCommand(table, "FontAction", "字体...", "字体设置", {}, [this] { fontDialog(); });
    addCommand(table, "ColorAction", "颜色...", "单元格颜色设置", {}, [this] { colorDialog(); });
    ToolBar1->addSeparator();

    // No menu: these commands are reached only through the tool bar.
    addCommand(nullptr, "PrintAction", "打印", "打印", {}, [this] { PrintDesign(false); });
    addCommand(nullptr, "PreviewAction", "打印预览", "打印预览", {}, [this] { PrintDesign(true); });
    addCommand(nullptr, "FitZoomAction", "适合", "宿放为窗口大小", {}, [this] { FitZoom(); });
    // Steps of ten percent; ApplyZoom keeps the zoom at 10 or more.
    addCommand(nullptr, "ZoomInAction", "+", "", {}, [this] { ApplyZoom(Zoom + 10); });
    addCommand(nullptr, "ZoomOutAction", "-", "", {}, [this] { ApplyZoom(Zoom - 10); });
    addCommand(nullptr, "LoadPictureAction", "填图片", "填图片", {}, [this] { loadPicture(); });
    addCommand(nullptr, "ClearPictureAction", "清图片", "清图片", {}, [this] { clearPicture(); });
}

// ---- opening and saving ----------------------------------------------------------------

Database &TTorvexForm::db() const { return Db ? *Db : Database::instance(); }

// Switches to file mode on the named file and marks it unchanged; StoreMode is left to the caller,
// which sets it afterwards.
void TTorvexForm::OpenTemplateFile(const QString &fileName)
{
    FileMode = true;
    StreamMode = false;
    FileName = fileName;
    ReportControl1->LoadFromFile(fileName);
    Saved = true;
    setWindowTitle(fileName);
}

// Only a pointer to the stream is kept: it must stay open until the form closes, because
// SaveTemplate writes back to it.
void TTorvexForm::OpenOnStream(QIODevice &stream)
{
    FileMode = false;
    StreamMode = true;
    EditStream = &stream;
    ReportControl1->LoadFromStream(stream, 0);
    Saved = true;
}

// In the file store the body file is opened as a plain file, which also sets FileMode and FileName
// to the body path; in the blob store the body is read into the control. Either way LoadTemplate
// then sets StoreMode, so saves go back to the store.
bool TTorvexForm::loadStoreBody()
{
    TemplateStore store(PrintFilePath, PrintTableName, db());
    if (store.IsFileStore()) {
        const QString path = store.BodyPath(PrintId);
        // An unsafe id gives an empty path and so the same not-found message, which names the
        // folder and id joined with "/".
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            ShowWarning(QStringLiteral("报表模版文件:") + PrintFilePath + QLatin1Char('/') + PrintId +
                        QStringLiteral("\r\n没有找到报表模版文件"));
            return false;
        }
        OpenTemplateFile(path);
        return true;
    }
    // The store's LoadTemplate shows its own message on failure.
    if (!store.LoadTemplate(PrintId, *ReportControl1))
        return false;
    Saved = true;
    return true;
}

void TTorvexForm::LoadTemplate()
{
    // A failed load leaves the modes and caption as they were.
    if (!loadStoreBody())
        return;
    ApplyZoom(100);
    StoreMode = true;
    showStoreCaption();
}

bool TTorvexForm::writeStoreBody()
{
    // The store shows its own message when saving fails; on success the form is marked saved and
    // in store mode.
    TemplateStore store(PrintFilePath, PrintTableName, db());
    if (!store.SaveTemplate(PrintId, *ReportControl1))
        return false;
    Saved = true;
    StoreMode = true;
    showStoreCaption();
    return true;
}

void TTorvexForm::showStoreCaption()
{
    // The title is read only while none is known; OpenDesign and SaveAs set TemplateTitle first,
    // so no query is needed after them.
    if (TemplateTitle.trimmed().isEmpty() && !PrintId.isEmpty()) {
        try {
            // No matching row gives an invalid value, which converts to an empty title, so the id
            // is shown instead.
            TemplateTitle = db().scalar(QStringLiteral("SELECT PRINT_NAME FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID = :id"),
                                        {{QStringLiteral("id"), PrintId}})
                                .toString();
        } catch (const std::exception &) {
            // No template rows to read (a designer without a database): the
            // id stands in for the title.
        }
    }
    const QString title = TemplateTitle.trimmed();
    setWindowTitle(title.isEmpty() ? PrintId : title);
}

bool TTorvexForm::SaveTemplate()
{
    // As in the other commands that read or change the design, the cell editor is closed first.
    ReportControl1->CloseEditor();
    // Outside store mode the design goes to its file, to the opener's stream, or to both when both
    // modes are set; a form in neither mode returns true and writes nothing.
    if (!StoreMode) {
        if (FileMode) {
            if (!FileName.isEmpty()) {
                if (!ReportControl1->SaveToFile(FileName))
                    return false;
                Saved = true;
            } else {
                SaveAs();
                if (!Saved)
                    return false;
            }
        }
        // Clearing a QBuffer first means a shorter design leaves no bytes of the old one after it;
        // any other device is only rewound.
        if (StreamMode && EditStream) {
            // The opener's stream is replaced by the design as a whole.
            if (auto *buffer = qobject_cast<QBuffer *>(EditStream))
                buffer->buffer().clear();
            EditStream->seek(0);
            if (!ReportControl1->SaveToStream(*EditStream, 0))
                return false;
            // The design is in the opener's hands now: closing need not ask.
            Saved = true;
        }
        return true;
    }
    // Store mode needs a template id and at least one store; the messages match the store's own.
    if (PrintId.isEmpty()) {
        ShowWarning(QStringLiteral("没有报表模板记录编号,报表模板不能保存"));
        return false;
    }
    if (PrintFilePath.isEmpty() && PrintTableName.isEmpty()) {
        ShowWarning(QStringLiteral("没有保存模板文件的路经或数据表,不能保存报表模板文件"));
        return false;
    }
    return writeStoreBody();
}

void TTorvexForm::saveToFileChosen()
{
    UserPrompts::FileRequest request;
    request.mode = UserPrompts::FileRequest::SaveFile;
    request.title = QStringLiteral("保存Pellam文件");
    request.filter = QStringLiteral("Pellamfile (*.Rep);;All Files (*)");
    // The file chooser starts at the current file only in file mode.
    request.folder = FileMode ? FileName : QString();
    request.parent = this;
    QString chosen = UserPrompts::chooseFile(request);
    if (chosen.isEmpty())
        return;
    // A name without a suffix gets ".ept": "monthly" becomes "monthly.ept", while "monthly.Rep" is
    // kept.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".ept");
    if (!ReportControl1->SaveToFile(chosen))
        return;
    Saved = true;
    // The file just written is reopened, so the form edits it from now on and its title shows the
    // path.
    OpenTemplateFile(chosen);
    StoreMode = false;
    ApplyZoom(100);
}

void TTorvexForm::SaveAs()
{
    ReportControl1->CloseEditor();
    // 1 saves into the template store, 2 into a file; any other answer cancels.
    const int choice = SelectItemQueryOf2(QStringLiteral("将报表模板保存到数据库里"),
                                          QStringLiteral("将报表模板保存到其它地方"), QStringLiteral("操作选择窗口"), this);
    if (choice == 2) {
        saveToFileChosen();
        return;
    }
    if (choice != 1)
        return;

    UserPrompts::OwnedDialog titleWindow(new TSavePrintTableForm(this));
    if (titleWindow.exec() != QDialog::Accepted) {
        ShowWarning(QStringLiteral("报表模板没有保存到数据库里"));
        return;
    }
    // The title is stored as entered.
    const QString title = titleWindow->VelEdit1->text();
    // m_addedId is set only below, so the first store save-as of a form adds a new row even for a
    // template opened from the list; later ones rename that same row.
    QString id = m_addedId;
    // A missing database name is thrown inside the try so that it ends in the same warning as a
    // failing query, with withRefusalCause adding the cause.
    try {
        // A designer opened without a database (from a preview page) has no
        // template rows to write.
        if (DatabaseName.isEmpty())
            throw std::runtime_error("no database");
        Database &d = db();
        if (id.isEmpty()) {
            id = TemplateStore::NewTemplateId();
            // An id already in the table, such as one made in the same second by another form,
            // stops the save before any row or body is written.
            if (d.scalar(QStringLiteral("SELECT PRINT_ID FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID = :id"),
                         {{QStringLiteral("id"), id}})
                    .isValid()) {
                ShowWarning(QStringLiteral("报表模板记录编号重复"));
                return;
            }
            d.exec(QStringLiteral("INSERT INTO SYS_PRINT_NAME_TABLE (PRINT_INDEX, PRINT_NAME, PRINT_TYPE, PRINT_ID) "
                                  "VALUES (:idx, :name, :type, :id)"),
                   {{QStringLiteral("idx"), PrintIndex},
                    {QStringLiteral("name"), title},
                    {QStringLiteral("type"), PrintType},
                    {QStringLiteral("id"), id}});
            m_addedId = id;
        } else {
            d.exec(QStringLiteral("UPDATE SYS_PRINT_NAME_TABLE SET PRINT_NAME = :name WHERE PRINT_ID = :id"),
                   {{QStringLiteral("name"), title}, {QStringLiteral("id"), id}});
        }
    } catch (const std::exception &e) {
        ShowWarning(withRefusalCause(QStringLiteral("报表模板标题保存过程发生错误"), e));
        return;
    }
    // The title and id are taken only once the row is written; the body then goes to the store
    // named by PrintFilePath and PrintTableName.
    TemplateTitle = title;
    PrintId = id;
    writeStoreBody();
}

void TTorvexForm::OpenDesign()
{
    ReportControl1->CloseEditor();
    // The same choice as SaveAs: 1 the template store, 2 a file, anything else cancels.
    const int choice =
        SelectItemQueryOf2(QStringLiteral("打开保存在数据库里的报表模板"),
                           QStringLiteral("打开保存在其它地方的报表模板"), QStringLiteral("操作选择窗口"), this);
    if (choice == 1) {
        if (PrintTableName.isEmpty() && PrintFilePath.isEmpty()) {
            ShowWarning(QStringLiteral("没有保存模板的文件或数据表,不能打开报表模板文件"));
            return;
        }
        // The list window gets the store fields and the logged-on user's values, and shares Db, so
        // it reads the same database as this form.
        UserPrompts::OwnedDialog list(TVelAppPopForm::Create<TSavePrintTableEditForm>(this));
        list->PrintIndex = PrintIndex;
        list->PrintType = PrintType;
        list->PrintFilePath = PrintFilePath;
        list->PrintTableName = PrintTableName;
        list->DatabaseName = DatabaseName;
        list->Db = Db;
        list->SessionDate = SessionDate;
        list->ImeName = ImeName;
        list->UserName = CurrentUserName;
        list->FormColor = FormColor;
        list->FocusColor = FocusColor;
        list->EditColor = EditColor;
        list->SqlType = DatabaseSqlType;
        // A list that cannot be read has been reported by its query.
        if (list.exec() != QDialog::Accepted || !list->Query->Active()
            || list->Query->IsEmpty())
            return;
        // The chosen row's id and title; setting the title here spares showStoreCaption its query.
        PrintId = list->Query->FieldByName(QStringLiteral("PRINT_ID")).AsString();
        TemplateTitle = list->Query->FieldByName(QStringLiteral("PRINT_NAME")).AsString();
        LoadTemplate();
        return;
    }
    if (choice != 2)
        return;
    UserPrompts::FileRequest request;
    request.mode = UserPrompts::FileRequest::OpenFile;
    request.title = QStringLiteral("打开Pellam文件");
    request.filter = QStringLiteral("Pellam Files (*.Rep);;All Files (*)");
    request.parent = this;
    const QString chosen = UserPrompts::chooseFile(request);
    if (chosen.isEmpty())
        return;
    // The title is the file name without its last suffix: "a.b.Rep" gives "a.b".
    TemplateTitle = QFileInfo(chosen).completeBaseName();
    OpenTemplateFile(chosen);
    ApplyZoom(100);
    // Set after opening, because OpenTemplateFile leaves StoreMode alone.
    StoreMode = false;
}

void TTorvexForm::CloseDesign()
{
    UserPrompts::Message m;
    m.kind = UserPrompts::Kind::Question;
    m.title = InfoCaption;
    m.text = QStringLiteral("确实要关闭报表吗？");
    m.buttons = QMessageBox::Ok | QMessageBox::Cancel;
    // 确定 drops the design on screen, saved or not: Enter keeps it.
    m.defaultButton = QMessageBox::Cancel;
    m.parent = this;
    if (UserPrompts::show(m) != QMessageBox::Ok)
        return;
    // Back to file mode with no file name, so the next 保存 runs SaveAs.
    StreamMode = false;
    FileMode = true;
    FileName.clear();
    ReportControl1->CloseEditor();
    ReportControl1->ClearSelection();
    // The cell pointers are cleared before the table, so none of them refers to a cell of the
    // table being cleared.
    ReportControl1->CurrentCell = nullptr;
    ReportControl1->LastSelectedCell = nullptr;
    ReportControl1->ClearTable();
    ReportControl1->SavedPageWidth = 0;
    ReportControl1->SavedPageHeight = 0;
    ReportControl1->RefreshPageSize();
    setWindowTitle(NoReportCaption);
    StoreMode = false;
    FitZoom();
}

// QDialog sends Esc and closing the window here, and 退出 calls close(). Unsaved work asks first:
// Yes saves and keeps the form open if saving fails, No closes without saving, and Cancel or
// dismissing the box keeps the form.
void TTorvexForm::reject()
{
    ReportControl1->CloseEditor();
    if (!Saved) {
        UserPrompts::Message m;
        m.kind = UserPrompts::Kind::Warning;
        m.title = QStringLiteral("注意");
        m.text = QStringLiteral("保存报表按“是”，不保存报表按“否”，取消本次操作按“取消”");
        m.buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        m.parent = this;
        const auto answer = UserPrompts::show(m);
        if (answer == QMessageBox::Yes) {
            if (!SaveTemplate())
                return;
        } else if (answer != QMessageBox::No) {
            return;
        }
    }
    QDialog::reject();
}

// ---- showing, placing and zoom -------------------------------------------------------------

void TTorvexForm::PrepareForShow()
{
    // Runs only on the first show, so fields and bindings the opener set after construction are
    // used.
    ReportRunTime1.PrintFields = PrintFields;
    MasterListBox->clear();
    DetailListBox->clear();
    if (PrintFields) {
        for (const TPrintFields &f : *PrintFields) {
            // Fields without a display name are not offered; a field marked both master and detail
            // appears in both lists.
            if (f.DisplayName.isEmpty())
                continue;
            if (f.IsMaster)
                MasterListBox->addItem(f.DisplayName);
            if (f.IsDetail)
                DetailListBox->addItem(f.DisplayName);
        }
    }
    // Each data binding becomes a SetDataSet(...) line of the run time, master first.
    ReportRunTime1.clearSetData();
    if (!MasterDataSetLine.isEmpty())
        ReportRunTime1.addSetDataLine(QStringLiteral("SetDataSet(") + MasterDataSetLine + QStringLiteral(");"));
    if (!DetailDataSetLine.isEmpty())
        ReportRunTime1.addSetDataLine(QStringLiteral("SetDataSet(") + DetailDataSetLine + QStringLiteral(");"));
    m_prepared = true;
}

void TTorvexForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_prepared)
        PrepareForShow();
    // The zoom is applied again on every show, then the page is placed.
    ReportControl1->SetZoom(Zoom);
    placeEditor();
}

void TTorvexForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Only while visible: resizes during construction or before the first show do not refit.
    if (isVisible())
        FitZoom();
}

// Every event is passed on; only a resize of the scroll viewport also re-places the page.
bool TTorvexForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ScrollBox1->viewport() && event->type() == QEvent::Resize)
        placeEditor();
    return QDialog::eventFilter(watched, event);
}

void TTorvexForm::placeEditor()
{
    const int boxWidth = ScrollBox1->viewport()->width();
    const int w = ReportControl1->width();
    const int h = ReportControl1->height();
    // With a viewport 1000 wide, a page 600 wide and a window 1100 wide, 600 < 1080, so left =
    // max(5, (1000 - 600 - 20) / 2) = 190; a page nearly as wide as the window sits at 5.
    const int left = (w < width() - 20) ? std::max(5, (boxWidth - w - 20) / 2) : 5;
    // The vertical gap uses the window height less 150 and never goes below zero: a window 900
    // high and a page 700 high give a top of 5 + 25 = 30.
    const int half = (height() - h - 150) / 2;
    const int top = 5 + std::max(0, half);
    ReportControl1->move(left, top);
    // ScrollPage is at least as large as the viewport and as the page plus a margin of 5, so the
    // scroll bars appear only when the page overflows.
    ui->ScrollPage->resize(std::max(boxWidth, left + w + 5), std::max(ScrollBox1->viewport()->height(), top + h + 5));
}

void TTorvexForm::ApplyZoom(int percent)
{
    // Below 10 the zoom is held at 10, which also catches the negative values FitZoom gives for a
    // very small window.
    Zoom = std::max(10, percent);
    // The control is hidden while it is resized and moved, then shown again.
    ReportControl1->hide();
    ReportControl1->SetZoom(Zoom);
    placeEditor();
    ReportControl1->show();
}

void TTorvexForm::FitZoom()
{
    // At least 1, so an empty page cannot divide by zero.
    const int pageHeight = std::max(1, ReportControl1->PageHeight);
    const int pageWidth = std::max(1, ReportControl1->PageWidth);
    // A page 1123 high in a window 800 high: 1123 > 640, so int(640 * 100.0 / 1123) = 56; a page
    // 794 wide in a window 1200 wide fits, giving 100, and the smaller, 56, is applied.
    const int heightPart = pageHeight > height() - 160 ? int((height() - 160) * 100.0 / pageHeight) : 100;
    const int widthPart = pageWidth > width() - 171 ? int((width() - 171) * 100.0 / pageWidth) : 100;
    ApplyZoom(std::min(heightPart, widthPart));
}

// ---- table commands ---------------------------------------------------------------------

void TTorvexForm::NewTableClick()
{
    UserPrompts::OwnedDialog window(new TfrmNewTable(this));
    if (window.exec() == QDialog::Accepted) {
        try {
            // Any exception from NewTable is shown as the request to enter the row and column
            // counts.
            ReportControl1->NewTable(window->ColumnCount(), window->LineCount());
        } catch (const std::exception &) {
            ShowWarning(QStringLiteral("请输入表格的行列的数目"));
        }
    }
    // Set whether or not the dialog was accepted: the next 保存 goes to a file, not to the template
    // store.
    FileMode = true;
    StoreMode = false;
}

void TTorvexForm::structureCommand(bool (TReportControl::*op)())
{
    ReportControl1->CloseEditor();
    // Called through the member pointer; only a true result marks the design changed.
    if ((ReportControl1->*op)())
        changed();
}

void TTorvexForm::splitCell()
{
    ReportControl1->CloseEditor();
    if (ReportControl1->SplitCell()) {
        // The bar font is applied to the cell after the split.
        ApplyBarFont();
        changed();
    }
}

void TTorvexForm::vsplitDialog()
{
    if (!ReportControl1->CurrentCell)
        return;
    UserPrompts::OwnedDialog window(new TVSplitForm(this));
    if (window.exec() == QDialog::Accepted && ReportControl1->VSplitCell(window->VSplitCount->value()))
        changed();
}

void TTorvexForm::pageSetup()
{
    ControlPageTarget target(*ReportControl1);
    // The page dialog works on the control through ControlPageTarget and refits the zoom through
    // the callback; only a result of 1 marks a change, and the page is placed again either way.
    if (TMarginkForm::RunForDesigner(this, target, [this] { FitZoom(); }) == 1)
        changed();
    placeEditor();
}

// Checks CurrentCell, or LastSelectedCell when current is false. An empty caption fails without a
// message; an empty text shows "请选择单元格!!!".
bool TTorvexForm::needCell(bool current, const QString &caption, const QString &text)
{
    TReportCell *cell = current ? ReportControl1->CurrentCell : ReportControl1->LastSelectedCell;
    if (cell)
        return true;
    if (!caption.isEmpty())
        messageBox(this, caption, text.isEmpty() ? QStringLiteral("请选择单元格!!!") : text,
                   UserPrompts::Kind::Warning);
    return false;
}

void TTorvexForm::borderDialog()
{
    if (!needCell(false, QStringLiteral("警告")))
        return;
    UserPrompts::OwnedDialog window(new TBorderForm(this));
    // The border dialog starts from the last selected cell and applies through the control.
    window->LoadFromCell(*ReportControl1->LastSelectedCell);
    if (window.exec() == QDialog::Accepted) {
        window->ApplyTo(*ReportControl1);
        changed();
    }
}

void TTorvexForm::diagonalDialog()
{
    // The diagonal needs the current cell and shows no message when there is none.
    if (!needCell(true, QString()))
        return;
    UserPrompts::OwnedDialog window(new TDiagonalForm(this));
    if (window.exec() == QDialog::Accepted) {
        window->ApplyTo(*ReportControl1);
        changed();
    }
}

void TTorvexForm::fontDialog()
{
    if (!needCell(false, InfoCaption))
        return;
    // The dialog starts from the selected cell's font and text colour; the
    // colour is chosen in the same step through a button of the dialog.
    const ReportLogFont &current = ReportControl1->CurrentFont;
    // A face this machine lacks starts the dialog on the font the cell is
    // drawn with, not on the dialog's own default.
    QFont start(QFontDatabase::hasFamily(current.faceName()) ? current.faceName()
                                                             : QFontInfo(current.toQFont()).family());
    const int dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    // Logical height to points in integer steps: a height of -16 at 96 dpi gives 16 * 720 / 96 =
    // 120, then 12 points; a result of 0 keeps the dialog's size.
    const int points = (std::abs(current.height()) * 720 / dpi) / 10;
    if (points > 0)
        start.setPointSize(points);
    // Weights of 600 and above count as bold.
    start.setBold(current.weight() >= 600);
    start.setItalic(current.italic());
    start.setUnderline(current.underline());
    start.setStrikeOut(current.strikeOut());
    // needCell checked LastSelectedCell above, so it is set here.
    QColor colour = toQColor(ReportControl1->LastSelectedCell->TextColor);

    UserPrompts::OwnedDialog window(new QFontDialog(this));
    window->setWindowTitle(QStringLiteral("字体设置"));
    window->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::ScalableFonts);
    window->setCurrentFont(start);
    auto *colourButton = new QPushButton(QStringLiteral("颜色..."));
    colourButton->setObjectName(QStringLiteral("FontColorButton"));
    colourButton->setAccessibleName(QStringLiteral("颜色"));
    // Paints a 16 by 16 swatch of the chosen colour as the button's icon.
    auto showColour = [&] {
        QPixmap swatch(16, 16);
        swatch.fill(colour);
        colourButton->setIcon(QIcon(swatch));
    };
    showColour();
    // The button goes into the dialog's own button box, found as a child, which exists because the
    // native dialog is turned off; without a box the button is not shown.
    if (auto *buttons = window->findChild<QDialogButtonBox *>())
        buttons->addButton(colourButton, QDialogButtonBox::ActionRole);
    // Both lambdas capture colour and the button by reference; they are used only while the dialog
    // runs inside this method.
    connectHandled(colourButton, &QPushButton::clicked, window.get(), [&] {
        UserPrompts::OwnedDialog chooser(new QColorDialog(colour, window.get()));
        if (chooser.exec() == QDialog::Accepted && chooser->selectedColor().isValid()) {
            colour = chooser->selectedColor();
            showColour();
        }
    });
    if (window.exec() == QDialog::Accepted) {
        // Font and colour are applied together, and only when the dialog is accepted.
        ReportControl1->ApplyFont(ReportLogFont::fromQFont(window->selectedFont()));
        ReportControl1->ApplyTextColor(fromQColor(colour));
        changed();
    }
}

void TTorvexForm::colorDialog()
{
    if (!needCell(false, InfoCaption))
        return;
    UserPrompts::OwnedDialog window(new TColorForm(this));
    if (window.exec() == QDialog::Accepted) {
        window->ApplyTo(*ReportControl1);
        changed();
    }
}

// ---- formatting bar ----------------------------------------------------------------------

void TTorvexForm::ApplyBarFont()
{
    if (!ReportControl1->CurrentCell)
        return;
    bool ok = false;
    // A size that is not a positive whole number becomes 9: "abc", "0" and "10.5" all give 9.
    int size = fontsize->currentText().trimmed().toInt(&ok);
    if (!ok || size <= 0)
        size = 9;
    QFont font(fontbox->currentText());
    font.setPointSize(size);
    font.setBold(bold->isChecked());
    font.setItalic(italic->isChecked());
    font.setUnderline(underline->isChecked());
    // Applied even when nothing on the bar changed, so the cell takes the bar's whole font.
    ReportControl1->ApplyFont(ReportLogFont::fromQFont(font));
    changed();
}

void TTorvexForm::alignmentClicked(QToolButton *button, QList<QToolButton *> group)
{
    // At most one button of a group is down; a pressed one may be raised again.
    for (QToolButton *other : group)
        if (other != button)
            other->setChecked(false);
    applyAlignment();
}

void TTorvexForm::applyAlignment()
{
    if (!ReportControl1->CurrentCell)
        return;
    // The index of the pressed button in its group, 0 to 2, or 3 when none is down: centre pressed
    // and no vertical button gives (1, 3).
    auto pressed = [](QList<QToolButton *> group) {
        for (int i = 0; i < group.size(); ++i)
            if (group[i]->isChecked())
                return i;
        return 3;
    };
    ReportControl1->ApplyAlignment(pressed({left1, center1, right1}), pressed({top1, medium1, bottom1}));
    changed();
}

void TTorvexForm::displayFormat()
{
    if (!ReportControl1->CurrentCell)
        return;
    // The display-format list's text is applied as it stands.
    ReportControl1->ApplyDisplayFormat(CellDispFormt->currentText());
    ApplyBarFont(); // lays the table out anew
    changed();
}

void TTorvexForm::insertVariable()
{
    TReportCell *cell = ReportControl1->CurrentCell;
    // A variable goes only into a selected current cell, and only once an item of the list is
    // chosen.
    if (!cell || !ReportControl1->IsSelected(cell) || Lsum->currentIndex() < 0)
        return;
    ReportControl1->CloseEditor();
    // Variables are written as <name>.
    const QString text = QLatin1Char('<') + Lsum->currentText() + QLatin1Char('>');
    cell->SetText(text);
    ReportControl1->ApplyText(text);
    ApplyBarFont();
    changed();
}

void TTorvexForm::insertField(bool master)
{
    TReportCell *cell = ReportControl1->CurrentCell;
    if (!cell) {
        messageBox(this, InfoCaption, QStringLiteral("请先选择单元格!!!"), UserPrompts::Kind::Warning);
        return;
    }
    QListWidget *list = master ? MasterListBox : DetailListBox;
    if (!list->currentItem()) {
        ShowWarning(QStringLiteral("没有选择数据字段"));
        return;
    }
    if (!ReportControl1->IsSelected(cell)) {
        ShowWarning(QStringLiteral("请先选择单元格"));
        return;
    }
    ReportControl1->CloseEditor();
    const QString name = list->currentItem()->text();
    // Master fields are written as {name}, detail fields as [name]; the text is set on the cell
    // and also through the control.
    const QString text = master ? QLatin1Char('{') + name + QLatin1Char('}') : QLatin1Char('[') + name + QLatin1Char(']');
    cell->SetText(text);
    ReportControl1->ApplyText(text);
    ApplyBarFont();
    changed();
}

// ---- pictures, printing -------------------------------------------------------------------

void TTorvexForm::loadPicture()
{
    if (!needCell(true, InfoCaption, QStringLiteral("请先选择单元格!!!")))
        return;
    UserPrompts::FileRequest request;
    request.mode = UserPrompts::FileRequest::OpenFile;
    request.filter = QStringLiteral("Bitmaps (*.bmp *.jpg *.jpeg *.ico);;*.bmp;;*.jpg;;*.jpeg;;*.ico");
    request.parent = this;
    const QString chosen = UserPrompts::chooseFile(request);
    // Only a picture the control loads marks a change.
    if (!chosen.isEmpty() && ReportControl1->LoadCellPicture(ReportControl1->CurrentCell, chosen))
        changed();
}

void TTorvexForm::clearPicture()
{
    if (!needCell(true, InfoCaption, QStringLiteral("请先选择单元格!!!")))
        return;
    // Repainted at once; clearing always counts as a change.
    ReportControl1->ClearCellPicture(ReportControl1->CurrentCell);
    ReportControl1->update();
    changed();
}

// Without an installed printer neither print nor preview runs.
void TTorvexForm::PrintDesign(bool preview)
{
    if (!TReportRunTime::PrinterInstalled()) {
        messageBox(this, InfoCaption, QStringLiteral("未安装打印机"), UserPrompts::Kind::Warning);
        return;
    }
    ReportControl1->CloseEditor();
    // The current design, saved or not, is copied through memory into ReportRunTime1, so the
    // output shows what is on screen.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    if (!ReportControl1->SaveToStream(buffer, 0))
        return;
    // Rewound so the run time reads the stream from its start.
    buffer.seek(0);
    if (!ReportRunTime1.LoadFromStream(buffer, 0))
        return;
    // The company name fills the variable 单位名称, and the caller's query becomes the default data
    // set.
    ReportRunTime1.SetVarValue(QStringLiteral("单位名称"), CompanyName);
    ReportRunTime1.ReportTitle = TemplateTitle;
    ReportRunTime1.DefaultDataSet = CallerQuery;
    if (preview)
        ReportRunTime1.Preview(1); // as printed: no editing guides where borders are missing
    else
        ReportRunTime1.Print(1); // all pages, no printer dialog
}
