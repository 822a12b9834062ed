/*
 * Reads one user's rights in one program in three lookups: the group's COMPOSE_ID by name, then
 * the program's PROGRAM_ID by name within that group, then the user's row of SYS_RIGHT_TABLE for
 * both ids. Each of the seven right columns becomes true only when its text equals `yes`, and
 * Loaded is set only when that row was found.
 */
#include "framework/ProgramRights.h"
#include "core/VelFun.h"
#include "platform/DataEngine.h"

#include <QLocale>
#include <QVariantList>

// An id as the statement writes it: its shortest decimal form.
static QString idText(double id)
{
    // For example an id of 12 is written "12", not "12.000000", so the statement compares with the
    // integer form.
    return QString::number(id, 'f', QLocale::FloatingPointShortest);
}

TProgramRights ReadProgramRights(const QString &databaseName, const QString &groupName,
                                 const QString &programName, const QString &userId)
{
    TProgramRights rights;
    const double groupId = GetSqlNumber(
        databaseName, QStringLiteral("SELECT COMPOSE_ID FROM  SYS_COMPOSE_TABLE WHERE COMPOSE_NAME =") + quoteSql(groupName));
    const double programId = GetSqlNumber(
        databaseName, QStringLiteral("SELECT PROGRAM_ID FROM  SYS_PROGRAM_TABLE WHERE PROGRAM_NAME =")
                          + quoteSql(programName) + QStringLiteral(" and COMPOSE_ID =") + idText(groupId));
    const QVariant row = GetSqlRow(
        databaseName,
        QStringLiteral("SELECT ADD_RIGHT, EDIT_RIGHT, DELETE_RIGHT, BROWSE_RIGHT, PRINT_RIGHT, VERIFY_RIGHT, "
                       "CURRENCY_RIGHT FROM  SYS_RIGHT_TABLE WHERE COMPOSE_ID =")
            + idText(groupId) + QStringLiteral(" and PROGRAM_ID =") + idText(programId)
            + QStringLiteral(" and USE_ID =") + quoteSql(userId));
    if (!row.isValid())
        return rights;
    const QVariantList v = row.toList();
    const QString yes = QStringLiteral("是");
    // A column missing from a short row counts as false.
    auto flag = [&](int i) { return i < v.size() && v.at(i).toString() == yes; };
    rights.Add = flag(0);
    rights.Edit = flag(1);
    rights.Delete = flag(2);
    rights.Browse = flag(3);
    rights.Print = flag(4);
    rights.Verify = flag(5);
    rights.Currency = flag(6);
    rights.Loaded = true;
    return rights;
}
