#pragma once
// The small stay-on-top window in which the memo and picture grid shows the
// full memo text or the picture of a clicked cell ("Memofield", 461 x 161).
// One window serves every grid: it is created the first time a grid needs it
// (FormMemo, EnsureFormMemo) and reused after that.
#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "framework/VelFieldLink.h"

namespace Ui { class FormMemo; }

// Decodes a picture held in a blob field (BMP or JPEG, told by its first
// bytes); a null image for anything else or a damaged picture.
QImage pictureOfBlob(const QByteArray &bytes);

// DBImage1: the picture of one field of the current record, shown whole and
// centred in the window (scaled down when it is larger).
class TMemoFieldImage : public QWidget
{
    Q_OBJECT
public:
    explicit TMemoFieldImage(QWidget *parent = nullptr);
    VelFieldLink &dataLink() { return m_link; }
    const QImage &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showField();

    VelFieldLink m_link;
    QImage m_picture;
};

// DBMemo1: the text of one memo field of the current record. Typing while
// the record is browsed first asks for edit state through EditRequest (the
// grid's edit, which goes through its query); the text is written into the
// field when the record is posted, or before the memo is bound elsewhere.
class TMemoFieldEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TMemoFieldEdit(QWidget *parent = nullptr);
    VelFieldLink &dataLink() { return m_link; }
    // How a typed key gets the record into edit state.
    std::function<void()> EditRequest;
    // The text differs from the field's and waits to be written.
    bool pending() const { return m_link.Modified(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    bool startEdit();
    void showField();

    VelFieldLink m_link;
    bool m_showing = false;
};

class TFormMemo : public QWidget
{
    Q_OBJECT
public:
    explicit TFormMemo(QWidget *parent = nullptr);
    ~TFormMemo() override;

    TMemoFieldImage *DBImage1() const;
    TMemoFieldEdit *DBMemo1() const;
    // Unbinds the memo and the picture.
    void Unbind();

private:
    std::unique_ptr<Ui::FormMemo> ui;
};

// The one popup window of the memo grids (created by EnsureFormMemo).
extern QPointer<TFormMemo> FormMemo;
TFormMemo *EnsureFormMemo();
