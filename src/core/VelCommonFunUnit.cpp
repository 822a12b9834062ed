#include "core/VelCommonFunUnit.h"
#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "platform/DataEngine.h"

#include <QDate>
#include <cmath>

void RefreshSessionDate()
{
    SessionDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QString ReadSettingText(const QString &name)
{
    return GetSqlText(QLatin1String(MainDatabaseName),
                      QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = ") + quoteSql(name));
}

void LoadArchiveIdScope()
{
    const QString text = ReadSettingText(QStringLiteral("分类编号"));
    ArchiveIdScope = text.isEmpty() ? 0 : int(std::lround(MoneyToFloat(text)));
}

// An id that goes into a statement unquoted must be a whole number.
static bool wholeNumber(const QString &text, QString &out)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (ok)
        out = QString::number(v);
    return ok;
}

QString GetProgramName(const QString &group, const QString &program, const QString &cut)
{
    QString g, p;
    if (!wholeNumber(group, g) || !wholeNumber(program, p))
        return QString();
    QString name = GetSqlText(QLatin1String(MainDatabaseName),
                              QStringLiteral("SELECT PROGRAM_NAME FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = ")
                                  + g + QStringLiteral(" And PROGRAM_ID = ") + p);
    if (!name.isEmpty() && !cut.isEmpty()) {
        const int at = name.indexOf(cut);
        if (at >= 0)
            name.truncate(at);
    }
    return name;
}
