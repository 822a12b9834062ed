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

// Writes `text` as a.cpp into `folder`; false when it could not.
inline bool writeSourceFile(const QString &folder, const QByteArray &text)
{
    QFile f(folder + QStringLiteral("/a.cpp"));
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}
