#pragma once

// A field of a TClientDataSet: the name, type and presentation of one column, and the accessors
// that read and write that column in the dataset's current record.

#include "platform/data/field_values.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>

namespace nfe::data {

class TClientDataSet;

// Data fields are stored and travel in packets; calculated fields are filled by OnCalcFields for
// the record being shown and are never stored.
enum TFieldKind { fkData, fkCalculated };

class TField {
public:
    TField(TClientDataSet& dataSet, QString name, TFieldType type, int size, TFieldKind kind);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TClientDataSet& DataSet() const { return m_dataSet; }
    const QString& FieldName() const { return m_name; }
    TFieldType DataType() const { return m_type; }
    TFieldKind FieldKind() const { return m_kind; }
    bool Calculated() const { return m_kind == fkCalculated; }
    int Size() const { return m_size; }
    int Index() const { return m_index; } // position in Fields()

    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_name : m_displayLabel; }
    void SetDisplayLabel(const QString& label) { m_displayLabel = label; }
    const QString& DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString& format) { m_displayFormat = format; }
    const QString& EditFormat() const { return m_editFormat; }
    void SetEditFormat(const QString& format) { m_editFormat = format; }
    // Kept for the editors; the dataset stores whatever text they hand over.
    const QString& EditMask() const { return m_editMask; }
    void SetEditMask(const QString& mask) { m_editMask = mask; }
    // Texts shown for true and false, "Sim;Não" style; empty gives "True"/"False".
    const QString& DisplayValues() const { return m_displayValues; }
    void SetDisplayValues(const QString& values) { m_displayValues = values; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool Required() const { return m_required; }
    void SetRequired(bool required) { m_required = required; }
    bool FixedChar() const { return m_fixedChar; }
    void SetFixedChar(bool fixed) { m_fixedChar = fixed; }
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    // The current record's value; setting needs the dataset in edit or insert state.
    QVariant Value() const;
    void SetValue(const QVariant& value);
    // The value before the record's first change since the changes were last merged.
    QVariant OldValue() const;
    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }

    QString AsString() const;
    void SetAsString(const QString& value) { SetValue(value); }
    double AsFloat() const;
    void SetAsFloat(double value) { SetValue(value); }
    int AsInteger() const { return int(AsLargeInt()); }
    qint64 AsLargeInt() const;
    void SetAsInteger(qint64 value) { SetValue(value); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(value); }
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime& value) { SetValue(value); }

    // What a grid or label shows (OnGetText, else DisplayFormat) and what an editor edits
    // (OnGetText, else EditFormat, else the plain value).
    QString DisplayText() const { return textFor(true); }
    QString Text() const { return textFor(false); }
    // What an editor hands back: OnSetText when set, else the text converted to the field's type.
    void SetText(const QString& text);
    // Renders `value` as this field would show it, without reading the dataset.
    QString FormatValue(const QVariant& value, bool displayText) const;

    std::function<void(TField& sender)> OnChange;
    // Runs with the new value already readable from the field; throwing refuses the value.
    std::function<void(TField& sender)> OnValidate;
    std::function<void(TField& sender, QString& text, bool displayText)> OnGetText;
    std::function<void(TField& sender, const QString& text)> OnSetText;

private:
    friend class TClientDataSet;
    QString textFor(bool displayText) const;

    TClientDataSet& m_dataSet;
    QString m_name;
    TFieldType m_type;
    int m_size;
    TFieldKind m_kind;
    int m_index = -1;
    int m_column = -1;         // column in the stored rows; -1 for a calculated field
    bool m_persistent = false; // declared by code rather than taken from a packet
    QString m_displayLabel, m_displayFormat, m_editFormat, m_editMask, m_displayValues;
    bool m_readOnly = false, m_visible = true, m_required = false, m_fixedChar = false;
    int m_tag = 0;
};

} // namespace nfe::data
