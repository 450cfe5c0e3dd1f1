/*
 * Starts a test server, seeds a small demo database over its own connection and gives the
 * lowest-numbered operator a known password. It then logs in and calls GetParamDFE over HTTP for
 * the lowest branch in PARAMDFE, once passing the branch by value and once by reference. It checks
 * the layout of the single returned row, and that a branch the operator cannot access is refused
 * with a message naming that operator.
 */
#include "appserver/demo/demo_closings.h"
#include "platform/db/seed.h"
#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"
#include "tests/support/server/test_server.h"

#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;

TEST(Modules, GetParamDFEAnswersTheBranchParametersInTheScreensLayout) {
    fixture::TestServer server;
    // Emptying OPERADOR before seeding leaves only the seeded operators, so the MIN(CDOPERADOR)
    // query below always picks one that the seed created.
    server.exec(QStringLiteral("DELETE FROM OPERADOR"));
    QString op, branch;
    {
        QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server.url()), "seed");
        db::SeedOptions options = db::SeedOptions::small();
        options.closeInvoices = appserver::demo::closeDemoInvoices;
        db::seed(db, options);
        QSqlQuery q(db);
        q.exec("SELECT MIN(CDOPERADOR) FROM OPERADOR");
        q.next();
        op = q.value(0).toString();
        q.exec("SELECT MIN(CDFILIAL) FROM PARAMDFE");
        q.next();
        branch = q.value(0).toString();
        db::setOperatorPassword(db, op, fixture::kPassword, 1000);
    }
    // The seed connection's handles go out of scope in the block above, so the named connection
    // can be removed here without being in use.
    QSqlDatabase::removeDatabase("seed");
    ClientSession session;
    session.login("127.0.0.1", server.port(), op, fixture::kPassword);
    HttpTransport transport("127.0.0.1", server.port());

    // The same call is made twice, differing only in the argument's by-reference flag. Only the
    // by-reference call returns an entry in refs.
    for (bool byRef : {false, true}) {
        const Answer a = transport.call({"Dfe00000.rdmDocFiscEntrada",
                                         "GetParamDFE",
                                         nextRequestId(),
                                         session.token(),
                                         {Arg{ArgKind::String, byRef, branch}}});
        ASSERT_FALSE(a.failed()) << a.message.toStdString();
        const data::DataPacket& p = a.result.toPacket();
        ASSERT_EQ(p.rows.size(), 1);
        EXPECT_EQ(p.fields.size(), 70);
        EXPECT_EQ(p.fields[0], (data::FieldDesc{"IDBLOQCFOPNF", data::FieldKind::String, 1}));
        // Finds a column by name in the single row. It returns an invalid QVariant when the field
        // is absent, so a missing column fails the comparison instead of indexing out of range.
        const auto at = [&](const char* name) {
            for (qsizetype i = 0; i < p.fields.size(); ++i)
                if (p.fields[i].name == QLatin1String(name))
                    return p.rows[0].values[i];
            return QVariant();
        };
        EXPECT_EQ(at("CDFILIAL").toString(), branch);
        EXPECT_EQ(at("DTPROCESSA").metaType().id(), QMetaType::QDateTime);
        EXPECT_EQ(a.refs.size(), byRef ? 1 : 0);
    }
    // The branch argument is checked before the method runs: a branch the operator does not
    // work at is refused, not answered with its (or no) parameters.
    const Answer foreign = transport.call({"Dfe00000.rdmDocFiscEntrada",
                                           "GetParamDFE",
                                           nextRequestId(),
                                           session.token(),
                                           {Arg{ArgKind::String, false, QStringLiteral("9999")}}});
    EXPECT_EQ(foreign.error, ErrorCode::Refused);
    EXPECT_EQ(foreign.message,
              QStringLiteral("O operador %1 não tem acesso à filial 9999.").arg(op));
}
