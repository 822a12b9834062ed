/*
 * Shows one picture in a maximised dialog. LoadPicture decodes the file into Image1 and records
 * its size, fitPicture computes where it sits in Panel2, and FitPicture applies that on show and
 * on each Panel2 resize until the user drags it. Label1, raised over Panel2 and kept at its size,
 * receives the mouse through the event filter. The filter turns a left press on the picture into a
 * drag that moves Image1. m_moved ties loading, resizing and dragging together.
 */
#include "framework/ShowPictureForm.h"

#include "ui_ShowPictureForm.h"

#include <QMouseEvent>
#include <QPixmap>

#include "core/VelFun.h"
#include "platform/PictureLoader.h"
#include "platform/UserPrompts.h"

TShowPictureForm::TShowPictureForm(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::ShowPictureForm>())
{
    ui->setupUi(this);
    QPalette pal = ui->Panel2->palette();
    pal.setColor(QPalette::Window, Qt::white);
    ui->Panel2->setPalette(pal);
    // Image1 stays hidden until LoadPicture has run.
    ui->Image1->hide();
    // Label1 lies over the whole panel and takes the mouse for dragging.
    ui->Label1->raise();
    ui->Label1->installEventFilter(this);
    ui->Panel2->installEventFilter(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowState(Qt::WindowMaximized);
}

TShowPictureForm::~TShowPictureForm() = default;

QFrame *TShowPictureForm::Panel2() const { return ui->Panel2; }
QLabel *TShowPictureForm::Image1() const { return ui->Image1; }
QLabel *TShowPictureForm::Label1() const { return ui->Label1; }

bool TShowPictureForm::LoadPicture(const QString &file, const QString &name)
{
    const PictureLoader::Format format = PictureLoader::formatForName(name);
    // An unknown extension skips loading: Image1 is shown with whatever it held and true is
    // returned.
    if (format != PictureLoader::Format::None) {
        const PictureLoader::Result r = PictureLoader::loadFile(file, format);
        QPixmap pixmap;
        if (r.ok())
            pixmap = QPixmap::fromImage(r.image);
        if (pixmap.isNull()) {
            UserPrompts::Message m;
            m.kind = UserPrompts::Kind::Warning;
            m.title = QStringLiteral("提示信息");
            m.text = QStringLiteral("图形文件装载过程发生错误");
            // Loading comes before the viewer shows: the message then stands
            // over the window the viewer was opened from.
            m.parent = isVisible() || !parentWidget() ? this : parentWidget();
            UserPrompts::show(m);
            return false;
        }
        ui->Image1->setPixmap(pixmap);
        ui->Image1->resize(pixmap.size());
        m_pictureSize = pixmap.size();
        // A new picture clears m_moved so that later resizes fit it again.
        m_moved = false;
    }
    ui->Image1->show();
    return true;
}

QRect TShowPictureForm::fitPicture(QSize picture, QSize area)
{
    int w = picture.width();
    int h = picture.height();
    const int pw = area.width();
    const int ph = area.height();
    // A zero or negative size is placed at the origin unscaled, with negatives clamped to 0.
    if (w <= 0 || h <= 0)
        return QRect(0, 0, qMax(w, 0), qMax(h, 0));
    // Scaling happens only when the picture is wider than the area or taller than the area less 30
    // pixels. The width is fitted first, and only if it exceeds pw - 30; then the height.
    if (w > pw || h > ph - 30) {
        if (w > pw - 30 && pw > 0) {
            // A 2000x1000 picture in a 1000x800 area becomes 1000 wide and
            // round(1000*1000/2000)=500 high. 500 is not above 770, so the height step is skipped;
            // left is 0 and top is round((800-30-500)/2)=135.
            const int nh = roundHalfEven(qint64(pw) * h, w);
            // A result rounding to 0, from a very flat picture, keeps the old size rather than
            // collapsing it.
            if (nh != 0) {
                w = pw;
                h = nh;
            }
        }
        if (h > ph - 30 && ph - 30 > 0) {
            const int nw = roundHalfEven(qint64(ph - 30) * w, h);
            if (nw != 0) {
                w = nw;
                h = ph - 30;
            }
        }
    }
    const int left = pw - w > 0 ? roundHalfEven(pw - w, 2) : 0;
    const int top = ph - h > 30 ? roundHalfEven(ph - 30 - h, 2) : 0;
    return QRect(left, top, w, h);
}

void TShowPictureForm::FitPicture()
{
    if (m_pictureSize.isEmpty())
        return;
    ui->Image1->setGeometry(fitPicture(m_pictureSize, ui->Panel2->size()));
}

void TShowPictureForm::FormShow() { FitPicture(); }

void TShowPictureForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

bool TShowPictureForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Panel2 && event->type() == QEvent::Resize) {
        // Label1 follows Panel2's size so it keeps covering the whole panel.
        ui->Label1->setGeometry(ui->Panel2->rect());
        // The window is maximised by the window system after it is shown; fit
        // the picture again to the final size until the user has moved it.
        if (!m_moved)
            FitPicture();
        return false;
    }
    if (watched != ui->Label1)
        return QDialog::eventFilter(watched, event);

    auto overPicture = [this](const QPoint &p) {
        return ui->Image1->isVisible() && !m_pictureSize.isEmpty() && ui->Image1->geometry().contains(p);
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint p = me->position().toPoint();
        if (me->button() == Qt::LeftButton && overPicture(p)) {
            m_dragging = true;
            m_moved = true;
            m_pressPoint = p;
            m_pressPicturePos = ui->Image1->pos();
        }
        // Every press on Label1 is consumed, so clicks off the picture do nothing.
        return true;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint p = me->position().toPoint();
        if (overPicture(p))
            ui->Label1->setCursor(Qt::PointingHandCursor);
        else
            ui->Label1->unsetCursor();
        if (m_dragging && (me->buttons() & Qt::LeftButton))
            ui->Image1->move(m_pressPicturePos + (p - m_pressPoint));
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_dragging = false;
        return true;
    default:
        return false;
    }
}
