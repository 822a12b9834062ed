#pragma once
// SQL text held as lines, as the query and update components keep it: callers
// replace single lines ("the first line becomes ...") or copy whole lists.
// The owner hears every change through onChange.
#include <QString>
#include <QStringList>
#include <functional>

class SqlLines
{
public:
    SqlLines() = default;
    SqlLines(const SqlLines &) = delete;
    SqlLines &operator=(const SqlLines &) = delete;

    QStringList lines() const { return m_lines; }
    void setLines(const QStringList &lines);
    // The lines joined by line feeds (joined once until they change: the
    // statements of a data set are asked for their text at every write).
    QString text() const
    {
        if (!m_textMade) {
            m_text = m_lines.join('\n');
            m_textMade = true;
        }
        return m_text;
    }
    // Split at CR LF, LF or CR.
    void setText(const QString &text);
    // Copies another list's lines.
    void assign(const SqlLines &other) { setLines(other.m_lines); }

    int count() const { return int(m_lines.size()); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    QString line(int index) const;
    QString operator[](int index) const { return line(index); }
    // Replaces a line; an index equal to count() appends. Other indexes raise.
    void setLine(int index, const QString &text);
    void add(const QString &text);
    void insert(int index, const QString &text);
    void removeAt(int index);
    void clear();

    std::function<void()> onChange;

private:
    void changed()
    {
        m_text.clear();
        m_textMade = false;
        if (onChange)
            onChange();
    }
    QStringList m_lines;
    mutable QString m_text;
    mutable bool m_textMade = false;
};
