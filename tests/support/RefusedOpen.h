#pragma once
// An open of the register that another program's read must refuse: the open
// fails with that program's lock, and the file is left byte for byte.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <stdexcept>

#include "platform/DataEngine.h"
#include "support/OtherProgram.h"

namespace testing_support {

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// Opens the register of `folder` while another program, in a process of its
// own, reads it; `what` names the work the open would do (an upgrade).
inline void expectOpenRefusedWhileAnotherProgramReads(Database &db, const QString &folder, const char *what)
{
    const QString path = QDir(folder).filePath(Database::FileName);
    const QByteArray before = fileBytes(path);
    OtherProgramReading reader(path);
    try {
        db.open(folder);
        ADD_FAILURE() << "the " << what << " went through the other program's lock";
    } catch (const EngineError &e) {
        EXPECT_TRUE(e.lockedByOtherProgram()) << e.message().toStdString();
    }
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(fileBytes(path) == before) << "the refused " << what << " changed the file";
    reader.release();
}

} // namespace testing_support
