/*
 * Provides one shared floating window for a record's field, shown either as text in TMemoFieldEdit
 * or as a picture in TMemoFieldImage, each bound through its data link. The link's data-change
 * callback refills the control. The memo asks for edit state before any key or paste that changes
 * the text, and it writes its text back when the link updates the data. EnsureFormMemo creates the
 * window on first use.
 */
#include "framework/FormMemo.h"

#include "ui_FormMemo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>

#include "platform/PictureLoader.h"
#include "platform/SilentAbort.h"

// Null until EnsureFormMemo makes the window, and null again once the window is deleted.
QPointer<TFormMemo> FormMemo;

QImage pictureOfBlob(const QByteArray &bytes)
{
    PictureLoader::Format format = PictureLoader::Format::None;
    // The format is taken from the first bytes: "BM" means a bitmap and FF D8 means JPEG. Any
    // other content, including an empty field, gives a null image, and so does a failed decode.
    if (bytes.startsWith("BM"))
        format = PictureLoader::Format::Bitmap;
    else if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8)
        format = PictureLoader::Format::Jpeg;
    if (format == PictureLoader::Format::None)
        return QImage();
    PictureLoader::Result r = PictureLoader::decode(bytes, format);
    return r.ok() ? r.image : QImage();
}

// ---- the picture ---------------------------------------------------------------------

TMemoFieldImage::TMemoFieldImage(QWidget *parent) : QWidget(parent)
{
    m_link.OnDataChange = [this] { showField(); };
}

void TMemoFieldImage::showField()
{
    const Field *f = m_link.activeField();
    m_picture = f ? pictureOfBlob(f->AsBytes()) : QImage();
    update();
}

void TMemoFieldImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (m_picture.isNull())
        return;
    QSize size = m_picture.size();
    // Pictures are only scaled down: an 800×400 picture in a 400×300 box becomes 400×200 and is
    // drawn at (0, 50), while a smaller picture keeps its size and is centred.
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_picture);
}

// ---- the memo ------------------------------------------------------------------------

TMemoFieldEdit::TMemoFieldEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    m_link.OnDataChange = [this] { showField(); };
    m_link.OnUpdateData = [this] {
        if (Field *f = m_link.activeField())
            f->setAsString(toPlainText());
    };
    // Text set by showField does not count as a change, so only the user's edits mark the record
    // modified.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showing && m_link.activeField())
            m_link.setModified();
    });
}

void TMemoFieldEdit::showField()
{
    const Field *f = m_link.activeField();
    const QString text = f ? f->AsString() : QString();
    // Entering edit state shows the same text again: the cursor stays put.
    if (text == toPlainText())
        return;
    m_showing = true;
    setPlainText(text);
    m_showing = false;
}

bool TMemoFieldEdit::startEdit()
{
    if (!m_link.activeField())
        return false;
    if (m_link.Editing())
        return true;
    // An EditRequest handler replaces the link's own Edit. A SilentAbort refuses quietly, any
    // other exception is reported on this control, and the result is whether the link is really
    // editing afterwards.
    try {
        if (EditRequest)
            EditRequest();
        else
            m_link.Edit();
    } catch (const SilentAbort &) {
        return false;
    } catch (...) {
        reportControlError(this, std::current_exception());
        return false;
    }
    return m_link.Editing();
}

void TMemoFieldEdit::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const bool typing = !text.isEmpty()
                        && (text.at(0).isPrint() || text.at(0) == QLatin1Char('\r') || text.at(0) == QLatin1Char('\n')
                            || text.at(0) == QLatin1Char('\t'));
    const bool changes = typing || event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace
                         || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)
                         || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo);
    // A key that would change the text is swallowed when edit state cannot be had, so the shown
    // text never departs from a record that is not being edited; other keys pass straight through.
    if (changes && !startEdit()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemoFieldEdit::insertFromMimeData(const QMimeData *source)
{
    if (startEdit())
        QPlainTextEdit::insertFromMimeData(source);
}

// ---- the window ----------------------------------------------------------------------

TFormMemo::TFormMemo(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::FormMemo>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::CustomizeWindowHint);
    // Closing this window never counts toward quitting the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(461, 161);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    ui->DBImage1->hide();
}

TFormMemo::~TFormMemo() = default;

TMemoFieldImage *TFormMemo::DBImage1() const { return ui->DBImage1; }

TMemoFieldEdit *TFormMemo::DBMemo1() const { return ui->DBMemo1; }

void TFormMemo::Unbind()
{
    ui->DBMemo1->dataLink().setDataSource(nullptr);
    ui->DBMemo1->dataLink().setFieldName(QString());
    ui->DBImage1->dataLink().setDataSource(nullptr);
    ui->DBImage1->dataLink().setFieldName(QString());
}

TFormMemo *EnsureFormMemo()
{
    if (!FormMemo) {
        FormMemo = new TFormMemo;
        FormMemo->setObjectName(QStringLiteral("FormMemo"));
        // The window has no parent, so it is deleted when the application is about to quit, and
        // the guarded pointer then turns null.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, FormMemo.data(), &QObject::deleteLater);
    }
    return FormMemo;
}
