/*
 * Checks each documented packet argument against its named layout before the closing reads it.
 * requireDocumentedPackets walks the contract's list of packet arguments, takes the argument at
 * each 1-based position and hands packets to checkPacket. checkPacket first maps each packet field
 * to its layout field by upper-cased name and checks its kind. It then goes row by row through the
 * required fields and text lengths, refusing at the first break it finds.
 */
#include "appserver/nf_complemento/closing/closing_packets.h"

#include "appserver/common/refusal.h"
#include "contract/closing_packets.h"
#include "contract/layouts.h"
#include "platform/data/packet_format.h"

#include <QHash>

namespace nfe::appserver::nf::closing {

namespace {

using data::FieldKind;

// The layouts are searched linearly by name. A contract entry without a layout raises a
// logic_error rather than a refusal to the client.
const contract::layouts::Layout& layoutNamed(std::string_view name) {
    for (const contract::layouts::NamedLayout& l : contract::layouts::allLayouts())
        if (l.name == name)
            return l.fields();
    throw std::logic_error("closing packet without a layout: " + std::string(name));
}

bool isEmpty(const QVariant& v) {
    // Null values, invalid values and blank or whitespace-only strings count as empty; a zero
    // number does not.
    return v.isNull() || !v.isValid() ||
           (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

// Characters as a database column counts them: code points, not UTF-16 units.
qsizetype characters(const QString& text) {
    // size() counts a surrogate pair twice, so subtracting one per low surrogate gives code
    // points: "a" plus one emoji has size 3 and counts 2.
    qsizetype n = text.size();
    for (const QChar c : text)
        n -= c.isLowSurrogate() ? 1 : 0;
    return n;
}

void checkPacket(const contract::closing::PacketArgument& arg, const data::DataPacket& packet) {
    const QString layout = QString::fromLatin1(arg.layout.data(), arg.layout.size());
    const QString where =
        QStringLiteral("Argumento %1 do fechamento (%2)").arg(arg.position).arg(layout);
    QHash<QString, const data::FieldDesc*> known;
    for (const data::FieldDesc& f : layoutNamed(arg.layout))
        known.insert(f.name, &f);
    // Per packet field, its layout field; the screen's names are upper case, another client's
    // need not be (names are compared without case, as columns are).
    QList<const data::FieldDesc*> layoutOf;
    QHash<QString, qsizetype> column;
    for (const data::FieldDesc& f : packet.fields) {
        const QString name = f.name.trimmed().toUpper();
        const data::FieldDesc* d = known.value(name);
        if (!d)
            refuse(QStringLiteral("%1: campo %2 desconhecido; o leiaute %3 não o tem.")
                       .arg(where, f.name, layout));
        // An integer is a number without decimals; every other kind must be the layout's.
        if (f.kind != d->kind && !(d->kind == FieldKind::Float && f.kind == FieldKind::Integer))
            refuse(QStringLiteral("%1: campo %2 é %3; o leiaute pede %4.")
                       .arg(where, d->name, data::packet_format::kindName(f.kind),
                            data::packet_format::kindName(d->kind)));
        layoutOf << d;
        // column maps each normalised name to its packet position; a name the packet repeats
        // points at its last position.
        column.insert(name, layoutOf.size() - 1);
    }
    // With no rows only the field check applies, so an empty packet passes even when it lacks a
    // required field.
    if (packet.rows.isEmpty())
        return;
    QList<qsizetype> required;
    // The contract lists required names separated by spaces, and they are looked up exactly as
    // written, so they must be upper case to match the normalised packet names.
    for (const QString& name : QString::fromLatin1(arg.required.data(), arg.required.size())
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype at = column.value(name, -1);
        if (at < 0)
            refuse(QStringLiteral("%1: falta o campo %2.").arg(where, name));
        required << at;
    }
    const qsizetype deleteMark = column.value(QStringLiteral("IDDELETE"), -1);
    for (qsizetype r = 0; r < packet.rows.size(); ++r) {
        const data::PacketRow& row = packet.rows[r];
        // Whole data carries the rows the clerk deleted; the closing leaves them out unread.
        if (arg.wholeData &&
            (row.state == data::RowState::Deleted ||
             (deleteMark >= 0 && row.values.value(deleteMark).toString().trimmed() == u"S")))
            continue;
        // Rows are numbered from 1 in the message, and the field is named as the layout spells it.
        for (const qsizetype at : required)
            if (isEmpty(row.values.value(at)))
                refuse(QStringLiteral("%1: a linha %2 não tem %3.")
                           .arg(where)
                           .arg(r + 1)
                           .arg(layoutOf[at]->name));
        for (qsizetype i = 0; i < layoutOf.size() && i < row.values.size(); ++i) {
            const data::FieldDesc* d = layoutOf[i];
            const QVariant& v = row.values[i];
            // A size of 0 means no limit. The cheap UTF-16 length test runs first, and code points
            // are counted only when it exceeds the limit.
            if (d->kind == FieldKind::String && d->size > 0 && v.typeId() == QMetaType::QString &&
                v.toString().size() > d->size && characters(v.toString()) > d->size)
                refuse(QStringLiteral("%1: a linha %2 tem %3 com %4 caracteres; o máximo é %5.")
                           .arg(where)
                           .arg(r + 1)
                           .arg(d->name)
                           .arg(characters(v.toString()))
                           .arg(d->size));
        }
    }
}

} // namespace

void requireDocumentedPackets(const QList<rpc::Arg>& args) {
    for (const contract::closing::PacketArgument& arg : contract::closing::packetArguments()) {
        // Contract positions are 1-based. A position past the arguments sent is skipped, as is any
        // value that is not a packet.
        if (arg.position > args.size())
            continue;
        const rpc::Value& v = args.at(arg.position - 1).value;
        if (v.type() == rpc::ValueType::Packet)
            checkPacket(arg, v.toPacket());
    }
}

} // namespace nfe::appserver::nf::closing
