#pragma once
// TOpenDirDialog: the folder dialog component. It owns its window
// (TDirOpenForm), shows it modally through UserPrompts::execDialog and gives
// the chosen folder with a trailing "/".
#include <QObject>
#include <QString>
#include <memory>

#include "core/VelRecords.h"

class TDirOpenForm;

class TOpenDirDialog : public QObject
{
    Q_OBJECT
public:
    enum TDialogType { Open, Save };
    Q_ENUM(TDialogType)

    explicit TOpenDirDialog(QObject *parent = nullptr);
    ~TOpenDirDialog() override;

    TLanguage Language = GB;
    TDialogType DialogType = Open;

    // Captions the window by DialogType ("选择要保存的目录" for Open,
    // "选择要存放的目录" for Save), gives it the font of Language and shows
    // it; true when the user confirmed a folder.
    bool Execute();
    // The folder in the window's edit, trimmed, ending in "/" ("" when the
    // edit is empty).
    QString GetDirectory() const;

    TDirOpenForm *Form() const { return m_form.get(); }

private:
    std::unique_ptr<TDirOpenForm> m_form;
};
