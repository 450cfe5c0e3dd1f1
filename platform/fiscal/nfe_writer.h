#pragma once

// Writes authorised NF-e 4.00 documents (nfeProc) and cancellation events (procEventoNFe) whose
// key, totals and protocol agree, for the demo data, the tests and the benchmarks: documents a
// supplier could have sent, built from a few facts. The signature is left out; nothing here signs.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace nfe::fiscal {

struct NfeItemSpec {
    QString code, name, unit = QStringLiteral("UN"), ncm = QStringLiteral("19059090"),
                        cfop = QStringLiteral("5102"), ean = QStringLiteral("SEM GTIN");
    double quantity = 1, unitPrice = 0;
    double discount = 0, freight = 0, insurance = 0, other = 0;
    double icmsRate = 18, ipiRate = 0, pisRate = 1.65, cofinsRate = 7.6;
    QString order, orderItem; // xPed, nItemPed
    bool reform = false;      // writes an IBSCBS group (CBS 0.9%, IBS 0.1% as in 2026)
};

struct NfeSpec {
    QString issuerCnpj, issuerName = QStringLiteral("Fornecedor Exemplo Ltda"),
                        issuerIe = QStringLiteral("110042490114"),
                        issuerState = QStringLiteral("SP");
    QString recipientKind = QStringLiteral("J"), recipientTaxId,
            recipientName = QStringLiteral("Destinatário Exemplo Ltda"), recipientIe;
    QString series = QStringLiteral("1");
    qint64 number = 1;
    QString numericCode = QStringLiteral("12345678");
    QDateTime issued;
    QList<NfeItemSpec> items;
    int instalments = 1; // the invoice's value split in monthly duplicates; 0: no cobr group
    QString environment = QStringLiteral("1");
    QString protocolNumber = QStringLiteral("135240000000001");
    QString carrierCnpj, carrierName;
};

// The 44-character key the document gets.
QString accessKeyOf(const NfeSpec& spec);

QByteArray writeNfeXml(const NfeSpec& spec);

// The registered cancellation (event 110111) of a key by its issuer.
QByteArray writeCancellationXml(const QString& key, const QString& issuerCnpj,
                                const QString& protocol, const QDateTime& at);

} // namespace nfe::fiscal
