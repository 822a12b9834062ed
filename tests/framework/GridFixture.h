#pragma once
// The list-grid tests' ground: the program's database (the data module's
// connection) in a fresh folder, a small money ledger to show, a log of the
// statements that change the database, and helpers to look at painted cells.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStringList>
#include <memory>
#include <ostream>

#include "core/VelRecords.h"
#include "framework/VelGridBase.h"
#include "platform/DataEngine.h"
#include "platform/DataSource.h"
#include "platform/SqlQuery.h"
#include "support/TestSupport.h"

// Lists compared as one readable text.
inline std::string str(const QStringList &l) { return l.join(QStringLiteral(" | ")).toStdString(); }

// The texts a widget paints and where their glyphs lie, whatever clips
// them: what a cell shows is read from the painting, not from the pixels.
class PaintedTexts : public QPaintDevice
{
public:
    struct Text
    {
        QString text;
        QRectF box; // in the widget's coordinates
    };

    // Everything `widget` paints, the texts kept.
    static QList<Text> of(QWidget *widget)
    {
        PaintedTexts device(widget);
        widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
        return device.m_texts;
    }
    // Those of them that reach into `area`.
    static QList<Text> within(QWidget *widget, const QRect &area)
    {
        QList<Text> out;
        for (const Text &t : of(widget))
            if (t.box.intersects(QRectF(area)))
                out << t;
        return out;
    }

    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_dpiY;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    explicit PaintedTexts(QWidget *widget)
        : m_size(widget->size()), m_dpiX(widget->logicalDpiX()), m_dpiY(widget->logicalDpiY()), m_engine(this)
    {
    }

    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(PaintedTexts *device) : QPaintEngine(AllFeatures), m_device(device) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state() & DirtyTransform)
                m_transform = state.transform();
        }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawRects(const QRectF *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawTextItem(const QPointF &at, const QTextItem &item) override
        {
            const QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            m_device->m_texts.append({item.text(), m_transform.mapRect(box)});
        }
        Type type() const override { return User; }

    private:
        PaintedTexts *m_device;
        QTransform m_transform;
    };

    QSize m_size;
    int m_dpiX;
    int m_dpiY;
    mutable Engine m_engine;
    QList<Text> m_texts;
};

class GridFixture : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db().open(dbFolder());
        db().exec("CREATE TABLE LEDGER (ARCHIVE_ID VARCHAR(20) PRIMARY KEY, ARCHIVE_NAME VARCHAR(80),"
                  " AMOUNT FLOAT, PAGES INTEGER, NOTE TEXT, NOTE2 TEXT, PHOTO BLOB, STATUS VARCHAR(10))");
        sqlite3_trace_v2(db().handle(), SQLITE_TRACE_STMT, &GridFixture::trace, this);
    }
    void TearDown() override
    {
        sqlite3_trace_v2(db().handle(), 0, nullptr, nullptr);
        source.reset();
        query.reset();
        db().close();
        TempFolderTest::TearDown();
    }

    static Database &db() { return Database::instance(); }

    // The ledger rows as (id, name, amount) texts; null amounts as "".
    void ledger(std::initializer_list<std::tuple<const char *, const char *, const char *>> rows)
    {
        for (const auto &[id, name, amount] : rows)
            db().exec("INSERT INTO LEDGER (ARCHIVE_ID, ARCHIVE_NAME, AMOUNT) VALUES (:ID, :NAME, :AMOUNT)",
                      {{"ID", QString::fromUtf8(id)},
                       {"NAME", QString::fromUtf8(name)},
                       {"AMOUNT", *amount ? QVariant(QString::fromUtf8(amount).toDouble()) : QVariant()}});
    }

    // A query over the ledger with a data source, not yet open.
    DataSource *ledgerSource(const QString &sql = QStringLiteral("SELECT * FROM LEDGER ORDER BY ARCHIVE_ID"))
    {
        query = std::make_unique<SqlQuery>();
        query->setDatabase(&db());
        query->SQL().setText(sql);
        source = std::make_unique<DataSource>(query.get());
        return source.get();
    }

    static TFieldsData entry(const char *name, const char *label, int width = 0, const char *footer = "")
    {
        TFieldsData e;
        e.FieldName = QString::fromLatin1(name);
        e.DisplayLabel = QString::fromUtf8(label);
        e.DisplayWidth = width;
        e.FooterKind = QString::fromUtf8(footer);
        return e;
    }

    // Statements that changed the database since the last call.
    QStringList takeWrites()
    {
        QStringList out;
        out.swap(writes);
        return out;
    }

    // Rows of a statement as "a|b|c" texts.
    QStringList rows(const QString &sql)
    {
        return testing_support::statementRows(db(), sql, QStringLiteral("<null>"));
    }

    // The grid's painted cells.
    static QImage shot(QWidget *w)
    {
        QApplication::processEvents();
        return w->grab().toImage();
    }
    // x positions (in the image) within [x0, x1) of pixels of exactly `color` on row y.
    static QList<int> columnsOf(const QImage &image, int y, int x0, int x1, const QColor &color)
    {
        QList<int> out;
        for (int x = std::max(0, x0); x < std::min(x1, image.width()); ++x)
            if (image.pixelColor(x, y) == color)
                out << x;
        return out;
    }

    std::unique_ptr<SqlQuery> query;
    std::unique_ptr<DataSource> source;
    QStringList statements; // every statement run
    QStringList writes;     // those that change the database

private:
    static int trace(unsigned, void *self, void *, void *sql)
    {
        const QString text = QString::fromUtf8(static_cast<const char *>(sql)).trimmed();
        const QString head = text.section(QLatin1Char(' '), 0, 0).toUpper();
        static_cast<GridFixture *>(self)->statements << text;
        if (head == QLatin1String("INSERT") || head == QLatin1String("UPDATE") || head == QLatin1String("DELETE"))
            static_cast<GridFixture *>(self)->writes << text;
        return 0;
    }
};
