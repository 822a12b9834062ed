#pragma once
// The archive pickers that show a window: the archive-type picker call, the
// value pickers over the code tables, the picture viewer call and the
// lending-state chooser. Every value goes into the SQL as a quoted literal.
#include <QString>

#include "core/VelCommonFunUnit.h"

class QWidget;
class TSelectArchivesTypeForm;

// Shows the archive-type picker modally. On OK: value := the type's name, id :=
// its type condition (BuildTypeIdCondition with `alias`), result false. When
// cancelled: result true and nothing changes.
bool SelectArchiveType(TSelectArchivesTypeForm *form, QString &value, QString &id, const QString &alias);

// The pick list of a find dialog over the code table of `column`: the stored
// values that contain the typed `value`, in a row chooser titled with
// `caption`. On a choice: id := "0", value := the chosen value. With no
// matching row: "不能找到符合查找条件的" + caption. A column without a code
// table chooses nothing. Database errors propagate.
void PickCodeValue(const QString &column, QString &value, QString &id, const QString &caption);

inline void PickArchiveName(QString &value, QString &id, const QString &caption)
{
    PickCodeValue(QStringLiteral("ARCHIVE_NAME"), value, id, caption);
}
// n = 1..12
inline void PickTextField(int n, QString &value, QString &id, const QString &caption)
{
    PickCodeValue(QStringLiteral("TEXT_FIELD%1").arg(n), value, id, caption);
}
inline void PickDetailArchiveName(QString &value, QString &id, const QString &caption)
{
    PickCodeValue(QStringLiteral("DETAIL_ARCHIVE_NAME"), value, id, caption);
}
inline void PickDetailTextField(int n, QString &value, QString &id, const QString &caption)
{
    PickCodeValue(QStringLiteral("DETAIL_TEXT_FIELD%1").arg(n), value, id, caption);
}

// Shows a picture file modally in the picture viewer titled `caption`; the
// extension of `name` tells the picture kind. A picture that cannot be loaded
// gives "图片文件打开错误" after the viewer's own message. The viewer and its
// messages stand over `owner` (else the program's active window), and the
// keyboard is back in that window when they close.
void ShowPicture(const QString &caption, const QString &file, const QString &name, QWidget *owner = nullptr);

// The lending-state chooser. On OK: "未归还" gives id " (A.RETURN_DATE IS
// NULL)@", "已归还" gives " (NOT(A.RETURN_DATE IS NULL))@" (without an alias
// the column stands alone), and value := the chosen text. The trailing "@"
// marks the id as a complete condition for the find dialog.
void PickLendStatus(QString &value, QString &id, const QString &alias);
