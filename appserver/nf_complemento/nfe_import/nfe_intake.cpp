/*
 * Runs a file's bytes through the reader, the rules and the store, turning a Refusal into Refused
 * and a database error into Failed, and formats any result as one line for the operator.
 */
#include "appserver/nf_complemento/nfe_import/nfe_intake.h"

#include "appserver/nf_complemento/nfe_import/nfe_reader.h"
#include "appserver/nf_complemento/nfe_import/nfe_rules.h"
#include "platform/db/database.h"

#include <QFile>
#include <stdexcept>

namespace nfe::appserver::nfe_import {

IntakeResult takeIn(QSqlDatabase& db, const QByteArray& bytes) {
    try {
        const Parsed parsed = readNfeXml(bytes);
        // A Document is stored with the result of its checks and the raw bytes; anything else from
        // the reader is taken as a Cancellation and checked before it is stored.
        if (const auto* d = std::get_if<Document>(&parsed))
            return storeDocument(db, *d, checkDocument(*d), bytes);
        const auto& c = std::get<Cancellation>(parsed);
        checkCancellation(c);
        return storeCancellation(db, c, bytes);
    } catch (const Refusal& r) {
        return {Outcome::Refused, {}, r.reason()};
    } catch (const db::DbError& e) {
        return {Outcome::Failed, {}, QString::fromUtf8(e.what())};
    }
}

IntakeResult takeInFile(QSqlDatabase& db, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {
            Outcome::Failed, {}, QStringLiteral("Arquivo ilegível: %1.").arg(file.errorString())};
    // The size is checked before reading, and the read stops past the limit should it grow.
    const QByteArray bytes =
        file.size() > kMaxFileBytes ? QByteArray() : file.read(kMaxFileBytes + 1);
    if (file.size() > kMaxFileBytes || bytes.size() > kMaxFileBytes)
        return {Outcome::Refused, {}, QStringLiteral("Arquivo com mais de 10 MiB.")};
    return takeIn(db, bytes);
}

void takeInGenerated(QSqlDatabase& db, const QByteArray& xml) {
    const IntakeResult r = takeIn(db, xml);
    if (r.outcome != Outcome::Taken && r.outcome != Outcome::AlreadyHeld)
        throw std::logic_error("NF-e de demonstração não recebida: " + describe(r).toStdString());
}

QString describe(const IntakeResult& r) {
    const QString key = r.key.isEmpty() ? QString() : QStringLiteral("chave %1").arg(r.key);
    // Key and detail are joined with ", " when both are present, e.g. key K and detail "filial
    // 0001" give "chave K, filial 0001"; either one alone stands by itself.
    const QString note = r.detail.isEmpty() ? key
                         : key.isEmpty()    ? r.detail
                                            : key + QStringLiteral(", ") + r.detail;
    switch (r.outcome) {
    case Outcome::Taken:
        return QStringLiteral("recebida (%1)").arg(note);
    case Outcome::AlreadyHeld:
        // AlreadyHeld shows only the key, while Refused and Failed below show only the detail.
        return QStringLiteral("já recebida (%1)").arg(key);
    case Outcome::Refused:
        return QStringLiteral("recusada: %1").arg(r.detail);
    case Outcome::Failed:
        return QStringLiteral("falhou: %1").arg(r.detail);
    }
    // Reached only for a value outside the four outcomes.
    return {};
}

} // namespace nfe::appserver::nfe_import
