#include "core/SheetRowWalk.h"

#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/GbkText.h"
#include "platform/WorkbookReader.h"
#include "platform/WorkbookTable.h"

namespace SheetRowWalk {

void putCell(Field &field, const QString &text, bool errorValue)
{
    if (errorValue && text == WorkbookReader::notHeldText())
        throw ValueNotHeld("a value the workbook does not hold");
    if (errorValue)
        throw CellRefused("an error value of the sheet");
    if (field.DataType() == FieldType::String && field.Size() > 0 && !Gbk::fits(text, field.Size()))
        throw CellRefused("a text longer than its column");
    field.setAsString(text);
}

QString unreadRowsLine(int firstUnreadRow, int unread)
{
    // Sheet rows are counted from 1, the title row first.
    return QStringLiteral("第%1行起的%2行资料在连续%3个空行之后,没有导入")
        .arg(firstUnreadRow + 2)
        .arg(unread)
        .arg(MaxBlankRun);
}

QString notHeldRowsLine(int rows)
{
    return QStringLiteral("有%1行资料的公式结果没有保存在文件中，没有导入。请用电子表格程序打开该文件，"
                          "另存为.xlsx格式后重新导入")
        .arg(rows);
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
            const std::function<void(int row)> &failed, const std::function<void(int row)> &progress)
{
    Result result;
    int blankRun = 0;
    const int rows = table.rowCount();
    for (int row = 0; row < rows; ++row) {
        if (progress)
            progress(row);
        if (isBlankRow(table, row)) {
            ++result.blank;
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
        try {
            store(row);
            ++result.imported;
        } catch (const TransactionLostError &) {
            throw; // the whole walk is lost with its transaction, not this row alone
        } catch (const ValueNotHeld &) {
            ++result.failed;
            ++result.notHeld;
            if (failed)
                failed(row);
        } catch (...) {
            ++result.failed;
            if (failed)
                failed(row);
        }
    }
    return result;
}

} // namespace SheetRowWalk
