#pragma once
// The application's main window. Its creation (FormCreate) fixes the date
// conventions, connects the database, finds the folders, removes stray table
// files, attaches the window manager and reads the caption, titles, reminder
// settings, numbering scope, background picture and colour.
#include <QMainWindow>

class QLabel;
class TVelMain;

namespace Ui {
class MainForm;
}

class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    Ui::MainForm *ui;
    TVelMain *VelMain;
    // The two panels of the status bar.
    QLabel *StatusPanel0;
    QLabel *StatusPanel1;

    void FormCreate();
};

// The main window of the running program.
extern TMainForm *MainForm;

// The program folder for a database folder: its parent, from a path cleaned of
// any trailing separator (so it never equals the database folder itself,
// except for the root, which has no parent).
QString ProgramFolderOf(const QString &databaseFolder);
