#pragma once
// The source files the source tests read.
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QString>
#include <utility>

// Every .h and .cpp under `root`: its path relative to `root` and its text.
inline QList<std::pair<QString, QString>> sourceFiles(const QString &root)
{
    QList<std::pair<QString, QString>> files;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            files.append({path.mid(root.size() + 1), QString::fromUtf8(file.readAll())});
    }
    return files;
}

// The text with its comments, string and character literals blanked out
// (line breaks kept), so that braces and words inside them count for nothing.
inline QString codeOnly(const QString &source)
{
    QString out = source;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        const QChar next = i + 1 < out.size() ? out[i + 1] : QChar();
        qsizetype end = -1;
        if (c == QLatin1Char('/') && next == QLatin1Char('/'))
            end = out.indexOf(QLatin1Char('\n'), i);
        else if (c == QLatin1Char('/') && next == QLatin1Char('*'))
            end = out.indexOf(QLatin1String("*/"), i + 2) + 2;
        else if (c == QLatin1Char('\'') && i > 0 && out[i - 1].isDigit() && next.isLetterOrNumber())
            continue; // a digit separator: 5'000'000
        else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            end = i + 1;
            while (end < out.size() && out[end] != c && out[end] != QLatin1Char('\n'))
                end += out[end] == QLatin1Char('\\') ? 2 : 1;
            ++end;
        } else
            continue;
        if (end <= i || end > out.size())
            end = out.size();
        for (qsizetype k = i; k < end; ++k)
            if (out[k] != QLatin1Char('\n'))
                out[k] = QLatin1Char(' ');
        i = end - 1;
    }
    return out;
}

// Writes `text` as a.cpp into `folder`; false when it could not.
inline bool writeSourceFile(const QString &folder, const QByteArray &text)
{
    QFile f(folder + QStringLiteral("/a.cpp"));
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}
