#pragma once
// TMarginForm: the page set-up of a template file, opened by the report
// preview. It loads the template into a hidden table, shows its margins and
// hands its paper to the printer; 确定 takes the printer's page and the
// margins entered and saves the template back. The run time uses it as
//
//     bool confirmed = TMarginForm::EditFile(owner, fileName);
//
// or creates it (CreateForFile) into a UserPrompts::OwnedDialog, runs it and
// reads Confirmed.
#include <QString>
#include <memory>

#include "reports/KestrinForm.h"
#include "reports/PageSetupTarget.h"

namespace Ui { class MarginForm; }

class QIODevice;
class QPushButton;
class QSpinBox;
class QToolButton;

class TMarginForm : public TKestrinForm
{
    Q_OBJECT
public:
    // Creates the window for the template file and loads it; when the file
    // cannot be loaded (the loader has told the user why) no window is left
    // and the result is null.
    static TMarginForm *CreateForFile(QWidget *owner, const QString &fileName);
    // The same for a template in a stream (read and written at position 0).
    static TMarginForm *CreateForStream(QWidget *owner, QIODevice *stream);
    // Runs the page set-up of the file modally; true when it was confirmed.
    static bool EditFile(QWidget *owner, const QString &fileName);

    ~TMarginForm() override;

    // Loads the template, shows its margins and writes its paper into the
    // printer. False when the template could not be loaded.
    bool LoadTemplate();

    // 1 once the page set-up has been confirmed (or the printer set-up was).
    int Confirmed = 0;
    QString FileName;
    QIODevice *Stream = nullptr;
    bool FileMode = true;
    // The hidden table the template is loaded into.
    TPageSetupTemplate ReportControl1;

    void BitBtn1Click();
    void SpeedButton2Click();
    void BitBtn2Click();

private:
    explicit TMarginForm(QWidget *owner);
    friend class TKestrinForm;

    std::unique_ptr<Ui::MarginForm> ui;
};
