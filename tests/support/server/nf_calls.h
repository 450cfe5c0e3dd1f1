#pragma once

// Helpers of the tests that call the invoice data module on a test server: the arguments of a
// call, one column of a packet answer, and one value read straight from the database.

#include "appserver/modules.h"
#include "platform/rpc/call.h"
#include "tests/support/server/test_server.h"

#include <gtest/gtest.h>

namespace nfe::fixture {

// The arguments in the kinds and by-reference marks of the method's first signature, with the
// given values (missing ones null).
inline QList<rpc::Arg> nfArgs(const QString& method, const QList<rpc::Value>& values) {
    static const appserver::RdmNFComplemento module;
    QList<rpc::Arg> args;
    for (const rpcserver::ArgDecl& a : module.find(method)->signatures.first())
        args.append(rpc::Arg{a.kind, a.byRef, values.value(args.size())});
    return args;
}

// One field of every row of a packet answer, as text; fails the test when the call was refused.
inline QStringList packetColumn(const rpc::Answer& a, const QString& field) {
    EXPECT_FALSE(a.failed()) << a.message.toStdString();
    if (a.failed())
        return {QStringLiteral("<refused>")};
    const data::DataPacket p = a.result.toPacket();
    QStringList out;
    for (qsizetype i = 0; i < p.fields.size(); ++i)
        if (p.fields[i].name == field)
            for (const data::PacketRow& r : p.rows)
                out << r.values[i].toString();
    return out;
}

// The first column of the first row a query answers on the server's database, as text.
inline QString queryText(const TestServer& server, const QString& sql) {
    QString out;
    {
        QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server.url()), "read");
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        if (q.next())
            out = q.value(0).toString();
    }
    QSqlDatabase::removeDatabase("read");
    return out;
}

} // namespace nfe::fixture
