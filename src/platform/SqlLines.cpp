/*
 * Keeps SQL as a list of lines; every change goes through changed(), which drops the cached joined
 * text and then calls onChange.
 */
#include "platform/SqlLines.h"
#include "platform/DataSetErrors.h"

#include <QRegularExpression>

static void checkIndex(int index, int limit)
{
    // The upper bound is inclusive, so callers pass count() - 1 to read or remove, and count() to
    // insert or append at the end.
    if (index < 0 || index > limit)
        throw DataSetError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void SqlLines::setLines(const QStringList &lines)
{
    m_lines = lines;
    changed();
}

void SqlLines::setText(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    // A trailing break would leave an empty last line: the text "a\nb\n" gives two lines, not
    // three.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    setLines(lines);
}

QString SqlLines::line(int index) const
{
    checkIndex(index, count() - 1);
    return m_lines[index];
}

void SqlLines::setLine(int index, const QString &text)
{
    checkIndex(index, count());
    if (index == count())
        m_lines.append(text);
    else
        m_lines[index] = text;
    changed();
}

void SqlLines::add(const QString &text)
{
    m_lines.append(text);
    changed();
}

void SqlLines::insert(int index, const QString &text)
{
    checkIndex(index, count());
    m_lines.insert(index, text);
    changed();
}

void SqlLines::removeAt(int index)
{
    checkIndex(index, count() - 1);
    m_lines.removeAt(index);
    changed();
}

void SqlLines::clear()
{
    m_lines.clear();
    changed();
}
