/*
 * Builds the splash window shown while the program starts, with every look set in code. The
 * constructor fixes the size, paints the picture, styles the raised title and the two small
 * labels, centres the window on the primary screen and records SessionDate. A show the program
 * itself makes starts the 3000 ms timer, and its first tick stops it again. RunSplash pumps events
 * until that happens, so the splash stays up for about three seconds.
 */
#include "app/ShowForm.h"
#include "core/GlobalVarUnit.h"
#include "framework/Vel3DLabel.h"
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
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A vertical fill, lighter blue at the top and darker at the bottom; this first fill covers
    // every pixel of the fresh pixmap.
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(18, 62, 124));
    g.setColorAt(1, QColor(6, 28, 66));
    p.fillRect(pm.rect(), g);
    // A soft white glow centred at half the width and 35% of the height, fading to fully
    // transparent at 0.6 of the width.
    QRadialGradient glow(size.width() * 0.5, size.height() * 0.35, size.width() * 0.6);
    glow.setColorAt(0, QColor(255, 255, 255, 60));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(pm.rect(), glow);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    const int shelfTop = 14;
    for (int row = 0; row < 2; ++row) {
        const int y = shelfTop + row * 26;
        p.drawLine(10, y + 22, size.width() - 10, y + 22);
        // The height steps by (x/16)%3 while every bottom stays at y+22. For example, x=16 draws
        // from y+4 with height 18, x=32 from y+6 with height 16, and x=48 from y+2 with height 20.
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
    setFixedSize(371, 229);
    tmMainTimer->setObjectName(QStringLiteral("tmMainTimer"));
    tmMainTimer->setInterval(3000);
    // The timer repeats, but its first tick stops it, so it fires only once per show.
    tmMainTimer->setSingleShot(false);
    connect(tmMainTimer, &QTimer::timeout, this, &TShowForm::tmMainTimerTimer);

    ui->Image1->setPixmap(splashPicture(size()));
    // The title: yellow bold 宋体 29 px, raised with white light and black dark edges.
    TVel3DLabel *title = ui->TitleLabel;
    QFont titleFont(QStringLiteral("宋体"));
    titleFont.setPixelSize(29);
    titleFont.setBold(true);
    title->setFont(titleFont);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::yellow);
    title->setPalette(titlePalette);
    title->setAutoSize(false);
    title->setTransparent(true);
    title->setAlignment(Qt::AlignCenter);
    title->setDrawType(TVel3DLabel::dtLightRaised);
    title->setLightColor(Qt::white);
    title->setDarkColor(Qt::black);
    title->setCaption(QStringLiteral("岚舟档案管理系统"));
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

TShowForm::~TShowForm() = default;

void TShowForm::FormCreate()
{
    // SessionDate is what the user window later writes as the create and edit date.
    SessionDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

void TShowForm::FormShow() { tmMainTimer->start(); }

void TShowForm::tmMainTimerTimer() { tmMainTimer->stop(); }

void TShowForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}
