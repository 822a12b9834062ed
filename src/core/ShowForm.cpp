/*
 * Shows a fixed-size, frameless splash window centred on the primary screen, with a painted shelf
 * picture and a raised yellow title, and sets SessionDate to the machine's date when it is built.
 * The title label's paint events are taken over by the window's event filter. A show that the
 * program asks for starts a 3-second repeating timer, and the timer's first tick stops it.
 */
#include "core/ShowForm.h"
#include "core/GlobalVarUnit.h"
#include "ui_ShowForm.h"

#include <QDate>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

// The splash picture: a blue field with the outline of an archive shelf.
static QPixmap splashPicture(const QSize &size)
{
    // The pixmap starts with undefined pixels; the first fillRect covers all of it, so nothing of
    // that shows through.
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(18, 62, 124));
    g.setColorAt(1, QColor(6, 28, 66));
    p.fillRect(pm.rect(), g);
    // A white glow, centred at half the width and 35% of the height, fades from alpha 60 to 0 over
    // 60% of the width.
    QRadialGradient glow(size.width() * 0.5, size.height() * 0.35, size.width() * 0.6);
    glow.setColorAt(0, QColor(255, 255, 255, 60));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(pm.rect(), glow);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    const int shelfTop = 14;
    // There are two shelves, at y 14 and 40. Each shelf's line is drawn 22 pixels below its y.
    for (int row = 0; row < 2; ++row) {
        const int y = shelfTop + row * 26;
        p.drawLine(10, y + 22, size.width() - 10, y + 22);
        // A book stands every 16 px, and its height steps with (x/16)%3. At x=16 (k=1) it starts
        // at y+4 and is 18 high; at x=48 (k=0) it starts at y+2 and is 20 high. Its bottom is
        // always y+22, on the shelf line.
        for (int x = 16; x < size.width() - 24; x += 16)
            p.drawRect(x, y + 2 + (x / 16) % 3 * 2, 11, 20 - (x / 16) % 3 * 2);
    }
    return pm;
}

TShowForm::TShowForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), tmMainTimer(new QTimer(this)),
      ui(new Ui::ShowForm)
{
    ui->setupUi(this);
    // The size is fixed before splashPicture(size()) is called, so the picture is painted at
    // exactly 371x229.
    setFixedSize(371, 229);
    tmMainTimer->setObjectName(QStringLiteral("tmMainTimer"));
    tmMainTimer->setInterval(3000);
    // The timer is a repeating one, but tmMainTimerTimer stops it, so it fires only once per
    // start.
    tmMainTimer->setSingleShot(false);
    connect(tmMainTimer, &QTimer::timeout, this, &TShowForm::tmMainTimerTimer);

    ui->Image1->setPixmap(splashPicture(size()));
    QFont title(QStringLiteral("宋体"));
    title.setPixelSize(29);
    title.setBold(true);
    ui->TitleLabel->setFont(title);
    // The filter lets eventFilter paint the title itself.
    ui->TitleLabel->installEventFilter(this);
    const QString small = QStringLiteral("color: white;");
    ui->Label1->setStyleSheet(small);
    ui->Label2->setStyleSheet(small);
    QFont smallFont(QStringLiteral("宋体"));
    smallFont.setPixelSize(13);
    ui->Label1->setFont(smallFont);
    ui->Label2->setFont(smallFont);

    // Without a primary screen the window keeps its default position.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
    FormCreate();
}

TShowForm::~TShowForm() { delete ui; }

void TShowForm::FormCreate()
{
    SessionDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

void TShowForm::FormShow() { tmMainTimer->start(); }

void TShowForm::tmMainTimerTimer() { tmMainTimer->stop(); }

void TShowForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example on restore from minimised.
    // Only a show the program requested starts the timer.
    if (!event->spontaneous())
        FormShow();
}

// The title is drawn raised: the text in white one pixel up and left, in black
// one pixel down and right, and in yellow on top.
bool TShowForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->TitleLabel && event->type() == QEvent::Paint) {
        QLabel *l = ui->TitleLabel;
        QPainter p(l);
        p.setFont(l->font());
        const QRect r = l->rect();
        p.setPen(Qt::white);
        p.drawText(r.translated(-1, -1), Qt::AlignCenter, l->text());
        p.setPen(Qt::black);
        // The black copy is offset two pixels right and down.
        p.drawText(r.translated(2, 2), Qt::AlignCenter, l->text());
        p.setPen(Qt::yellow);
        p.drawText(r, Qt::AlignCenter, l->text());
        // Returning true keeps QLabel from painting the text a second time, flat over the raised
        // one.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
