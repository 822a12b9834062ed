#pragma once
// Archive-domain routines shared by the data windows: the working date, the
// program settings kept as rows of SYS_ID_TABLE and the names of the program
// entries in SYS_PROGRAM_TABLE.
#include <QString>

// SessionDate := today as "YYYY-MM-DD".
void RefreshSessionDate();
// The value of a setting (its AUTO_ID), "" when there is no row.
QString ReadSettingText(const QString &name);
// ArchiveIdScope := the number in the setting "分类编号" (0 when empty).
void LoadArchiveIdScope();
// PROGRAM_NAME of the program entry (group, program), cut before the first
// occurrence of `cut`. Ids that are not whole numbers give "".
QString GetProgramName(const QString &group, const QString &program, const QString &cut);
