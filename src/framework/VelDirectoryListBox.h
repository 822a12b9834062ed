#pragma once
// The folder list of the folder dialog: the current folder's ancestors from
// the root down, the current folder itself (chosen), then its sub-folders
// (hidden ones left out), each entry indented by its depth. Double click or
// Enter on an entry makes it the current folder.
#include <QListWidget>
#include <QString>

class VelDirectoryListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit VelDirectoryListBox(QWidget *parent = nullptr);

    // The current folder, absolute and without a trailing separator (the
    // root is "/").
    QString Directory() const { return m_directory; }
    // Makes an existing folder the current one; false (nothing changes) for
    // a path that is no folder.
    bool setDirectory(const QString &path);
    // The full path of an entry ("" for an index out of range).
    QString ItemPath(int index) const;
    int ItemIndex() const { return currentRow(); }
    void setItemIndex(int index) { setCurrentRow(index); }
    // Makes the chosen entry the current folder.
    void OpenCurrent();

signals:
    // The current folder changed (the list was filled again).
    void directoryChanged(const QString &path);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fill();

    QString m_directory;
};
