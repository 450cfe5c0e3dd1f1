// Freight bills linked to the purchases they carried, on the demo company: the two filtered
// lists, linking (both lists in one call, all or nothing), the refusal of a side linked already,
// and the viewing lists of a link.

#include "appserver/modules.h"
#include "contract/layouts.h"
#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"
#include "tests/support/server/demo_seed.h"
#include "tests/support/server/nf_calls.h"

#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;

namespace {

const QString kModule = QStringLiteral("Dfe99000.rdmNFComplemento");
// A carrier and a supplier no seeded invoice names, so only the test's invoices match them.
const QString kCarrier = QStringLiteral("55666777000100");
const QString kSupplier = QStringLiteral("55666777000200");

struct Stored {
    QString branch, launch;
    const char* type;  // operation type
    const char* model; // fiscal document model
    QString taxId;
    const char* entry = "2024-05-10";
    const char* status = "F";    // IDSTATUS
    const char* nfeStatus = "P"; // IDSTATUSNFE, what the status filter reads
};

class Freight : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::seedDemoCompany(server_);
        session_.login("127.0.0.1", server_.port(), QStringLiteral("DEMO"), fixture::kPassword);
        // Two freight bills (CT-e and the road model), two purchases, and what either list must
        // leave out: a cancelled freight bill, a purchase of another type, a freight bill at a
        // branch the operator does not work at.
        for (const Stored& s : {
                 Stored{"0001", "9100000001", "09", "57", kCarrier, "2024-05-10", "F", "A"},
                 Stored{"0001", "9100000002", "09", "08", kCarrier, "2024-05-20"},
                 Stored{"0001", "9100000003", "09", "57", kCarrier, "2024-05-12", "C"},
                 Stored{"0002", "9100000004", "09", "57", kCarrier},
                 Stored{"0001", "9200000001", "01", "55", kSupplier, "2024-05-09", "F", "A"},
                 Stored{"0001", "9200000002", "01", "55", kSupplier, "2024-05-11"},
                 Stored{"0001", "9200000003", "05", "55", kSupplier},
             })
            store(s);
        server_.exec(QStringLiteral(
            "DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0002'"));
    }

    // Dates written as the SQLite driver writes a bound date, so range filters compare alike.
    void store(const Stored& s) {
        server_.exec(
            QStringLiteral(
                "INSERT INTO NOTAFISCAL (CDFILIAL, NRLANCTONF, CDFILIRECE, IDSTATUS, IDSTATUSNFE, "
                "IDENTRSAIDOP, CDTIPOOPER, CDMODDOCFISC, IDORIGDESTNF, IDTPIJURNF, NRINSJURNF, "
                "CDSERIEENTR, NRNOTAFISC, DTEMISSAO, DTENTRSAID, VRNOTAFISC) VALUES ('%1', '%2', "
                "'%1', '%3', '%4', 'E', '%5', '%6', 'F', 'J', '%7', '1', '%8', '%9T00:00:00.000', "
                "'%9T00:00:00.000', 350.5)")
                .arg(s.branch, s.launch, QLatin1String(s.status), QLatin1String(s.nfeStatus),
                     QLatin1String(s.type), QLatin1String(s.model), s.taxId, s.launch.right(6),
                     QLatin1String(s.entry)));
    }

    Answer call(const QString& method, const QList<Value>& values) {
        return transport_.call(
            {kModule, method, nextRequestId(), session_.token(), fixture::nfArgs(method, values)});
    }

    // A list as the screen sends it: the given launches of branch 0001 (or "BBBB/LLLLLLLLLL"),
    // those in marked with "C".
    static data::DataPacket list(const contract::layouts::Layout& layout,
                                 const QStringList& launches, const QStringList& marked) {
        data::DataPacket p{layout, {}};
        for (const QString& l : launches) {
            data::PacketRow row;
            row.values.resize(layout.size());
            for (qsizetype i = 0; i < layout.size(); ++i) {
                const QString& f = layout[i].name;
                if (f == u"IDCHECK")
                    row.values[i] = marked.contains(l) ? QStringLiteral("C") : QStringLiteral("U");
                else if (f == u"CDFILIAL")
                    row.values[i] = l.contains('/') ? l.section('/', 0, 0) : QStringLiteral("0001");
                else if (f == u"NRLANCTONF")
                    row.values[i] = l.section('/', -1);
            }
            p.rows.append(row);
        }
        return p;
    }
    Answer link(const QStringList& purchases, const QStringList& bills,
                const char* method = "SetConfirma_Transp") {
        return call(
            QString::fromLatin1(method),
            {list(contract::layouts::nfCompra(), purchases + QStringList{"9200000002"}, purchases),
             list(contract::layouts::nfTransp(), bills + QStringList{"9100000002"}, bills)});
    }
    QStringList launches(const Answer& a) { return fixture::packetColumn(a, "NRLANCTONF"); }
    QString text(const QString& sql) { return fixture::queryText(server_, sql); }
    void expectRefused(const Answer& a, const QString& words) {
        EXPECT_EQ(a.error, ErrorCode::Refused) << words.toStdString();
        EXPECT_TRUE(a.message.contains(words)) << a.message.toStdString();
    }

    fixture::TestServer server_;
    ClientSession session_;
    HttpTransport transport_{"127.0.0.1", server_.port()};
};

// The filter's arguments: tax id as typed, supplier code, status, the date texts and dates.
QList<Value> filter(const QString& taxId, const char* status, const char* from, const char* to) {
    const auto date = [](const char* d) {
        return QDateTime(QDate::fromString(QLatin1String(d), QStringLiteral("dd/MM/yyyy")),
                         QTime(0, 0));
    };
    return {Value(taxId),
            Value(QString()),
            Value(status),
            Value(QString::fromLatin1(from)),
            Value(QString::fromLatin1(to)),
            *from ? Value(date(from)) : Value(),
            *to ? Value(date(to)) : Value()};
}

} // namespace

TEST_F(Freight, ListsOfferEachKindByTheFilterOnTheOperatorsBranchesOnly) {
    struct Case {
        const char* method;
        QString taxId;
        const char* status;
        const char* from;
        const char* to;
        QStringList expected;
    };
    const Case cases[] = {
        // A masked tax id finds the carrier; the cancelled bill and branch 0002 are left out.
        {"GetNfTransp",
         "55.666.777/0001-00",
         "T",
         "01/05/2024",
         "31/05/2024",
         {"9100000001", "9100000002"}},
        {"GetNfTransp", kCarrier, "A", "01/05/2024", "31/05/2024", {"9100000001"}},
        {"GetNfTransp", kCarrier, "P", "15/05/2024", "20/05/2024", {"9100000002"}},
        {"GetNfTransp", kCarrier, "T", "01/05/2024", "19/05/2024", {"9100000001"}},
        // Only type 01 purchases; the carrier's bills are not purchases.
        {"GetNfCompra", kSupplier, "T", "", "", {"9200000001", "9200000002"}},
        {"GetNfCompra", kCarrier, "T", "", "", {}},
        {"GetNfCompra", kSupplier, "P", "", "", {"9200000002"}},
    };
    for (const Case& k : cases) {
        const Answer a = call(QLatin1String(k.method), filter(k.taxId, k.status, k.from, k.to));
        EXPECT_EQ(launches(a), k.expected) << k.method << " " << k.status << " " << k.from;
        if (!a.failed() && !a.result.toPacket().rows.isEmpty())
            EXPECT_EQ(fixture::packetColumn(a, "IDCHECK").first(), QStringLiteral("U"));
    }
}

TEST_F(Freight, FilterDatesAreCheckedAgainOnTheServer) {
    expectRefused(call("GetNfTransp", filter(kCarrier, "T", "", "31/05/2024")),
                  QStringLiteral("Data de entrada Inicial deve ser informada."));
    expectRefused(call("GetNfCompra", filter(kCarrier, "T", "01/05/2024", "")),
                  QStringLiteral("Data de entrada Final deve ser informada."));
    expectRefused(call("GetNfTransp", filter(kCarrier, "T", "31/05/2024", "01/05/2024")),
                  QStringLiteral("Data de entrada inicial deve ser menor ou igual"));
    expectRefused(call("GetNfTransp", filter(kCarrier, "X", "", "")),
                  QStringLiteral("Situação inválida"));
}

TEST_F(Freight, LinkingStoresOneRelatedDocumentPerPurchaseAndBothSidesViewIt) {
    const Answer taken = link({"9200000001"}, {"9100000001"}, "SetConfirma_Altera");
    ASSERT_FALSE(taken.failed()) << taken.message.toStdString();
    EXPECT_EQ(taken.result.toString(), QString());

    const Answer stored = link({"9200000001"}, {"9100000001"});
    EXPECT_EQ(fixture::packetColumn(stored, "LANCAMENTO"), QStringList{"0001 - 9100000001"});
    EXPECT_EQ(fixture::packetColumn(stored, "NRNOTAFISC"), QStringList{"000001"});

    // The purchase's related documents name the freight bill, as the entry screen loads them.
    const Answer related = call("GetItemNotaFisc", {"0001", "9200000001", "", "", ""});
    EXPECT_EQ(fixture::packetColumn(related, "NRLANCTONFIT"), QStringList{"9100000001"});
    EXPECT_EQ(fixture::packetColumn(related, "NRSEQUITNOTA"), QStringList{"001"});

    // Viewing from either side lists the same link.
    for (const char* launch : {"9100000001", "9200000001"}) {
        EXPECT_EQ(launches(call("GetNfTranspAux", {"0001", launch})), QStringList{"9100000001"});
        EXPECT_EQ(launches(call("GetNfCompraAux", {"0001", launch})), QStringList{"9200000001"});
    }
    // An unlinked freight bill views itself and no purchase.
    EXPECT_EQ(launches(call("GetNfTranspAux", {"0001", "9100000002"})), QStringList{"9100000002"});
    EXPECT_EQ(launches(call("GetNfCompraAux", {"0001", "9100000002"})), QStringList{});
    expectRefused(call("GetNfTranspAux", {"0002", "9100000004"}), QStringLiteral("0002"));
}

TEST_F(Freight, ASideLinkedAlreadyIsRefusedNamingTheStoredLinkAndNothingIsWritten) {
    ASSERT_FALSE(link({"9200000001"}, {"9100000001"}).failed());
    const QString count = QStringLiteral("SELECT COUNT(*) FROM ITEMNOTAFISC WHERE NRLANCTONF "
                                         "LIKE '92%'");
    ASSERT_EQ(text(count), QStringLiteral("1"));

    EXPECT_EQ(link({"9200000002"}, {"9100000001"}, "SetConfirma_Altera").result.toString(),
              QStringLiteral("Transp_cad"));
    EXPECT_EQ(link({"9200000001"}, {"9100000002"}, "SetConfirma_Altera").result.toString(),
              QStringLiteral("Transp_cad"));

    // The freight bill is taken: refused, and the other purchase got no row either.
    expectRefused(link({"9200000002"}, {"9100000001"}),
                  QStringLiteral("Conhecimento de transporte Lançamento:   0001/9100000001 já "
                                 "associado a nota de compra Lançamento:   0001/9200000001."));
    // The purchase is taken, though the other freight bill is free.
    expectRefused(link({"9200000001"}, {"9100000002"}),
                  QStringLiteral("Lançamento:   0001/9100000001 já associado a nota de compra "
                                 "Lançamento:   0001/9200000001"));
    EXPECT_EQ(text(count), QStringLiteral("1"));
}

TEST_F(Freight, LinkingRefusesWhatTheListsCannotHoldTrustingNoMark) {
    struct Case {
        QStringList purchases, bills;
        QString words;
    };
    const Case cases[] = {
        {{"9200000001"}, {}, "Documento de Conhecimento de Transporte deve ser informado."},
        {{}, {"9100000001"}, "Documento de Compra deve ser informado."},
        {{"9200000001"}, {"9200000002"}, "não é um conhecimento de transporte"},
        {{"9100000001"}, {"9100000002"}, "não é uma nota de compra"},
        {{"9200000003"}, {"9100000001"}, "não é uma nota de compra"},
        {{"9200000001"}, {"9100000003"}, "não é um conhecimento de transporte"},
        {{"9200000001"}, {"0002/9100000004"}, "não tem acesso à filial 0002"},
        {{"9200000001"}, {"9100009999"}, "não encontrado"},
    };
    for (const Case& k : cases)
        expectRefused(link(k.purchases, k.bills), k.words);
    EXPECT_EQ(text("SELECT COUNT(*) FROM ITEMNOTAFISC WHERE NRLANCTONF LIKE '9%'"),
              QStringLiteral("0"));
}

TEST_F(Freight, OneFreightBillCarriesSeveralPurchasesInOneLink) {
    const Answer stored = link({"9200000001", "9200000002"}, {"9100000002"});
    EXPECT_EQ(fixture::packetColumn(stored, "NRLANCTONF"),
              (QStringList{"9200000001", "9200000002"}));
    EXPECT_EQ(launches(call("GetNfCompraAux", {"0001", "9100000002"})),
              (QStringList{"9200000001", "9200000002"}));
}
