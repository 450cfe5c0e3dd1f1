/*
 * Implements TField's value access by handing every read and write of the current record to the
 * owning TClientDataSet, so a field holds only its layout and presentation and never a value of
 * its own. The As... readers pass that value, the field's type and its name to the field_values
 * converters, which throw EDatabaseError naming the field when a value does not convert. Text for
 * screens goes through OnGetText when it is set, otherwise through FormatValue; text coming back
 * goes through OnSetText, otherwise through the DisplayValues match for booleans and then
 * SetValue.
 */
#include "platform/data/field.h"

#include "platform/data/dataset.h"
#include "platform/data/display_format.h"

namespace nfe::data {

TField::TField(TClientDataSet& dataSet, QString name, TFieldType type, int size, TFieldKind kind)
    : m_dataSet(dataSet), m_name(std::move(name)), m_type(type),
      m_size(type == ftString ? size : 0), m_kind(kind) {}

QVariant TField::Value() const {
    return m_dataSet.fieldValue(*this);
}

void TField::SetValue(const QVariant& value) {
    m_dataSet.setFieldValue(*this, value);
}

QVariant TField::OldValue() const {
    return m_dataSet.oldFieldValue(*this);
}

bool TField::IsNull() const {
    const QVariant v = Value();
    // Both an invalid QVariant and a valid but null one count as null.
    return !v.isValid() || v.isNull();
}

QString TField::AsString() const {
    return valueToString(Value(), m_type);
}

double TField::AsFloat() const {
    return valueToFloat(Value(), m_type, m_name);
}

qint64 TField::AsLargeInt() const {
    return valueToInteger(Value(), m_type, m_name);
}

bool TField::AsBoolean() const {
    return valueToBoolean(Value(), m_type, m_name);
}

QDateTime TField::AsDateTime() const {
    return valueToDateTime(Value(), m_type, m_name);
}

QString TField::FormatValue(const QVariant& value, bool displayText) const {
    if (!value.isValid() || value.isNull())
        return {};
    switch (m_type) {
    case FieldKind::Float:
    case FieldKind::Integer: {
        // A numeric field uses DisplayFormat for display text and EditFormat for editing text; an
        // empty format falls through to the plain conversion.
        const QString& format = displayText ? m_displayFormat : m_editFormat;
        if (!format.isEmpty())
            return FormatFloat(format, value.toDouble());
        break;
    }
    case FieldKind::DateTime:
        if (displayText && !m_displayFormat.isEmpty())
            return FormatDateTime(m_displayFormat, value.toDateTime());
        break;
    case FieldKind::Boolean:
        if (!m_displayValues.isEmpty()) {
            const QStringList parts = m_displayValues.split(u';');
            // For "Sim;Não", true shows "Sim" and false shows "Não"; a missing second part gives
            // an empty text for false.
            return value.toBool() ? parts.value(0) : parts.value(1);
        }
        break;
    case FieldKind::String:
        break;
    }
    return valueToString(value, m_type);
}

QString TField::textFor(bool displayText) const {
    if (OnGetText) {
        QString text;
        // The handler starts from an empty text, so a handler that writes nothing shows an empty
        // cell.
        OnGetText(const_cast<TField&>(*this), text, displayText);
        return text;
    }
    return FormatValue(Value(), displayText);
}

void TField::SetText(const QString& text) {
    if (OnSetText) {
        OnSetText(*this, text);
        return;
    }
    if (m_type == ftBoolean && !m_displayValues.isEmpty()) {
        const QStringList parts = m_displayValues.split(u';');
        // With DisplayValues set, an empty text clears the field, and a text matching either part
        // case-insensitively sets true or false.
        if (text.isEmpty())
            return Clear();
        if (text.compare(parts.value(0), Qt::CaseInsensitive) == 0)
            return SetValue(true);
        if (text.compare(parts.value(1), Qt::CaseInsensitive) == 0)
            return SetValue(false);
    }
    // Any other text, including a boolean text that matches neither part, is handed to the dataset
    // as a string.
    SetValue(text);
}

} // namespace nfe::data
