/*
 * Imports spreadsheet rows through callbacks and words the outcome for the user. walk visits each
 * row of a WorkbookTable in order and skips blank ones. It hands the rest to store and counts
 * imported, failed, not-held, blank and unread rows; a run of MaxBlankRun blank rows ends the
 * walk. putCell writes one cell's text into a Field, or raises ValueNotHeld or CellRefused with a
 * reason. rowFailureReason turns such an exception, or collected messages, into one line, and the
 * *Line functions build the report.
 */
#include "core/SheetRowWalk.h"

#include "platform/DataEngine.h"
#include "platform/DataSetErrors.h"
#include "platform/Field.h"
#include "platform/GbkText.h"
#include "platform/WorkbookReader.h"
#include "platform/WorkbookTable.h"

namespace SheetRowWalk {

// The reason is kept as a QString beside the std::string given to what(), so reason() returns the
// Chinese text unchanged.
CellRefused::CellRefused(const QString &reason)
    : std::runtime_error(reason.toStdString())
    , m_reason(reason)
{
}

void putCell(Field &field, const QString &text, bool errorValue, const QString &column)
{
    // The cell's name goes only into a refusal: made when one is raised.
    const auto cell = [&column] { return QStringLiteral("Excel字段\"%1\"").arg(column.trimmed()); };
    // The three not-held texts are tested before the general error case, so a formula result the
    // file lacks raises ValueNotHeld, which walk counts apart, rather than CellRefused.
    if (errorValue && text == WorkbookReader::notHeldText())
        throw ValueNotHeld(cell() + QStringLiteral("的公式结果没有保存在文件中"));
    if (errorValue && text == WorkbookReader::notKnownHeldText())
        throw ValueNotHeld(cell() + QStringLiteral("的公式结果在文件中是0，但无法判断写这个文件的程序是否计算过公式"
                                                 "(LibreOffice或gnumeric转换文件时可能没有重新计算)，无法确认这个0是不是公式的结果"));
    if (errorValue && text == WorkbookReader::notKnownWriterText())
        throw ValueNotHeld(cell() + QStringLiteral("的公式结果在文件中是0，但文件没有写明是哪个程序写的，无法判断它是否计算过公式，"
                                                 "无法确认这个0是不是公式的结果"));
    if (errorValue)
        throw CellRefused(cell() + QStringLiteral("的单元格是错误值(如#DIV/0!),不能导入"));
    // Length is checked in GBK bytes, not characters: with Size 10, five Chinese characters fit
    // but six do not.
    if (field.DataType() == FieldType::String && field.Size() > 0 && !Gbk::fits(text, field.Size()))
        throw CellRefused(cell() + QStringLiteral("的文字超过了字段的长度(%1个字节,一个汉字占两个字节)").arg(field.Size()));
    try {
        field.setAsString(text);
    } catch (const ConversionError &) {
        const bool date = field.DataType() == FieldType::Date || field.DataType() == FieldType::DateTime;
        throw CellRefused(cell() + QStringLiteral("的值\"%1\"").arg(text)
                          + (date ? QStringLiteral("不是正确的日期(日期的格式是YYYY-MM-DD)")
                                  : QStringLiteral("不是字段能存放的数值")));
    }
}

QString rowFailureReason(std::exception_ptr error, const QString &collectedMessages)
{
    // Collected messages win over the exception; they are split at "\n\r" pairs, empty pieces
    // dropped, and joined with spaces into one line.
    if (!collectedMessages.trimmed().isEmpty())
        return collectedMessages.split(QStringLiteral("\n\r"), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const CellRefused &e) {
        return e.reason();
    } catch (const EngineError &) {
        return QStringLiteral("写入档案库时发生错误");
    } catch (const DataSetError &) {
        return QStringLiteral("资料的值不符合字段的要求");
    } catch (...) {
    }
    return QString();
}

QString countsLine(int imported, int failed, int skipped)
{
    return QStringLiteral("导入 %1 行，失败 %2 行，跳过 %3 行(空行和没有读入的行)").arg(imported).arg(failed).arg(skipped);
}

QString reasonLine(const QString &reason)
{
    return QStringLiteral("原因: ") + (reason.isEmpty() ? QStringLiteral("不明") : reason);
}

QString unreadRowsLine(int sheetRow, int unread)
{
    return QStringLiteral("第%1行起的%2行资料在连续%3个空行之后,没有导入").arg(sheetRow).arg(unread).arg(MaxBlankRun);
}

QString failedRowName(const WorkbookTable &table, int row, int keyColumn)
{
    const auto value = [&](int column) {
        if (column < 0 || column >= table.columnCount() || table.isError(row, column))
            return QString();
        return table.value(row, column).trimmed();
    };
    QString name = QStringLiteral("第%1行").arg(table.sheetRow(row));
    if (const QString key = value(keyColumn); !key.isEmpty())
        name += QStringLiteral("，") + table.columnNames().at(keyColumn).trimmed() + QLatin1Char(':') + key;
    // The second column, or the first in a one-column table, is added as a name unless it is the
    // key column; out-of-range or error cells add nothing.
    const int nameColumn = table.columnCount() > 1 ? 1 : 0;
    if (const QString text = value(nameColumn); nameColumn != keyColumn && !text.isEmpty())
        name += QStringLiteral("，") + text;
    return name;
}

QString notHeldRowsLine(int rows)
{
    return QStringLiteral("有%1行资料的公式结果没有保存在文件中(或无法判断是否保存)，没有导入。"
                          "请用电子表格程序打开该文件，另存为.xlsx格式后重新导入")
        .arg(rows);
}

QString untitledValuesLine(int values)
{
    if (values <= 0)
        return QString();
    return QStringLiteral("有%1个值所在的列在标题行中没有标题，没有导入。请在标题行为这些列填上标题后重新导入")
        .arg(values);
}

bool isBlankRow(const WorkbookTable &table, int row)
{
    const QStringList values = table.rowValues(row);
    for (const QString &v : values)
        if (!v.trimmed().isEmpty())
            return false;
    return true;
}

Result walk(const WorkbookTable &table, const std::function<void(int row)> &store,
            const std::function<void(int row, std::exception_ptr error)> &failed,
            const std::function<void(int row)> &progress)
{
    Result result;
    result.untitled = table.untitledValues();
    int blankRun = 0;
    const int rows = table.rowCount();
    for (int row = 0; row < rows; ++row) {
        if (progress)
            progress(row);
        if (isBlankRow(table, row)) {
            ++result.blank;
            // If MaxBlankRun were 3, blank rows 5 to 7 would end the walk at row 7; each non-blank
            // row after it counts as unread, the first giving firstUnreadRow.
            if (++blankRun >= MaxBlankRun) {
                // The rest is taken to be empty; what still holds a value is
                // counted, so that the caller can say it was not read.
                for (int rest = row + 1; rest < rows; ++rest) {
                    if (isBlankRow(table, rest))
                        continue;
                    if (result.firstUnreadRow < 0)
                        result.firstUnreadRow = rest;
                    ++result.unread;
                }
                break;
            }
            continue;
        }
        blankRun = 0;
        // Each row stands alone: any exception but TransactionLostError counts the row as failed,
        // goes to failed with its row, and the walk goes on.
        try {
            store(row);
            ++result.imported;
        } catch (const TransactionLostError &) {
            throw; // the whole walk is lost with its transaction, not this row alone
        } catch (const ValueNotHeld &) {
            ++result.failed;
            ++result.notHeld;
            if (failed)
                failed(row, std::current_exception());
        } catch (...) {
            ++result.failed;
            if (failed)
                failed(row, std::current_exception());
        }
    }
    return result;
}

} // namespace SheetRowWalk
