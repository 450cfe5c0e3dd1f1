#pragma once

// The tests' NF-e generator: a valid authorised document from a supplier of the seeded company
// to one of its branches, and the edits that break it one field at a time.

#include "platform/db/statements.h"
#include "platform/fiscal/access_key.h"
#include "platform/fiscal/brazil_ids.h"
#include "platform/fiscal/nfe_writer.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <pugixml.hpp>
#include <string>

namespace nfe::testing {

inline QString firstText(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q = db::runQuery(db, sql);
    return q.next() ? q.value(0).toString() : QString();
}

// Two items, one with freight, ICMS, IPI, PIS and COFINS, two instalments.
inline fiscal::NfeSpec validNfe(QSqlDatabase& db, const QString& branch = QStringLiteral("0001")) {
    fiscal::NfeSpec s;
    s.issuerCnpj = firstText(db, QStringLiteral("SELECT NRINSJURFORN FROM FORNECEDOR WHERE "
                                                "IDTPIJURFORN = 'J' ORDER BY CDFORNECED"));
    s.recipientTaxId = firstText(
        db, QStringLiteral("SELECT NRINSJURFILI FROM FILIAL WHERE CDFILIAL = '%1'").arg(branch));
    s.recipientIe = firstText(
        db, QStringLiteral("SELECT CDINSCESTA FROM FILIAL WHERE CDFILIAL = '%1'").arg(branch));
    s.number = 4321;
    s.issued = QDateTime(QDate(2026, 3, 10), QTime(9, 30));
    fiscal::NfeItemSpec a;
    a.code = QStringLiteral("F-100");
    a.name = QStringLiteral("Biscoito de polvilho 200 g");
    a.quantity = 12;
    a.unitPrice = 4.35;
    a.ipiRate = 5;
    a.freight = 10;
    a.order = QStringLiteral("PC-778");
    a.orderItem = QStringLiteral("1");
    fiscal::NfeItemSpec b;
    b.code = QStringLiteral("F-200");
    b.name = QStringLiteral("Café torrado moído 500 g");
    b.quantity = 3.5;
    b.unitPrice = 19.9;
    b.discount = 1.5;
    s.items = {a, b};
    s.instalments = 2;
    return s;
}

// The document with the text of one element (an XPath from the root, "/nfeProc/NFe/...")
// replaced, or the element removed when text is null.
inline QByteArray alter(const QByteArray& xml, const char* path, const QString& text) {
    pugi::xml_document doc;
    doc.load_buffer(xml.constData(), size_t(xml.size()));
    pugi::xml_node node = doc.select_node(path).node();
    if (!node)
        throw std::logic_error(std::string("no element at ") + path);
    if (text.isNull())
        node.parent().remove_child(node);
    else
        node.text().set(text.toUtf8().constData());
    struct Out : pugi::xml_writer {
        QByteArray bytes;
        void write(const void* data, size_t size) override {
            bytes.append(static_cast<const char*>(data), qsizetype(size));
        }
    } out;
    doc.save(out, "", pugi::format_raw);
    return out.bytes;
}

// The document under another key, with its check digit right, in infNFe/@Id and protNFe.
inline QByteArray withKey(const QByteArray& xml, const QString& first43) {
    const QString key = fiscal::completeAccessKey(first43);
    const QByteArray oldKey = xml.mid(xml.indexOf("Id=\"NFe") + 7, 44);
    QByteArray again = xml;
    again.replace(oldKey, key.toUtf8());
    return alter(again, "/nfeProc/NFe/infNFe/ide/cDV", key.right(1));
}

} // namespace nfe::testing
