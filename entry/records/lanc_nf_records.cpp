/*
 * Builds every dataset of the records at construction and moves server packets into and out of
 * them. A table keyed by dataset name gives each dataset's identifying fields and its client-only
 * fields. LoadServerPacket pads an incoming packet with the client-only fields before loading it,
 * and ServerPacket strips them again, so in both directions each row's values stay aligned with
 * the field list. header and focused answer the handlers' questions about the invoice header and
 * the screen, with a shared detached host standing in when none is given.
 */
#include "entry/records/lanc_nf_records.h"

#include <QHash>

using namespace nfe::data;

namespace {

// The screen as seen when none is attached: nothing focused, no operation type chosen.
TRecordsHost& detachedScreen() {
    // One host is shared by every records object built without one, and it is created on first
    // use.
    static TRecordsHost screen;
    return screen;
}

bool isBlank(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

} // namespace

TLancNFEntradaRecords::TLancNFEntradaRecords(TRecordsHost* host)
    : host_(host ? host : &detachedScreen()) {
    declareHeaderRecords();
    declareItemRecords();
    declareDocumentRecords();
}

QString TLancNFEntradaRecords::KeyFields(const TClientDataSet& dataSet) {
    // The datasets declare no primary key; these are the fields the server identifies rows by.
    static const QHash<QString, QString> keys{
        {QStringLiteral("cdsRomaneioNF"), QStringLiteral("CDFILIAL;NRLANCTONF")},
        {QStringLiteral("cdsNotaFiscal"), QStringLiteral("CDFILIAL;NRLANCTONF")},
        {QStringLiteral("cdsItemProduto"), QStringLiteral("CDFILIAL;NRLANCTONF;NRSEQITPROD")},
        {QStringLiteral("cdsContaPagar"), QStringLiteral("CDFILIAL;NRLANCTONF;NRSEQVENPAG")},
        {QStringLiteral("cdsDadosAdic"), QStringLiteral("CDFILIAL;NRLANCTONF;NRDADOADIC")},
        {QStringLiteral("cdsItemNotaFisc"), QStringLiteral("CDFILIAL;NRLANCTONF;NRSEQUITNOTA")},
    };
    // An unlisted dataset gets an empty string.
    return keys.value(dataSet.Name());
}

QStringList TLancNFEntradaRecords::LocalFields(const TClientDataSet& dataSet) {
    static const QHash<QString, QStringList> local{
        {QStringLiteral("cdsItemProduto"), {QStringLiteral("IDDELETE")}},
        {QStringLiteral("cdsItemNotaFisc"), {QStringLiteral("LANCAMENTO")}},
    };
    return local.value(dataSet.Name());
}

void TLancNFEntradaRecords::LoadServerPacket(TClientDataSet& dataSet, DataPacket packet) {
    for (const QString& name : LocalFields(dataSet)) {
        // Names are matched without regard to case, so a packet field in different letter case
        // counts as carried and is not added a second time.
        const bool carried =
            std::any_of(packet.fields.cbegin(), packet.fields.cend(), [&](const FieldDesc& d) {
                return d.name.compare(name, Qt::CaseInsensitive) == 0;
            });
        if (carried)
            continue;
        const TField& f = dataSet.FieldByName(name);
        packet.fields.append({name, f.DataType(), f.Size()});
        for (PacketRow& row : packet.rows) {
            // Each row gets one null value, plus one in its original when an original is kept, so
            // every row stays as long as the field list.
            row.values.append(QVariant());
            if (!row.original.isEmpty())
                row.original.append(QVariant());
        }
    }
    dataSet.SetData(std::move(packet));
}

DataPacket TLancNFEntradaRecords::ServerPacket(const TClientDataSet& dataSet, DataPacket packet) {
    const QStringList local = LocalFields(dataSet);
    // Walking backwards means removing a column never shifts a column that has not been checked
    // yet.
    for (qsizetype i = packet.fields.size() - 1; i >= 0; --i) {
        if (!local.contains(packet.fields[i].name, Qt::CaseInsensitive))
            continue;
        packet.fields.removeAt(i);
        for (PacketRow& row : packet.rows) {
            row.values.removeAt(i);
            if (!row.original.isEmpty())
                row.original.removeAt(i);
        }
    }
    return packet;
}

QVariant TLancNFEntradaRecords::header(const QString& field) const {
    if (!cdsNotaFiscal.Active() || cdsNotaFiscal.IsEmpty())
        return {};
    const QVariant v = cdsNotaFiscal.FieldValue(field);
    // Invalid and null values both come back as a plain null.
    return isBlank(v) ? QVariant() : v;
}

bool TLancNFEntradaRecords::focused(const QString& name) const {
    return host_->ActiveControlName() == name;
}
