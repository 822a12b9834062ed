#include "reports/DefaultReports.h"

#include "core/FieldDefinitions.h"
#include "core/LendRules.h"
#include "platform/DataEngine.h"
#include "reports/PageSetupTarget.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"
#include "reports/ReportTemplate.h"
#include "reports/TemplateStore.h"

using FieldDefinitions::FieldDefinition;

namespace default_reports {

const QList<SeededReport> &seeded()
{
    static const QList<SeededReport> reports = {
        {"200700000007", "ArchiveForm", "档案资料", "M"},
        {"200700000008", "QueryArchiveDetail", "档案明细资料查询报表", "M"},
        {"200700000009", "SelectArchivesDetailForm", "档案明细资料报表", "MD"},
        {"200700000010", "SelectArchivesLend", "档案借阅单", "MD"},
        {"200700000011", "QueryArchiveLendForm", "档案借阅资料查询报表", "M"},
    };
    return reports;
}

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

// ---- the page and its cells ------------------------------------------------------------------

constexpr int A4Paper = 9; // the printer's paper number of A4
constexpr ColorRef HeadingBack = colorRef(232, 232, 232);

enum class Style { Title, Heading, Body };

ReportLogFont fontOf(Style style)
{
    // Character heights in page pixels, so that every machine writes the same design.
    ReportLogFont f = ReportLogFont::defaultFont(96);
    switch (style) {
    case Style::Title:
        f.setHeight(-26);
        f.setWeight(700);
        break;
    case Style::Heading:
        f.setHeight(-14);
        f.setWeight(700);
        break;
    case Style::Body:
        f.setHeight(-13);
        break;
    }
    return f;
}

struct Cell
{
    QString text;
    int width = 0;
    int align = 0; // 0 left, 1 centre, 2 right
    Style style = Style::Body;
    bool framed = true;
    bool shaded = false;
    bool underlined = false; // a line to write on: the bottom border alone
};

Cell label(const QString &text, int width) { return {text, width, 0, Style::Heading, true, true}; }
Cell value(const QString &text, int width) { return {text, width, 0, Style::Body, true}; }
Cell plain(const QString &text, int width, int align = 0) { return {text, width, align, Style::Body, false}; }

class Design
{
public:
    // An A4 page; a landscape page is 297 mm across and 210 mm down.
    explicit Design(bool landscape)
    {
        t.PageWidth = page_units::mmToPixelsX(landscape ? 297 : 210);
        t.PageHeight = page_units::mmToPixelsY(landscape ? 210 : 297);
        t.LeftMarginMm = 15;
        t.TopMarginMm = 15;
        t.RightMarginMm = 15;
        t.BottomMarginMm = 15;
        t.LeftMargin = page_units::mmToPixelsX(t.LeftMarginMm);
        t.RightMargin = page_units::mmToPixelsX(t.RightMarginMm);
        t.TopMargin = page_units::mmToPixelsY(t.TopMarginMm);
        t.BottomMargin = page_units::mmToPixelsY(t.BottomMarginMm);
        t.PaperSize = A4Paper;
        t.Orientation = landscape ? 2 : 1;
    }

    // The width between the margins.
    int width() const { return t.PageWidth - t.LeftMargin - t.RightMargin; }

    void line(const QList<Cell> &cells, int height = 0)
    {
        auto *line = new TReportLine;
        line->Control = &t;
        t.Lines.append(line);
        for (const Cell &def : cells) {
            auto *c = new TReportCell;
            c->SetLine(line);
            line->Cells.append(c);
            const quint8 frame = def.framed ? 1 : 0;
            c->LeftBorder = c->TopBorder = c->RightBorder = frame;
            c->BottomBorder = def.framed || def.underlined ? 1 : 0;
            c->HAlign = def.align;
            c->BackColor = def.shaded ? HeadingBack : kWhite;
            c->SetWidth(def.width);
            c->SetText(def.text);
            c->SetFont(fontOf(def.style));
        }
        line->SetDragHeight(height);
    }

    // The title, then the office's name on the left and the day of printing on the right.
    void heading(const QString &title)
    {
        const int w = width();
        line({{title, w, 1, Style::Title, false}}, 44);
        line({plain(u("单位名称："), 80), plain(u("<单位名称>"), w / 2 - 80), plain(u("打印日期："), w / 2 - 100, 2),
              plain(u("<DATE>"), 100)});
    }

    // The page number and count, centred below.
    void pageNumbers() { line({plain(u("<PAGENUM/>"), width(), 1)}, 28); }

    QByteArray body()
    {
        t.Relayout();
        return report_stream::write(t, t.Lines);
    }

private:
    TReportTemplate t;
};

// ---- the fields -----------------------------------------------------------------------------------

struct Fields
{
    QList<FieldDefinition> master;
    QList<FieldDefinition> detail;
};

QList<FieldDefinition> definitionsOf(Database &db, FieldRecordKind kind)
{
    QList<FieldDefinition> rows = FieldDefinitions::readDefinitions(db, kind);
    if (rows.isEmpty())
        rows = FieldDefinitions::defaultDefinitions(kind);
    QList<FieldDefinition> named;
    for (const FieldDefinition &d : rows)
        if (!d.displayName.trimmed().isEmpty())
            named << d;
    return named;
}

FieldDefinition fieldOf(const QString &name, const QString &caption, const char *type = "String")
{
    FieldDefinition d;
    d.fieldName = name;
    d.displayName = caption;
    d.fieldType = QLatin1String(type);
    return d;
}

// The row of a column, or one with the default caption when the office has none.
FieldDefinition definitionOf(const QList<FieldDefinition> &rows, const char *name, const char *caption)
{
    for (const FieldDefinition &d : rows)
        if (d.fieldName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return d;
    return fieldOf(QLatin1String(name), u(caption));
}

// The rows other than the named columns, in their order.
QList<FieldDefinition> others(const QList<FieldDefinition> &rows, const QStringList &taken)
{
    QList<FieldDefinition> out;
    for (const FieldDefinition &d : rows)
        if (!taken.contains(d.fieldName, Qt::CaseInsensitive))
            out << d;
    return out;
}

// The archive record's standard columns: number, name, then its type.
FieldDefinition archiveNumber(const Fields &f) { return definitionOf(f.master, "ARCHIVE_ID", "档案编号"); }
FieldDefinition archiveName(const Fields &f) { return definitionOf(f.master, "ARCHIVE_NAME", "档案名称"); }
FieldDefinition archiveType() { return fieldOf(QStringLiteral("ARCHIVE_TYPE_NAME"), u("档案类别")); }
const QStringList ArchiveNameColumns = {QStringLiteral("ARCHIVE_ID"), QStringLiteral("ARCHIVE_NAME")};

bool isNote(const FieldDefinition &d)
{
    const auto *c = FieldDefinitions::findColumn(FieldRecordKind::Master, d.fieldName);
    const auto *dc = FieldDefinitions::findColumn(FieldRecordKind::Detail, d.fieldName);
    return (c && c->kind == FieldDefinitions::ColumnKind::Note) || (dc && dc->kind == FieldDefinitions::ColumnKind::Note);
}

// The width of a column in a list.
int columnWidth(const FieldDefinition &d)
{
    if (d.fieldName.endsWith(QLatin1String("ARCHIVE_ID")) || d.fieldName == QLatin1String("LEND_ID"))
        return 124;
    if (d.fieldName == QLatin1String("ARCHIVE_NAME"))
        return 170;
    if (d.fieldName == QLatin1String(LendStateField) || d.fieldName == QLatin1String("LEND_NAME"))
        return 70;
    if (d.fieldType == QLatin1String("Date"))
        return 84;
    if (d.fieldType == QLatin1String("Float") || d.fieldType == QLatin1String("Integer"))
        return 76;
    if (isNote(d))
        return 180;
    return 96;
}

// ---- lists and records ------------------------------------------------------------------------------

// A list: a heading row of captions and below it a row of fields, printed
// once per record and numbered. The column `wide` takes what the others leave
// (at least 160 px); the others are taken in order while they fit, up to the
// first that does not: the columns printed are the first ones of the order,
// and those left out are the last ones.
void list(Design &page, const QList<FieldDefinition> &columns, const QString &wide)
{
    constexpr int SerialWidth = 40, WideAtLeast = 160;
    QList<QPair<FieldDefinition, int>> placed;
    int used = SerialWidth;
    bool full = false;
    for (const FieldDefinition &d : columns) {
        const int w = d.fieldName == wide ? 0 : columnWidth(d);
        if (w > 0 && (full || used + w + WideAtLeast > page.width())) {
            full = true;
            continue;
        }
        placed.append({d, w});
        used += w;
    }
    QList<Cell> captions{label(u("序号"), SerialWidth)}, row{value(u("<序号>"), SerialWidth)};
    for (auto &[d, w] : placed) {
        if (w == 0)
            w = page.width() - used;
        captions.append(label(d.displayName, w));
        row.append(value(QLatin1Char('[') + d.displayName + QLatin1Char(']'), w));
    }
    for (Cell &c : captions)
        c.align = 1;
    row.first().align = 1;
    page.line(captions);
    page.line(row);
}

// A record as captions and values ({caption}: the current record), two to a
// line; a name or a note takes a line of its own.
void recordBlock(Design &page, const QList<FieldDefinition> &fields)
{
    const int w = page.width(), labelWidth = 90, half = (w - 2 * labelWidth) / 2;
    auto bound = [](const FieldDefinition &d) { return QLatin1Char('{') + d.displayName + QLatin1Char('}'); };
    QList<FieldDefinition> pending;
    auto flush = [&] {
        if (pending.size() == 1)
            page.line({label(pending[0].displayName, labelWidth), value(bound(pending[0]), w - labelWidth)});
        else if (pending.size() == 2)
            page.line({label(pending[0].displayName, labelWidth), value(bound(pending[0]), half),
                       label(pending[1].displayName, labelWidth),
                       value(bound(pending[1]), w - 2 * labelWidth - half)});
        pending.clear();
    };
    for (const FieldDefinition &d : fields) {
        if (d.fieldName.endsWith(QLatin1String("ARCHIVE_NAME")) || d.fieldName == QLatin1String("NOTE") || isNote(d)) {
            flush();
            pending << d;
            flush();
            continue;
        }
        pending << d;
        if (pending.size() == 2)
            flush();
    }
    flush();
}

// ---- the five designs ------------------------------------------------------------------------------

// 档案资料: the listed archive records.
QByteArray archiveList(const Fields &f)
{
    Design page(true);
    page.heading(u("档案资料"));
    const FieldDefinition name = archiveName(f);
    list(page, QList<FieldDefinition>{archiveNumber(f), name, archiveType()} + others(f.master, ArchiveNameColumns),
         name.fieldName);
    page.pageNumbers();
    return page.body();
}

// 档案明细资料查询报表: the listed details, each with its archive's number and name.
QByteArray detailQueryList(const Fields &f)
{
    Design page(true);
    page.heading(u("档案明细资料查询"));
    const QStringList detailNames = {QStringLiteral("DETAIL_ARCHIVE_ID"), QStringLiteral("DETAIL_ARCHIVE_NAME")};
    const QList<FieldDefinition> columns = QList<FieldDefinition>{archiveNumber(f), archiveName(f),
                                                                  definitionOf(f.detail, "DETAIL_ARCHIVE_ID", "资料编号"),
                                                                  definitionOf(f.detail, "DETAIL_ARCHIVE_NAME", "资料名称")}
                                           + others(f.detail, detailNames);
    list(page, columns, QStringLiteral("DETAIL_ARCHIVE_NAME"));
    page.pageNumbers();
    return page.body();
}

// 档案明细资料报表: the archive record, its details listed below it.
QByteArray detailList(const Fields &f)
{
    Design page(false);
    page.heading(u("档案明细资料"));
    QList<FieldDefinition> head = {archiveNumber(f), archiveType(), archiveName(f)};
    const QList<FieldDefinition> rest = others(f.master, ArchiveNameColumns);
    head += rest.mid(0, 6);
    recordBlock(page, head);
    page.line({plain(QString(), page.width())}, 12);
    const QStringList detailNames = {QStringLiteral("DETAIL_ARCHIVE_ID"), QStringLiteral("DETAIL_ARCHIVE_NAME")};
    list(page,
         QList<FieldDefinition>{definitionOf(f.detail, "DETAIL_ARCHIVE_ID", "资料编号"),
                                definitionOf(f.detail, "DETAIL_ARCHIVE_NAME", "资料名称")}
             + others(f.detail, detailNames),
         QStringLiteral("DETAIL_ARCHIVE_NAME"));
    page.pageNumbers();
    return page.body();
}

// 档案借阅单: the current lending and its archive record, with lines to sign on.
QByteArray lendSlip(const Fields &f)
{
    Design page(false);
    page.heading(u("档案借阅单"));
    const QList<FieldDefinition> lending = {
        fieldOf(QStringLiteral("LEND_ID"), u("借阅编号")),
        fieldOf(QStringLiteral("LEND_NAME"), u("借阅人员")),
        fieldOf(QStringLiteral("LEND_DATE"), u("借阅日期"), "Date"),
        fieldOf(QStringLiteral("RETURN_LIMIT_DATE"), u("归还期限"), "Date"),
    };
    recordBlock(page, lending);
    QList<FieldDefinition> archive = {archiveNumber(f), archiveType(), archiveName(f)};
    for (const char *column : {"TEXT_FIELD2", "TEXT_FIELD1"}) // where it is kept, how secret it is
        for (const FieldDefinition &d : f.master)
            if (d.fieldName == QLatin1String(column))
                archive << d;
    archive << fieldOf(QStringLiteral("NOTE"), u("借阅备注"));
    recordBlock(page, archive);
    const int w = page.width(), quarter = w / 4;
    page.line({plain(QString(), w)}, 36);
    // Lines to write on; the return date is printed on its line once the lending is back.
    auto signature = [&](const char *left, const QString &leftValue, const char *right) {
        Cell a = plain(u(left), quarter, 2), b = plain(leftValue, quarter), c = plain(u(right), quarter, 2),
             d = plain(QString(), w - 3 * quarter);
        b.underlined = d.underlined = true;
        page.line({a, b, c, d}, 34);
    };
    signature("借阅人签字：", QString(), "经办人签字：");
    signature("归还日期：", u("{归还日期}"), "归还签收：");
    return page.body();
}

// 档案借阅资料查询报表: the listed lendings, the overdue ones marked.
QByteArray lendQueryList(const Fields &f)
{
    Design page(true);
    page.heading(u("档案借阅资料查询"));
    FieldDefinition name = archiveName(f);
    const QList<FieldDefinition> columns = {
        fieldOf(QStringLiteral("LEND_ID"), u("借阅编号")),
        fieldOf(QStringLiteral("LEND_DATE"), u("借阅日期"), "Date"),
        fieldOf(QStringLiteral("LEND_NAME"), u("借阅人员")),
        archiveNumber(f),
        name,
        fieldOf(QStringLiteral("RETURN_LIMIT_DATE"), u("归还期限"), "Date"),
        fieldOf(QStringLiteral("RETURN_DATE"), u("归还日期"), "Date"),
        fieldOf(QLatin1String(LendStateField), u(LendStateCaption)),
        fieldOf(QStringLiteral("NOTE"), u("备注")),
    };
    list(page, columns, name.fieldName);
    page.pageNumbers();
    return page.body();
}

} // namespace

QByteArray templateBody(const QString &id, Database &db)
{
    // The designs in the order of seeded().
    using Builder = QByteArray (*)(const Fields &);
    static constexpr Builder builders[] = {archiveList, detailQueryList, detailList, lendSlip, lendQueryList};
    const QList<SeededReport> &reports = seeded();
    Q_ASSERT(reports.size() == qsizetype(std::size(builders)));
    for (qsizetype i = 0; i < reports.size(); ++i)
        if (id == QLatin1String(reports[i].id))
            return builders[i]({definitionsOf(db, FieldRecordKind::Master), definitionsOf(db, FieldRecordKind::Detail)});
    return QByteArray();
}

bool deliverMissing(Database &db, const QString &folder, QStringList *written)
{
    if (folder.isEmpty())
        return true;
    TemplateStore store(folder, QString(), db);
    bool ok = true;
    for (const SeededReport &r : seeded()) {
        const QString id = QLatin1String(r.id);
        try {
            if (store.BodyExists(id)
                || db.scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID = :ID"),
                             {{"ID", id}})
                           .toLongLong()
                       == 0)
                continue;
            switch (store.AddBody(id, templateBody(id, db))) {
            case TemplateStore::Status::Ok:
                if (written)
                    written->append(id);
                break;
            case TemplateStore::Status::Exists:
                break;
            default:
                qWarning("report template %s not written: %s", r.id, qPrintable(store.ErrorText()));
                ok = false;
            }
        } catch (const EngineError &e) {
            qWarning("report template %s not written: %s", r.id, qPrintable(e.message()));
            ok = false;
        }
    }
    return ok;
}

} // namespace default_reports
