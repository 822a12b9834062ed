#pragma once
// TTorvexForm (报表设置): the template designer. It wraps an editor control
// with a menu, a tool bar, a formatting bar, the variables and functions list
// and the caller's master and detail field lists. The design belongs to a
// template file (*.Rep), to a stream its opener hands over, or to a row of the
// template store (SYS_PRINT_NAME_TABLE with its body in a file or a blob).
// Every message, file dialog and modal window goes through UserPrompts.
#include <QAction>
#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "core/VelRecords.h"
#include "reports/ReportRunTime.h"

class Database;
class DataSet;
class QComboBox;
class QIODevice;
class QListWidget;
class QMenuBar;
class QScrollArea;
class QToolBar;
class QToolButton;
class QMenu;
class TReportControl;

namespace Ui { class TorvexForm; }

class TTorvexForm : public QDialog
{
    Q_OBJECT

public:
    explicit TTorvexForm(QWidget *parent = nullptr);
    ~TTorvexForm() override;

    // The file the program was started to design ("--design FILE"); every new
    // designer window opens it as it is created. Empty in a normal start.
    static QString CommandLineFile;
    // Installs this window as the report run time's designer.
    static void InstallAsDesigner();

    // ---- set by the opener ------------------------------------------------------
    TPrintFieldsArray PrintFields;
    QPointer<DataSet> CallerQuery;
    QString PrintId;
    QString PrintIndex;
    QString PrintType;
    QString PrintFilePath;
    QString PrintTableName;
    // Empty: the template store's table cannot be written (a designer opened
    // from a preview page or the run time).
    QString DatabaseName;
    QString MasterDataSetLine;
    QString DetailDataSetLine;
    QString CompanyName;
    // The connection the store rows go to; nullptr = the data module's.
    Database *Db = nullptr;

    // ---- state --------------------------------------------------------------------
    bool FileMode = true;
    bool StreamMode = false;
    bool StoreMode = false;
    QString FileName;
    QIODevice *EditStream = nullptr; // not owned
    QString TemplateTitle;
    int Zoom = 100;
    bool Saved = true;

    TReportControl *ReportControl1 = nullptr;
    TReportRunTime ReportRunTime1;

    void OpenTemplateFile(const QString &fileName);
    void OpenOnStream(QIODevice &stream);
    void LoadTemplate();
    bool SaveTemplate();
    void SaveAs();
    void OpenDesign();
    void CloseDesign();
    void NewTableClick();
    void FitZoom();
    void ApplyZoom(int percent);
    void PrintDesign(bool preview);
    // Fills the field lists and the run time's bindings (done when shown).
    void PrepareForShow();
    // The formatting bar's font onto the selected cells.
    void ApplyBarFont();

    // Menu and tool bar commands, by object name (e.g. "CombineCellsAction").
    QAction *action(const QString &name) const;
    QMenuBar *MainMenu = nullptr;
    QToolBar *ToolBar1 = nullptr;

    // Formatting bar and field lists (from the form).
    QComboBox *fontbox = nullptr;
    QComboBox *fontsize = nullptr;
    QToolButton *bold = nullptr, *italic = nullptr, *underline = nullptr;
    QToolButton *left1 = nullptr, *center1 = nullptr, *right1 = nullptr;
    QToolButton *top1 = nullptr, *medium1 = nullptr, *bottom1 = nullptr;
    QComboBox *CellDispFormt = nullptr;
    QComboBox *Lsum = nullptr;
    QListWidget *MasterListBox = nullptr;
    QListWidget *DetailListBox = nullptr;
    QToolButton *AddMasterField = nullptr;
    QToolButton *AddDetailField = nullptr;
    QScrollArea *ScrollBox1 = nullptr;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A command of the menu (when given) and of the tool bar (when it has a hint).
    QAction *addCommand(QMenu *menu, const char *name, const char *text, const char *hint, const QKeySequence &key,
                        std::function<void()> run);
    void buildMenus();
    void placeEditor();
    void changed() { Saved = false; }
    bool needCell(bool current, const QString &caption, const QString &text = QString());
    void structureCommand(bool (TReportControl::*op)());
    void insertField(bool master);
    void applyAlignment();
    void alignmentClicked(QToolButton *button, QList<QToolButton *> group);
    void borderDialog();
    void diagonalDialog();
    void fontDialog();
    void colorDialog();
    void vsplitDialog();
    void splitCell();
    void pageSetup();
    void insertVariable();
    void displayFormat();
    void loadPicture();
    void clearPicture();
    void saveToFileChosen();
    // The body of store template PrintId into the editor; false when missing.
    bool loadStoreBody();
    // Writes the design as the body of PrintId; Saved and StoreMode on success.
    bool writeStoreBody();
    // A design of the template store is captioned with its title (read from
    // its row when not yet known), never with the path of its body.
    void showStoreCaption();
    Database &db() const;

    std::unique_ptr<Ui::TorvexForm> ui;
    bool m_prepared = false;
    // The template row this run added (a later database save edits it).
    QString m_addedId;
};
