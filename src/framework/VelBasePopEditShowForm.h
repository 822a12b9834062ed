#pragma once
// TVelBasePopEditShowForm: the record editor that a list or data window
// opens modally over one of its own queries (the master, detail, staged,
// lending, document and picture editors and the read-only record viewer).
// A TVelBaseForm with the editors' panel `Panel1` and, in the bottom panel
// `Panel2`, the buttons 首条, 前条, 下条, 末条, 增加[F5], 编辑[F6], 删除[F7],
// 保存[F8], 取消[F9], 打印[F11], 确定[F3] and 关闭[F12]. The keys click their
// buttons only while enabled and shown (there is no F10 here).
//
// Use:
//     UserPrompts::OwnedDialog editor(TVelBaseForm::Create<TArchiveEditForm>(this));
//     editor->EditDataSet = Query;   // every button acts on it
//     editor->Rights = Rights;       // the caller's own
//     editor.exec();
// The editor works on the caller's data set as it is (it does not
// configure it); closing only hides the window, and the caller frees it.
//
// A derived window puts its editors, bound to `DS`, into Panel1 with
// setupClientUi(ui) and calls the inherited handler from every handler it
// overrides. With ComposeName and ProgramName set it reads the user's own
// rights on its first show instead of the ones the caller copied in.
//
// When the window becomes active while the data set is being edited and the
// save button is off, the edit is cancelled: an edit this window may not
// save is dropped.
#include <QPointer>
#include <memory>

#include "framework/VelBaseForm.h"

class QFrame;
class QPushButton;
class TVelDataSource;
class TVelQuery;
namespace Ui {
class VelBasePopEditShowForm;
}

class TVelBasePopEditShowForm : public TVelBaseForm
{
    Q_OBJECT

public:
    explicit TVelBasePopEditShowForm(QWidget *owner = nullptr);
    ~TVelBasePopEditShowForm() override;

    // ---- components --------------------------------------------------------------------
    QFrame *Panel1 = nullptr;
    QFrame *Panel2 = nullptr;
    QPushButton *Button_add = nullptr;
    QPushButton *button_edit = nullptr;
    QPushButton *button_delete = nullptr;
    QPushButton *button_save = nullptr;
    QPushButton *button_cancel = nullptr;
    QPushButton *Button_Print = nullptr;
    QPushButton *button_Ok = nullptr;
    QPushButton *button_close = nullptr;
    QPushButton *button1_first = nullptr;
    QPushButton *button1_prior = nullptr;
    QPushButton *button1_next = nullptr;
    QPushButton *button1_last = nullptr;
    // Bound to EditDataSet on the first show.
    TVelDataSource *DS = nullptr;

    // The caller's data set, set before the editor is shown.
    QPointer<TVelQuery> EditDataSet;

    QWidget *clientArea() const override;

    // ---- button handlers ----------------------------------------------------------------
    // Add, edit, delete, save and cancel on a closed (or missing) data set end
    // in a silent abort; edit and delete on an empty one do nothing.
    virtual void Button_addClick();
    virtual void button_editClick();
    virtual void button_deleteClick();
    // Moves the focus to Panel2 (the editor being typed in hands over its
    // text), then saves a record being edited or added.
    virtual void button_saveClick();
    virtual void button_cancelClick();
    virtual void Button_PrintClick() {}
    // "必须选择一个记录" without a record, else closes with Accepted.
    virtual void button_OkClick();
    // Closes with Rejected.
    virtual void button_closeClick();
    // Nothing on an empty data set; prior and next warn "已到第一个纪录" /
    // "已到最后一个纪录" when they run into the start / end.
    virtual void button1_firstClick();
    virtual void button1_priorClick();
    virtual void button1_nextClick();
    virtual void button1_lastClick();

protected:
    void FormShow() override;
    // Refuses while EditDataSet edits or adds.
    void FormCloseQuery(bool &CanClose) override;
    // Hides the window.
    void FormClose(TCloseAction &Action) override;
    // F3, F5..F9, F11 and F12 click their buttons while enabled and shown.
    void FormKeyDown(int &Key, Qt::KeyboardModifiers Shift) override;
    // Every time the window becomes active: an edit it may not save is cancelled.
    virtual void FormActivate();

    bool event(QEvent *event) override;

private:
    // 保存 pressed: button_saveClick, then the focus on a button it shows on.
    void saveClicked();
    void requireOpenDataSet() const;
    bool editingDataSet() const;
    bool hasRecords() const;

    std::unique_ptr<Ui::VelBasePopEditShowForm> m_editUi;
};
