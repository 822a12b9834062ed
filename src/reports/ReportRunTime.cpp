// The report engine: bindings, variables, loading templates, converting and
// filling cells, functions and totals. Page building is in ReportRunTimePages.cpp.
#include "reports/ReportRunTime.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QWidget>

#include "core/DataModule.h"
#include "core/OtherFunUnit.h"
#include "core/VelFun.h"
#include "platform/DataSet.h"
#include "platform/Field.h"
#include "platform/PictureLoader.h"
#include "platform/UserPrompts.h"
#include "reports/REPmessform.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"

namespace {

// EvaluateFunction returns an empty text for this one.
const QString kSerialText = QStringLiteral("`序号");
// A display format value that prints a number through MoneyToChinese instead of formatFloat.
const QString kMoneyWords = QStringLiteral("大写金额");

// Drops control characters and blanks at both ends.
QString trimmed(const QString &s)
{
    // Every code point up to 32 counts as blank. For example, "\t a \n" becomes "a".
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// A message box without icon or title of its own (the program's name).
void tellPlain(const QString &text) { ShowPlain(text); }

// The name between the first `open` and the first `close` of the text, when the
// opening character comes first.
bool bracketed(const QString &text, QChar open, QChar close, QString &name)
{
    // Takes the first of each character anywhere in the text. "{x}{y}" gives "x", "a}b{" fails,
    // and "{ }" succeeds with an empty name.
    const qsizetype a = text.indexOf(open);
    const qsizetype b = text.indexOf(close);
    if (a < 0 || b < 0 || b < a)
        return false;
    name = trimmed(text.mid(a + 1, b - a - 1));
    return true;
}

// The picture of a picture field: a BMP file is kept as it is, any other
// picture the loader reads (JPEG) is stored as a bitmap.
bool pictureFromBytes(ReportPicture &picture, const QByteArray &bytes)
{
    // Bytes the BMP length check accepts are kept unchanged; everything else goes to the loader.
    if (picture.setBmpBytes(bytes))
        return true;
    // The two leading bytes choose the loader's JPEG format; anything else is tried as a bitmap.
    const bool jpeg = bytes.startsWith("\xFF\xD8");
    const PictureLoader::Result r =
        PictureLoader::decode(bytes, jpeg ? PictureLoader::Format::Jpeg : PictureLoader::Format::Bitmap);
    if (!r.ok() || r.image.isNull())
        return false;
    // A decoded picture is stored again as BMP bytes through setImage.
    picture.setImage(r.image);
    return true;
}

bool sameName(const QObject *o, const QString &name)
{
    // An empty name never matches, not even an unnamed object.
    return o && !name.isEmpty() && o->objectName().compare(name, Qt::CaseInsensitive) == 0;
}

// A component owned by `owner`: its direct children first, then any object
// below it.
QObject *componentOf(QObject *owner, const QString &name)
{
    if (!owner || name.isEmpty())
        return nullptr;
    // A direct child wins over a deeper object of the same name. findChildren then searches every
    // level below the owner.
    for (QObject *o : owner->children())
        if (sameName(o, name))
            return o;
    for (QObject *o : owner->findChildren<QObject *>())
        if (sameName(o, name))
            return o;
    return nullptr;
}

// An open window or data module by name.
QObject *globalComponent(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    // Top-level widgets are searched only when a QApplication exists; the application's children
    // come next, and DM last.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        for (QWidget *w : QApplication::topLevelWidgets())
            if (sameName(w, name))
                return w;
    if (QCoreApplication *app = QCoreApplication::instance())
        for (QObject *o : app->children())
            if (sameName(o, name))
                return o;
    if (sameName(DM, name))
        return DM;
    return nullptr;
}

} // namespace

QString TReportRunTime::upperAscii(const QString &text)
{
    QString r = text;
    // Only ASCII letters change; "ä" stays as it is, so comparisons beyond ASCII remain
    // case-sensitive.
    for (QChar &c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return r;
}

bool TReportRunTime::isNumberField(const Field &f) { return f.IsNumeric() && f.DataType() != FieldType::Boolean; }

TReportRunTime::TReportRunTime(QObject *owner) : QObject(owner)
{
    // The default clock; callers may replace it, and EvaluateFunction also falls back to the
    // current time when it is empty.
    Clock = [] { return QDateTime::currentDateTime(); };
}

TReportRunTime::~TReportRunTime()
{
    // The QPointer is null when the wait box is already gone, and deleting null does nothing.
    delete m_waitWindow.data();
    setPageLines({}, false);
    qDeleteAll(m_templateLines);
}

// ---- properties ---------------------------------------------------------------------

void TReportRunTime::setReportFile(const QString &fileName)
{
    m_reportFile = fileName;
    // An empty name is stored but loads nothing; LoadReportFile may throw ReportFileError out of
    // this setter.
    if (!fileName.isEmpty())
        LoadReportFile();
}

void TReportRunTime::setSetData(const QStringList &lines)
{
    m_setData = lines;
    // Runs in the binding phase with controls left enabled.
    RunSetData(false, true);
}

// ---- data sets and variables ----------------------------------------------------------

QString TReportRunTime::VarValue(const QString &name) const
{
    const QString key = upperAscii(name);
    // The first entry with the upper-cased name wins.
    for (const TVarTableItem &v : m_variables)
        if (v.Name == key)
            return v.Value;
    return QString();
}

void TReportRunTime::SetVarValue(const QString &name, const QString &value)
{
    if (name.isEmpty())
        return;
    const QString key = upperAscii(name);
    // Every entry with the key is updated, so VarValue's first match always sees the new value.
    bool found = false;
    for (TVarTableItem &v : m_variables)
        if (v.Name == key) {
            v.Value = value;
            found = true;
        }
    if (!found)
        m_variables.append({key, value});
}

void TReportRunTime::ExecuteSetDataLine(const QString &line, bool disableControls, bool bind)
{
    try {
        // For "SetDataSet(MAIN,Form1.Query1)", the command is "SetDataSet", first is "MAIN" and
        // second is "Form1.Query1". A missing "," or ")" also fails the test below, because -1 is
        // less than the earlier position.
        const qsizetype open = line.indexOf(QLatin1Char('('));
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        const qsizetype close = line.indexOf(QLatin1Char(')'));
        if (open < 0 || comma < open || close < comma)
            return;
        // Blanks are kept, so " SetDataSet(" matches neither command, and "( a ,b)" binds the
        // alias " A ".
        const QString command = line.left(open);
        const QString first = line.mid(open + 1, comma - open - 1);
        const QString second = line.mid(comma + 1, close - comma - 1);
        if (command.compare(QLatin1String("SetDataSet"), Qt::CaseInsensitive) == 0) {
            DataSet *ds = FindDataSetComponent(parent(), second);
            if (!ds)
                return;
            // The release phase unbinds nothing; m_dataSets is cleared only by ReleaseDataSets.
            if (!bind) {
                ds->EnableControls();
                return;
            }
            // Controls are disabled before Open, so a data set opened here is already detached
            // from its controls.
            if (disableControls)
                ds->DisableControls();
            if (!ds->Active())
                ds->Open();
            // Earlier bindings of the same alias stay in the list; DataSetByAlias finds this
            // newest one first.
            RegisterDataSet(first, ds);
        } else if (command.compare(QLatin1String("SETVARVALUE"), Qt::CaseInsensitive) == 0) {
            if (bind)
                SetVarValue(first, second);
        }
    } catch (...) {
        // A binding line that fails has no effect.
    }
}

void TReportRunTime::RunSetData(bool disableControls, bool bind)
{
    const QStringList lines = m_setData;
    for (const QString &line : lines)
        ExecuteSetDataLine(line, disableControls, bind);
}

DataSet *TReportRunTime::FindDataSetComponent(QObject *owner, const QString &reference) const
{
    try {
        // Only the first "." splits: in "Form1.Sub.Query1", the window is "Form1" and the
        // component name is "Sub.Query1", cut to 255 characters.
        const qsizetype dot = reference.indexOf(QLatin1Char('.'));
        if (dot < 0)
            return qobject_cast<DataSet *>(componentOf(owner, reference));
        QObject *form = globalComponent(reference.left(dot));
        if (!form)
            return nullptr;
        return qobject_cast<DataSet *>(componentOf(form, reference.mid(dot + 1).left(255)));
    } catch (...) {
        return nullptr;
    }
}

void TReportRunTime::RegisterDataSet(const QString &alias, DataSet *dataSet)
{
    // Aliases are upper-cased here, while DataSetByAlias compares exactly, so lookups must pass
    // upper case, as AliasOfCell does.
    m_dataSets.append({upperAscii(alias), dataSet});
}

DataSet *TReportRunTime::DataSetByAlias(const QString &alias) const
{
    // Searches from the newest binding. If that data set has been destroyed, its null pointer is
    // returned and older bindings of the alias are not tried.
    for (qsizetype i = m_dataSets.size() - 1; i >= 0; --i)
        if (m_dataSets.at(i).Alias == alias)
            return m_dataSets.at(i).Data.data();
    return nullptr;
}

DataSet *TReportRunTime::DataSetOfCell(const QString &text) const { return DataSetByAlias(AliasOfCell(text)); }

Field *TReportRunTime::FieldOfCell(const QString &text) const
{
    DataSet *ds = DataSetOfCell(text);
    // An unbound or empty alias falls back to DefaultDataSet.
    if (!ds)
        ds = DefaultDataSet.data();
    if (!ds)
        return nullptr;
    return &ds->FieldByName(FieldNameOfCell(text));
}

QString TReportRunTime::AliasOfCell(const QString &text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // No "." or a "." right at the start gives no alias. mid(1, ...) skips the marker, so "@ main
    // .Name" gives "MAIN".
    if (dot < 1)
        return QString();
    QString alias = text.mid(1, dot - 1);
    alias.remove(QLatin1Char(' '));
    alias.remove(QLatin1Char('\t'));
    return upperAscii(alias);
}

QString TReportRunTime::FieldNameOfCell(const QString &text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    // "@MAIN.First.Name" gives "FirstName", and "#A. Qty" gives "Qty".
    QString name = text.mid(dot + 1);
    name.remove(QLatin1Char(' '));
    name.remove(QLatin1Char('\t'));
    name.remove(QLatin1Char('.'));
    return name;
}

// ---- the template ------------------------------------------------------------------------

bool TReportRunTime::LoadReportFile()
{
    QFile file(m_reportFile);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportFileError(QStringLiteral("Cannot open file \"%1\". %2")
                                  .arg(QDir::toNativeSeparators(m_reportFile), file.errorString()));
    return loadTemplate(file, 0, QStringLiteral("打开报表错误"));
}

bool TReportRunTime::LoadFromStream(QIODevice &stream, qint64 position)
{
    return loadTemplate(stream, position, QStringLiteral("格式不正确..."));
}

bool TReportRunTime::loadTemplate(QIODevice &stream, qint64 position, const QString &refusal)
{
    report_stream::ReadResult result;
    report_stream::read(stream, position, nullptr, result);
    // replaceTemplate is not reached, so the template loaded before stays.
    if (!result.ok()) {
        tellPlain(refusal);
        return false;
    }
    replaceTemplate(result);
    return true;
}

bool TReportRunTime::LoadFromBytes(const QByteArray &bytes, bool fromFile)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return loadTemplate(buffer, 0, fromFile ? QStringLiteral("打开报表错误") : QStringLiteral("格式不正确..."));
}

void TReportRunTime::replaceTemplate(report_stream::ReadResult &result)
{
    // The old template lines are deleted and the stream's lines are taken over.
    setTemplateLines(result.takeLines());
    m_page = result.Settings;
    // Must follow the assignment to m_page, because SetPageSize reads m_page.Zoom for the build
    // size.
    SetPageSize(m_page.PageWidth, m_page.PageHeight);
    LayoutTemplateLines();
    // Each cell's text is converted once per load; this is also where HasCompanyCell may be set.
    for (TReportLine *line : std::as_const(m_templateLines))
        for (TReportCell *c : std::as_const(line->Cells))
            c->SetText(ConvertCellText(c->Text));
}

void TReportRunTime::setTemplateLines(QList<TReportLine *> lines)
{
    qDeleteAll(m_templateLines);
    m_templateLines = std::move(lines);
}

void TReportRunTime::layoutLines(const QList<TReportLine *> &lines, int top)
{
    // Merge owners are measured before any line refreshes.
    for (TReportLine *line : lines)
        for (TReportCell *c : std::as_const(line->Cells))
            if (!c->MergedCells.isEmpty())
                c->Measure();
    for (TReportLine *line : lines)
        line->Refresh();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        TReportLine *line = lines.at(i);
        line->Index = int(i);
        if (i == 0)
            line->SetTop(top);
        else
            line->SetTop(report_math::clampInt(qint64(lines.at(i - 1)->Top) + lines.at(i - 1)->Height()));
    }
    // Cells are placed only after every line's top is known.
    for (TReportLine *line : lines)
        line->MeasureRect();
}

void TReportRunTime::LayoutTemplateLines() { layoutLines(m_templateLines, m_page.TopMargin); }

void TReportRunTime::SetPageSize(int width, int height)
{
    m_page.PageWidth = width;
    m_page.PageHeight = height;
    m_customWidth = width;
    m_customHeight = height;
    // For example, width 800 at zoom 125 gives a build width of 1000; the custom size keeps the
    // unzoomed 800.
    m_buildWidth = report_math::roundHalfUp(double(width) * m_page.Zoom / 100.0);
    m_buildHeight = report_math::roundHalfUp(double(height) * m_page.Zoom / 100.0);
}

QString TReportRunTime::ConvertCellText(const QString &text)
{
    if (text.contains(QStringLiteral("<单位名称>")))
        HasCompanyCell = true;
    auto field = [&](const QString &name, bool master) -> QString {
        // With no name or no field list, the design-time text is kept unchanged.
        if (name.isEmpty() || !PrintFields)
            return text;
        // The first field whose display name matches exactly and whose role fits wins; a master
        // field with alias MAIN and field NAME gives "@MAIN.NAME".
        for (const TPrintFields &f : *PrintFields)
            if (f.DisplayName == name && (master ? f.IsMaster : f.IsDetail))
                return (master ? QStringLiteral("@") : QStringLiteral("#")) + f.DataSetAlias + QLatin1Char('.')
                       + f.FieldName;
        return text;
    };
    QString name;
    // Braces are tried first, then brackets, then angle brackets, so a text holding both "{..}"
    // and "[..]" becomes a master field.
    if (bracketed(text, QLatin1Char('{'), QLatin1Char('}'), name))
        return field(name, true);
    if (bracketed(text, QLatin1Char('['), QLatin1Char(']'), name))
        return field(name, false);
    if (bracketed(text, QLatin1Char('<'), QLatin1Char('>'), name))
        return name.isEmpty() ? text : QLatin1Char('`') + name;
    return text;
}

// ---- filling cells -------------------------------------------------------------------------

void TReportRunTime::FillCell(TReportCell *g, TReportCell *t, bool blank, DataSet *detail)
{
    g->Margin = t->Margin;
    g->Index = t->Index;
    g->Left = t->Left;
    g->Width = t->Width;
    g->NeededHeight = t->NeededHeight;
    g->LeftBorder = t->LeftBorder;
    g->LeftBorderWidth = t->LeftBorderWidth;
    g->TopBorder = t->TopBorder;
    g->TopBorderWidth = t->TopBorderWidth;
    g->RightBorder = t->RightBorder;
    g->RightBorderWidth = t->RightBorderWidth;
    g->BottomBorder = t->BottomBorder;
    g->BottomBorderWidth = t->BottomBorderWidth;
    g->Diagonals = t->Diagonals;
    g->TextColor = t->TextColor;
    g->BackColor = t->BackColor;
    g->HAlign = t->HAlign;
    g->VAlign = t->VAlign;
    g->DisplayFormat = t->DisplayFormat;
    g->HasPicture = t->HasPicture;
    // The rectangles are cleared here; Measure at the end and the later layout recompute them.
    g->CellRect = ReportRect();
    g->TextRect = ReportRect();
    g->Picture = t->Picture;
    g->Font = t->Font;

    QString text;
    const QString &source = t->Text;
    // A blank cell or an empty template text leaves the generated text empty.
    if (!blank && !source.isEmpty()) {
        const QChar first = source.at(0);
        if (first == QLatin1Char('@')) {
            // With neither a bound data set nor DefaultDataSet, an "@" cell stays empty.
            if (Field *f = FieldOfCell(source))
                text = fieldText(*f, g, t->DisplayFormat, true);
        } else if (first == QLatin1Char('#')) {
            if (detail)
                text = fieldText(detail->FieldByName(FieldNameOfCell(source)), g, t->DisplayFormat, false);
        } else {
            const QString upper = upperAscii(source);
            // The prefixes are matched after upper-casing, so "`PageNum/" is kept too. "`SUM(" and
            // "`SUMPAGE(" match the 5- and 9-character offsets evaluateTotal uses.
            if (upper.startsWith(QLatin1String("`PAGENUM")) || upper.startsWith(QLatin1String("`SUM("))
                || upper.startsWith(QLatin1String("`SUMPAGE(")))
                text = source;
            else if (first == QLatin1Char('`'))
                text = EvaluateFunction(source);
            else
                text = source;
        }
    }
    g->Text = text;

    // Merged blocks: the generated cell of the template owner absorbs this one;
    // without one yet, this cell stands in for the owner.
    if (TReportCell *owner = t->MergeOwner) {
        // m_cellTables is keyed by template cell, so all generated cells of one template block
        // meet at the same entry.
        TReportCell *generatedOwner = m_cellTables.value(owner, nullptr);
        if (generatedOwner && generatedOwner != g)
            generatedOwner->Absorb(g);
        else
            m_cellTables.insert(owner, g);
    }
    if (!t->MergedCells.isEmpty())
        m_cellTables.insert(t, g);
    // Measured last, once its text and any absorbed cells are in place.
    g->Measure();
}

QString TReportRunTime::fieldText(Field &f, TReportCell *g, const QString &format, bool master)
{
    if (isNumberField(f)) {
        // With no format, the field's own display text is used. With a format, a null value prints
        // nothing, and money words apply only to master fields.
        if (format.isEmpty())
            return f.DisplayText();
        if (f.IsNull())
            return QString();
        if (master && format == kMoneyWords)
            return MoneyToChinese(f.AsString());
        return fieldformat::formatFloat(format, f.AsFloat());
    }
    if (f.DataType() == FieldType::Blob) {
        // A null blob returns before touching the picture, so the template's picture copied above
        // stays. A blob that does not decode leaves it too.
        if (f.IsNull())
            return QString();
        if (pictureFromBytes(g->Picture, f.AsBytes()))
            g->HasPicture = 1;
        return QString();
    }
    return f.AsString();
}

QString TReportRunTime::EvaluateFunction(const QString &text) const
{
    // Texts that are not functions, and the serial text, evaluate to nothing.
    if (text.isEmpty() || text.at(0) != QLatin1Char('`') || text == kSerialText)
        return QString();
    const QString upper = upperAscii(text);
    QString result;
    const QDateTime now = Clock ? Clock() : QDateTime::currentDateTime();
    if (upper == QLatin1String("`DATE")) {
        result = fieldformat::formatDateTime(QStringLiteral("yyyy-mm-dd"), now);
    } else if (upper == QLatin1String("`TIME")) {
        result = fieldformat::formatDateTime(QStringLiteral("hh:nn:ss"), now);
    } else if (upper == QLatin1String("`DATETIME")) {
        // At exactly midnight only the date is printed.
        result = fieldformat::formatDateTime(QStringLiteral("yyyy-mm-dd"), now);
        const QTime t = now.time();
        if (t.hour() != 0 || t.minute() != 0 || t.second() != 0)
            result += QLatin1Char(' ') + fieldformat::formatDateTime(QStringLiteral("hh:nn:ss"), now);
    }
    // Variables are checked after the built-ins and win over them: a variable named DATE replaces
    // "`DATE". An unknown name gives the built-in result or an empty text.
    const QString name = upper.mid(1);
    for (const TVarTableItem &v : m_variables)
        if (v.Name == name)
            return v.Value;
    return result;
}

QString TReportRunTime::EvaluateSum(const QString &displayFormat, const QString &text)
{
    return evaluateTotal(displayFormat, text, true);
}

QString TReportRunTime::EvaluateSumPage(const QString &displayFormat, const QString &text)
{
    return evaluateTotal(displayFormat, text, false);
}

QString TReportRunTime::evaluateTotal(const QString &format, const QString &text, bool grand)
{
    const QString zeroMessage = grand ? QStringLiteral("模板中`SumAll()括号内参数不应为零")
                                      : QStringLiteral("模板中`Sumpage()括号内参数不应为零");
    const QString errorMessage = grand ? QStringLiteral("统计时发生错误，请检查`SumAll()设置是否正确")
                                       : QStringLiteral("统计时发生错误，请检查`Sumpage()设置是否正确");
    const std::array<double, SumCount> &sums = grand ? m_grandSums : m_pageSums;
    // The offsets skip "`SUM(" (5 characters) and "`SUMPAGE(" (9 characters).
    const qsizetype start = grand ? 5 : 9;
    const qsizetype close = text.indexOf(QLatin1Char(')'));
    if (close < 0) {
        ShowWarning(errorMessage);
        return QString();
    }
    // With nothing between the offset and the first ")", the expression is empty. Its one empty
    // term then fails below, so "`SUM()" warns and prints "0".
    const QString expression = close > start ? text.mid(start, close - start) : QString();

    // Column numbers joined by "+" or "-", left to right.
    double value = 0;
    QChar op = QLatin1Char('+');
    qsizetype at = 0;
    // "1+3-2" gives sums[0] + sums[2] - sums[1]; terms are applied strictly left to right.
    for (;;) {
        qsizetype end = at;
        while (end < expression.size() && expression.at(end) != QLatin1Char('+')
               && expression.at(end) != QLatin1Char('-'))
            ++end;
        const QString term = expression.mid(at, end - at);
        // One to nine digits, so toInt cannot overflow. Blanks, signs or letters make the term
        // fail.
        bool digits = !term.isEmpty() && term.size() <= 9;
        for (QChar c : term)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const int column = digits ? term.toInt() : -1;
        // A bad term warns once, zeroes the whole value and stops the parse.
        if (column < 0 || column > SumCount) {
            ShowWarning(errorMessage);
            value = 0;
            break;
        }
        double total = 0;
        // Column 0 warns, adds nothing and lets the parse go on.
        if (column == 0)
            ShowWarning(zeroMessage);
        else
            total = sums[std::size_t(column - 1)];
        value = op == QLatin1Char('+') ? value + total : value - total;
        if (end >= expression.size())
            break;
        op = expression.at(end);
        at = end + 1;
    }

    // A zero total prints "0" for grand totals and nothing for page totals.
    if (value == 0)
        return grand ? QStringLiteral("0") : QString();
    if (format == kMoneyWords)
        return MoneyToChinese(fieldformat::floatToString(value));
    return fieldformat::formatFloat(format, value);
}
