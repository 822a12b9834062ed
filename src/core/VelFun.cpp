/*
 * Provides the shared helpers the windows call: message boxes built on UserPrompts, one-statement
 * SQL routines, a printf-like Format, file and folder copying, text and number helpers, and date
 * parsing. Each SQL routine resolves its connection through DatabaseByName, which accepts only
 * MainDatabaseName. Each *Fmt variant first builds its statement with Format and then hands it to
 * its plain counterpart. The date routines depend on the globals DateSeparator and
 * TwoDigitYearCenturyWindow, and ProgramTitle depends on ApplicationTitle.
 */
#include "core/VelFun.h"
#include "core/GlobalVarUnit.h"
#include "platform/DataEngine.h"
#include "platform/ListTotals.h"
#include "platform/ScopeGuards.h"
#include "platform/ShellOpen.h"
#include "platform/UserPrompts.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cmath>
#include <stdexcept>

// ---- message boxes ------------------------------------------------------------

static const QString kPromptTitle = QStringLiteral("提示信息");
static const QString kErrorTitle = QStringLiteral("错误信息");

// Every box first brings its owner forward so that it shows above that window. The return value is
// the button the user chose.
static QMessageBox::StandardButton showBox(QWidget *owner, UserPrompts::Kind kind,
                                           const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
    UserPrompts::bringForward(owner);
    UserPrompts::Message m;
    m.kind = kind;
    m.title = title;
    m.text = text;
    m.buttons = buttons;
    m.defaultButton = defaultButton;
    m.parent = owner;
    return UserPrompts::show(m);
}

bool AskYesNo(const QString &text)
{
    // The " ?" is added here, so callers pass the question without a mark. Yes is the default, so
    // pressing Enter answers true.
    return showBox(UserPrompts::servingWindow(), UserPrompts::Kind::Question, kPromptTitle, text + QStringLiteral(" ?"),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes;
}

bool AskYesNoDefaultNo(const QString &text)
{
    return showBox(UserPrompts::servingWindow(), UserPrompts::Kind::Question, kPromptTitle, text + QStringLiteral(" ?"),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

void ShowError(const QString &text)
{
    showBox(UserPrompts::servingWindow(), UserPrompts::Kind::Error, kErrorTitle, text, QMessageBox::Ok, QMessageBox::Ok);
}

void ShowWarning(const QString &text)
{
    showBox(UserPrompts::servingWindow(), UserPrompts::Kind::Warning, kPromptTitle, text, QMessageBox::Ok, QMessageBox::Ok);
}

// An empty ApplicationTitle falls back to the fixed program title.
QString ProgramTitle() { return ApplicationTitle.isEmpty() ? QStringLiteral("档案管理系统") : ApplicationTitle; }

void ShowPlain(const QString &text)
{
    showBox(UserPrompts::servingWindow(), UserPrompts::Kind::Information, ProgramTitle(), text, QMessageBox::Ok, QMessageBox::Ok);
}

void ShowOwnedError(QWidget *owner, const QString &text)
{
    showBox(owner, UserPrompts::Kind::Error, kErrorTitle, text, QMessageBox::Ok, QMessageBox::Ok);
}

void ShowOwnedWarning(QWidget *owner, const QString &text)
{
    showBox(owner, UserPrompts::Kind::Warning, kPromptTitle, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool WarnBeforeGoingOn(QWidget *owner, const QString &text)
{
    UserPrompts::bringForward(owner);
    UserPrompts::Message m;
    m.kind = UserPrompts::Kind::Warning;
    m.title = kPromptTitle;
    m.text = text;
    m.buttons = QMessageBox::Ok;
    m.defaultButton = QMessageBox::Ok;
    m.parent = owner;
    // Set so that closing the box can be told apart from Ok by the comparison below.
    m.closeDeclines = true;
    return UserPrompts::show(m) == QMessageBox::Ok;
}

// ---- SQL routines -----------------------------------------------------------------

Database &DatabaseByName(const QString &databaseName)
{
    // The name is compared without regard to case, so "velarchivesdatabase" also resolves to the
    // single instance. Any other name raises EngineError.
    if (databaseName.compare(QLatin1String(MainDatabaseName), Qt::CaseInsensitive) != 0)
        throw EngineError(QStringLiteral("Unknown database: %1").arg(databaseName), 0, 0);
    return Database::instance();
}

bool ExecSql(const QString &databaseName, const QString &sql)
{
    // Every failure except a lost transaction becomes false, including the EngineError raised by
    // DatabaseByName for an unknown name.
    try {
        DatabaseByName(databaseName).exec(sql);
        return true;
    } catch (const TransactionLostError &) {
        throw; // the caller's whole unit is gone, not this statement alone
    } catch (...) {
        return false;
    }
}

bool ExecSqlFmt(const QString &databaseName, const QString &pattern, const QVariantList &args)
{
    QString sql;
    // A pattern that Format rejects gives false here rather than raising. The GetSql*Fmt routines
    // do not catch, so Format's std::invalid_argument propagates through them.
    try {
        sql = Format(pattern, args);
    } catch (...) {
        return false;
    }
    return ExecSql(databaseName, sql);
}

// The query is opened before it is returned. If Open raises, the unique_ptr frees the query as the
// exception leaves.
static std::unique_ptr<SqlQuery> newQuery(const QString &databaseName, const QString &sql, bool forwardOnly)
{
    auto q = std::make_unique<SqlQuery>();
    q->setDatabaseName(databaseName);
    q->setDatabase(&DatabaseByName(databaseName));
    q->setAutoCalcFields(false);
    q->setUniDirectional(forwardOnly);
    q->setParamCheck(false);
    q->SQL().setText(sql);
    q->Open();
    return q;
}

std::unique_ptr<SqlQuery> OpenSql(const QString &databaseName, const QString &sql)
{
    return newQuery(databaseName, sql, false);
}

// The value routines read only the first row: their query fetches row by row.
QString GetSqlText(const QString &databaseName, const QString &sql)
{
    const auto q = newQuery(databaseName, sql, true);
    if (q->IsEmpty() || q->FieldCount() == 0)
        return QString();
    return q->Fields(0)->AsString();
}

QString GetSqlTextFmt(const QString &databaseName, const QString &pattern, const QVariantList &args)
{
    return GetSqlText(databaseName, Format(pattern, args));
}

double GetSqlNumber(const QString &databaseName, const QString &sql)
{
    const auto q = newQuery(databaseName, sql, true);
    if (q->IsEmpty() || q->FieldCount() == 0)
        return 0;
    // The value is read as text and passed to MoneyToFloat, so grouped amount text converts the
    // same way as a typed amount.
    return MoneyToFloat(q->Fields(0)->AsString());
}

QVariant GetSqlRow(const QString &databaseName, const QString &sql)
{
    const auto q = newQuery(databaseName, sql, true);
    if (q->IsEmpty() || q->FieldCount() == 0)
        return QVariant();
    // A single field gives its bare value rather than a one-element list: "SELECT a" gives a,
    // while "SELECT a, b" gives a QVariantList of two values.
    if (q->FieldCount() == 1)
        return q->Fields(0)->Value();
    QVariantList row;
    row.reserve(q->FieldCount());
    for (int i = 0; i < q->FieldCount(); ++i)
        row << q->Fields(i)->Value();
    return row;
}

QStringList FieldValues(DataSet &query, const QString &fieldName)
{
    QStringList items;
    {
        // The guard ends with this inner block, so controls are enabled again before the list is
        // returned. FieldByName raises on a missing field before the cursor moves.
        const ControlsOffWhile off(query);
        Field &field = query.FieldByName(fieldName);
        query.First();
        while (!query.Eof()) {
            items << field.AsString();
            query.Next();
        }
    }
    return items;
}

QVariant GetSqlRowFmt(const QString &databaseName, const QString &pattern, const QVariantList &args)
{
    return GetSqlRow(databaseName, Format(pattern, args));
}

// ---- Format -------------------------------------------------------------------------

[[noreturn]] static void badFormat(const QString &pattern)
{
    throw std::invalid_argument(
        QStringLiteral("Format '%1' invalid or incompatible with argument").arg(pattern).toStdString());
}

// Bool, Char and strings are not integral here, so passing "12" for %d raises.
static bool isIntegral(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

static bool isNumeric(const QVariant &v)
{
    // %f, %e, %g, %n and %m accept integers as well as Double and Float.
    return isIntegral(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Digits with "," between groups of three.
static QString groupThousands(const QString &fixed)
{
    // Example: "-1234567.50" splits into "-", "1234567" and ".50". Commas go in at positions 4 and
    // then 1, from the right so that earlier insertions do not shift later ones, giving
    // "-1,234,567.50".
    QString sign, digits = fixed, frac;
    if (digits.startsWith('-')) {
        sign = QStringLiteral("-");
        digits.remove(0, 1);
    }
    const int dot = digits.indexOf('.');
    if (dot >= 0) {
        frac = digits.mid(dot);
        digits.truncate(dot);
    }
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, ',');
    return sign + digits + frac;
}

// Scientific form with a signed exponent of at least three digits: 1.5E+003.
static QString scientific(double value, int precision)
{
    // Precision counts significant digits, hence precision - 1 after the point. Example: 1500 at
    // precision 2 gives "1.5E+03", whose exponent is padded to "1.5E+003".
    QString s = QString::number(value, 'E', qMax(0, precision - 1));
    const int e = s.indexOf('E');
    if (e < 0)
        return s;
    QString mant = s.left(e);
    QString exp = s.mid(e + 1);
    QChar sign = '+';
    if (exp.startsWith('-') || exp.startsWith('+')) {
        sign = exp.at(0);
        exp.remove(0, 1);
    }
    while (exp.size() < 3)
        exp.prepend('0');
    return mant + 'E' + sign + exp;
}

QString Format(const QString &pattern, const QVariantList &args)
{
    QString out;
    int argIndex = 0;
    // Each conversion and each "*" takes the next argument. Running past the end raises.
    auto nextArg = [&]() -> const QVariant & {
        if (argIndex >= args.size())
            badFormat(pattern);
        return args.at(argIndex++);
    };
    // Returns whether a number was read. A "*" takes an integral argument. Literal digits raise
    // once the value passes 100000, which keeps the int from overflowing.
    auto readNumber = [&](int &i, int &target) {
        if (i < pattern.size() && pattern.at(i) == '*') {
            const QVariant &a = nextArg();
            if (!isIntegral(a))
                badFormat(pattern);
            target = a.toInt();
            ++i;
            return true;
        }
        int start = i;
        int value = 0;
        while (i < pattern.size() && pattern.at(i).isDigit()) {
            value = value * 10 + pattern.at(i).digitValue();
            if (value > 100000)
                badFormat(pattern);
            ++i;
        }
        if (i == start)
            return false;
        target = value;
        return true;
    };

    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != '%') {
            out += c;
            continue;
        }
        ++i;
        if (i >= pattern.size())
            badFormat(pattern);
        if (pattern.at(i) == '%') {
            out += '%';
            continue;
        }
        // [index:]
        {
            // An "n:" prefix resets the argument index, and later conversions continue from there:
            // Format("%1:s %0:s", {"a", "b"}) gives "b a".
            int j = i;
            while (j < pattern.size() && pattern.at(j).isDigit())
                ++j;
            if (j > i && j < pattern.size() && pattern.at(j) == ':') {
                argIndex = pattern.mid(i, j - i).toInt();
                i = j + 1;
            }
        }
        bool left = false;
        if (i < pattern.size() && pattern.at(i) == '-') {
            left = true;
            ++i;
        }
        // -1 means no width or precision was given. A "." without digits sets precision to 0.
        int width = -1, precision = -1;
        readNumber(i, width);
        if (i < pattern.size() && pattern.at(i) == '.') {
            ++i;
            if (!readNumber(i, precision))
                precision = 0;
        }
        if (i >= pattern.size())
            badFormat(pattern);
        // The type letter is compared in lower case, so "%D" behaves as "%d".
        const QChar type = pattern.at(i).toLower();
        const QVariant &a = nextArg();
        QString piece;
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            if (!isIntegral(a))
                badFormat(pattern);
            // d and u both read the value as signed. The sign goes before the zero padding: -5
            // with "%.3d" gives "-005".
            qlonglong v = a.toLongLong();
            const bool neg = v < 0;
            QString digits = QString::number(neg ? -v : v);
            if (precision > 0)
                digits = digits.rightJustified(precision, '0');
            piece = neg ? '-' + digits : digits;
            break;
        }
        case 'x': {
            if (!isIntegral(a))
                badFormat(pattern);
            piece = QString::number(a.toULongLong(), 16).toUpper();
            if (precision > 0)
                piece = piece.rightJustified(precision, '0');
            break;
        }
        case 's': {
            // Any QVariant is accepted and converted to text. The precision cuts the text without
            // padding it.
            piece = a.toString();
            if (precision >= 0 && piece.size() > precision)
                piece.truncate(precision);
            break;
        }
        case 'f':
        case 'n':
        case 'm': {
            if (!isNumeric(a))
                badFormat(pattern);
            // The default is 2 decimals and at most 18 are used. For n and m, 1234.5 gives
            // "1,234.50".
            piece = QString::number(a.toDouble(), 'f', precision < 0 ? 2 : qMin(precision, 18));
            if (type != 'f')
                piece = groupThousands(piece);
            break;
        }
        case 'e': {
            if (!isNumeric(a))
                badFormat(pattern);
            // Without a precision, 15 significant digits are used.
            piece = scientific(a.toDouble(), precision < 0 ? 15 : qMin(precision, 18));
            break;
        }
        case 'g': {
            if (!isNumeric(a))
                badFormat(pattern);
            piece = QString::number(a.toDouble(), 'g', precision < 0 ? 15 : qMax(1, qMin(precision, 18)));
            break;
        }
        default:
            badFormat(pattern);
        }
        // The width only pads with spaces and never truncates: "%3s" of "abcdef" stays "abcdef".
        if (width > piece.size())
            piece = left ? piece.leftJustified(width, ' ') : piece.rightJustified(width, ' ');
        out += piece;
    }
    return out;
}

// ---- folders and files -------------------------------------------------------------

QString GetAliasPath(const QString &alias) { return Database::physicalPath(alias); }

bool FolderExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isDir();
}

QString GetTempFolder()
{
    QString t = QDir::tempPath();
    // Callers can append a file name directly.
    if (!t.endsWith('/'))
        t += '/';
    return t;
}

static bool copyOneFile(const QString &from, const QString &to)
{
    // Creates the parent folders first. A directory standing under the target name makes the copy
    // fail.
    QDir().mkpath(QFileInfo(to).absolutePath());
    if (QFileInfo(to).isDir())
        return false;
    // Written beside the target and renamed into place, so an interrupted copy
    // never leaves a half-written file under the real name.
    const QString temp = to + QStringLiteral(".copying");
    // QFile::copy and QFile::rename both fail when their destination exists, so a leftover temp
    // file and then the old target are removed first.
    QFile::remove(temp);
    if (!QFile::copy(from, temp))
        return false;
    QFile::remove(to);
    if (!QFile::rename(temp, to)) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

static bool copyFolder(const QString &from, const QString &to)
{
    // The recursive call comes before "&& ok", so every entry is attempted even after a failure.
    // Symlinked folders and entries that are neither files nor folders are skipped.
    if (!QDir().mkpath(to))
        return false;
    const QDir src(from);
    bool ok = true;
    const QFileInfoList entries = src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &e : entries) {
        const QString target = QDir(to).filePath(e.fileName());
        if (e.isDir() && !e.isSymLink())
            ok = copyFolder(e.absoluteFilePath(), target) && ok;
        else if (e.isFile())
            ok = copyOneFile(e.absoluteFilePath(), target) && ok;
    }
    return ok;
}

bool CopyFiles(const QString &source, const QString &destination)
{
    if (source.isEmpty() || destination.isEmpty())
        return false;
    const QFileInfo src(source);
    if (!src.exists())
        return false;
    const QFileInfo dst(destination);
    QString target = destination;
    // Example: source "/a/b.txt" with existing folder "/c" gives the target "/c/b.txt".
    if (dst.isDir())
        target = QDir(destination).filePath(src.fileName());
    // Copying a file or folder onto itself returns false.
    if (QFileInfo(target).absoluteFilePath() == src.absoluteFilePath())
        return false;
    if (src.isDir()) {
        // A folder is never copied into itself.
        const QString s = QDir::cleanPath(src.absoluteFilePath()) + '/';
        if ((QDir::cleanPath(QFileInfo(target).absoluteFilePath()) + '/').startsWith(s))
            return false;
        return copyFolder(src.absoluteFilePath(), target);
    }
    return copyOneFile(src.absoluteFilePath(), target);
}

// ---- texts and numbers ------------------------------------------------------------

QString ExtractPiece(const QString &text, const QString &separator, int n)
{
    // n counts the separators skipped. With "a;b;c" and ";": n = 1 gives "b", n = 2 gives "c", n =
    // -1 gives "c", and n = 3 gives "".
    if (separator.isEmpty())
        return n == -1 ? text : QString();
    if (n == -1) {
        const int p = text.lastIndexOf(separator);
        return p < 0 ? text : text.mid(p + separator.size());
    }
    if (n <= 0)
        return QString();
    QString rest = text;
    for (int i = 0; i < n; ++i) {
        const int p = rest.indexOf(separator);
        if (p < 0)
            return QString();
        rest.remove(0, p + separator.size());
    }
    const int p = rest.indexOf(separator);
    return p < 0 ? rest : rest.left(p);
}

QString PadZeros(const QString &text, int count)
{
    if (count <= 0)
        return QString();
    // Examples: ("123", 5) gives "00123", and ("1234567", 4) gives "4567". A count larger than the
    // text length plus nine returns the whole padded string, which is shorter than count.
    return (QStringLiteral("000000000") + text).right(count);
}

double MoneyToFloat(const QString &text) { return ListTotals::textAmount(text); }

int IntMax(int a, int b) { return a > b ? a : b; }
int IntMin(int a, int b) { return a < b ? a : b; }

// C++ division truncates toward zero, so a negative remainder is moved up to reach the floor.
// Examples: -7/2 gives q = -4, r = 1, a half with even q, so -4. 5/2 gives 2, and 7/2 gives 4. den
// must not be 0.
int roundHalfEven(qint64 num, qint64 den)
{
    qint64 q = num / den;
    qint64 r = num % den;
    if (r < 0) {
        r += den;
        --q;
    }
    if (2 * r > den || (2 * r == den && (q & 1)))
        ++q;
    return int(q);
}

// ---- dates --------------------------------------------------------------------------

QDate StrToDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    const QStringList parts = t.split(DateSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return QDate();
    QList<int> values;
    QList<int> lengths;
    for (const QString &p : parts) {
        const QString q = p.trimmed();
        // Each part, after trimming, must be 1 to 4 ASCII digits. Signs and inner letters make the
        // date null.
        if (q.isEmpty() || q.size() > 4)
            return QDate();
        for (QChar ch : q)
            if (ch < '0' || ch > '9')
                return QDate();
        values << q.toInt();
        lengths << int(q.size());
    }
    int year, month, day;
    int yearLength = 4;
    // Three parts are read as year, month, day. Two parts are read as month and day of the current
    // year, and the yearLength of 4 keeps that year out of the century step.
    if (parts.size() == 3) {
        year = values[0];
        yearLength = lengths[0];
        month = values[1];
        day = values[2];
    } else {
        year = QDate::currentDate().year();
        month = values[0];
        day = values[1];
    }
    // Applies only to one- or two-digit years; "024" is taken as the year 24. Example with a
    // window of 50 in 2024: the base is 1974, so 30 becomes 1930, which is below the base and
    // moves to 2030, while 80 stays 1980.
    if (yearLength <= 2) {
        const int centuryBase = QDate::currentDate().year() - TwoDigitYearCenturyWindow;
        year += centuryBase / 100 * 100;
        if (TwoDigitYearCenturyWindow > 0 && year < centuryBase)
            year += 100;
    }
    // Impossible dates such as month 2, day 30 give a null date.
    const QDate d(year, month, day);
    return d.isValid() ? d : QDate();
}

QString DateToStr(const QDate &date)
{
    if (!date.isValid())
        return QString();
    // Always in year, month, day order with zero padding, whatever the locale, so StrToDate reads
    // back what it writes.
    const QString sep(DateSeparator);
    return date.toString(QStringLiteral("yyyy")) + sep + date.toString(QStringLiteral("MM")) + sep
        + date.toString(QStringLiteral("dd"));
}
