#pragma once
// A field of a data set: one column of its records, or a value computed from
// them (a lookup into another data set, or a calculated field filled by the
// data set's OnCalcFields event).
//
// Values are kept in a storage form (null, integer, real, text, blob); dates
// are "yyyy-MM-dd" texts, date-times "yyyy-MM-dd hh:mm:ss". The As... readers
// convert from whatever is stored; the writers convert to the field's type and
// raise ConversionError for a value that does not fit ("'x' is not a valid
// date", "'x' is not a valid floating point value", ...). An empty text
// written to a non-text field clears it.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <cstddef>
#include <functional>
#include <qnamespace.h>

#include "platform/DataSetErrors.h"

class DataSet;

enum class FieldType {
    String,   // text; Size is the column's width in GBK bytes (the controls limit input to it)
    Memo,     // text without a size
    SmallInt, // 16-bit integer
    Integer,  // 32-bit integer
    Word,     // unsigned 16-bit integer
    LargeInt, // 64-bit integer
    Boolean,
    Float,
    Currency, // a float shown as money
    Date,
    Time,
    DateTime,
    Blob,
};

enum class FieldKind { Data, Calculated, Lookup };

class Field
{
public:
    Field(const QString &name, FieldType type, int size = 0, FieldKind kind = FieldKind::Data);
    virtual ~Field();
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;

    DataSet *dataSet() const { return m_dataSet; }
    QString FieldName() const { return m_name; }
    FieldType DataType() const { return m_type; }
    FieldKind Kind() const { return m_kind; }
    bool IsNumeric() const;     // small, integer, word, large integer, Boolean, float, currency
    bool IsDateType() const;    // date, time, date-time
    bool IsTextType() const;    // string, memo

    // Position in the data set's field list; setting it moves the field.
    int Index() const;
    void setIndex(int index);

    int Size() const { return m_size; }
    void setSize(int size) { m_size = size; }
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_name : m_displayLabel; }
    void setDisplayLabel(const QString &label);
    // Width in characters; the type's default until set.
    int DisplayWidth() const;
    void setDisplayWidth(int width);
    QString DisplayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format);
    bool Visible() const { return m_visible; }
    void setVisible(bool visible);
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool Required() const { return m_required; }
    void setRequired(bool required) { m_required = required; }
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Right for numbers, left otherwise, unless set.
    Qt::Alignment Alignment() const;
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }

    // Lookup fields: KeyFields of this data set (";"-separated) are matched
    // against LookupKeyFields of LookupDataSet; the value is LookupResultField.
    DataSet *LookupDataSet() const;
    QString KeyFields() const { return m_keyFields; }
    QString LookupKeyFields() const { return m_lookupKeyFields; }
    QString LookupResultField() const { return m_lookupResultField; }
    void setLookup(DataSet *lookupDataSet, const QString &keyFields, const QString &lookupKeyFields,
                   const QString &lookupResultField);

    // ---- values of the current record --------------------------------------
    bool IsNull() const;
    // The value in its storage form (QVariant() for null).
    QVariant Value() const;
    void setValue(const QVariant &value);
    QString AsString() const;
    void setAsString(const QString &text);
    qint64 AsInteger() const;
    void setAsInteger(qint64 value);
    double AsFloat() const;
    void setAsFloat(double value);
    bool AsBoolean() const;
    void setAsBoolean(bool value);
    QDateTime AsDateTime() const;
    void setAsDateTime(const QDateTime &value);
    QDate AsDate() const;
    void setAsDate(const QDate &value);
    QByteArray AsBytes() const;
    void setAsBytes(const QByteArray &value);
    void Clear();
    // The text shown in grids: DisplayFormat applied to numbers and dates.
    QString DisplayText() const;
    // The value fetched from the database, before any cached change.
    QVariant OldValue() const;

    // Events: OnValidate may raise to refuse a new value (already converted,
    // passed in its storage form); OnChange follows every change.
    std::function<void(Field &, const QVariant &)> OnValidate;
    std::function<void(Field &)> OnChange;

    // ---- conversions of a storage value, used by the readers above ---------
    QString textOf(const QVariant &stored) const;
    QString displayTextOf(const QVariant &stored) const;
    // The storage form of a value written through setValue/setAsString.
    QVariant storageOf(const QVariant &value) const;
    QVariant storageOfText(const QString &text) const;

private:
    friend class DataSet;
    void write(const QVariant &stored);
    [[noreturn]] void conversionError(const QString &text, const char *what) const;
    void layoutChanged();

    DataSet *m_dataSet = nullptr;
    QString m_name;
    FieldType m_type;
    FieldKind m_kind;
    int m_size = 0;
    int m_column = -1;   // result column of a data field while open
    int m_calcIndex = -1; // slot in the calculated values
    QString m_displayLabel;
    int m_displayWidth = -1;
    QString m_displayFormat;
    bool m_visible = true;
    int m_tag = 0;
    bool m_required = false;
    bool m_readOnly = false;
    Qt::Alignment m_alignment;
    bool m_alignmentSet = false;

    QPointer<DataSet> m_lookupDataSet; // cleared when that data set goes
    QString m_keyFields;
    QString m_lookupKeyFields;
    QString m_lookupResultField;
};

// Formatting helpers shared with the grids.
namespace fieldformat {
// The shortest text of a float with up to 15 significant digits ("1234.5", "1E20").
QString floatToString(double value);
// A number through a pattern of '0', '#', '.', ',' and literal text, with up to
// three ";"-separated sections (positive;negative;zero), e.g. "0.########" or "#,##0.00".
QString formatFloat(const QString &pattern, double value);
// A date through a pattern of yyyy, yy, m, mm, d, dd, h, hh, n, nn, s, ss.
QString formatDateTime(const QString &pattern, const QDateTime &value);
// Reads "yyyy-mm-dd" (also "yyyy/mm/dd", one-digit month and day) with an
// optional time "hh:mm[:ss]"; an invalid result when the text is no date.
QDateTime parseDateTime(const QString &text);
// The same as a date and a time of day (midnight when the text has none);
// false when the text is no date.
bool parseDateParts(QStringView text, QDate &date, QTime &time);
// Whether a text is a valid date written exactly "yyyy-MM-dd".
bool isCanonicalDate(QStringView text);
bool isCanonicalDate(const char *utf8, std::size_t size);
} // namespace fieldformat
