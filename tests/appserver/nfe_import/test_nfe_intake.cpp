// Taking in suppliers' NF-e files on the seeded company, on every database backend: what a valid
// document stores, every rule that refuses one (nothing stored then), the cent differences kept,
// the same key taken twice or at once, cancellations in either order, and the public fixtures.

#include "appserver/nf_complemento/nfe_import/nfe_inbox.h"
#include "appserver/nf_complemento/nfe_import/nfe_intake.h"
#include "platform/db/migrations.h"
#include "platform/db/seed.h"
#include "tests/appserver/nfe_import/nfe_generator.h"
#include "tests/platform/db/test_databases.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

using namespace nfe;
using namespace nfe::appserver::nfe_import;
using nfe::db::testing::ScratchDatabase;
using nfe::testing::alter;
using nfe::testing::validNfe;
using nfe::testing::withKey;

namespace {

QByteArray fixture(const QString& name) {
    QFile f(QStringLiteral(NFE_SOURCE_DIR "/tests/fixtures/nfe/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

class NfeIntake : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        scratch_ = std::make_unique<ScratchDatabase>(GetParam());
        db::migrate(db());
        db::seed(db(), db::SeedOptions::small());
        held_ = count(QStringLiteral("SELECT COUNT(*) FROM NOTANFE"));
    }
    QSqlDatabase& db() { return scratch_->db(); }
    QString text(const QString& sql) { return nfe::testing::firstText(db(), sql); }
    int count(const QString& sql) { return text(sql).toInt(); }
    void exec(const QString& sql) { db::runQuery(db(), sql); }

    std::unique_ptr<ScratchDatabase> scratch_;
    int held_ = 0;
};

TEST_P(NfeIntake, StoresEveryGroupOfAValidDocument) {
    fiscal::NfeSpec spec = validNfe(db());
    spec.items[1].reform = true;
    const QByteArray xml = fiscal::writeNfeXml(spec);
    const QString key = fiscal::accessKeyOf(spec);

    const IntakeResult r = takeIn(db(), xml);
    ASSERT_EQ(r.outcome, Outcome::Taken) << describe(r).toStdString();
    EXPECT_EQ(r.key, key);
    const QString where = QStringLiteral(" WHERE NRACESSONFE = '%1'").arg(key);
    EXPECT_EQ(text("SELECT CDFILIRECE || '|' || CDEMPRESA || '|' || IDTPIJURNF || '|' || "
                   "CDSERIEENTR || '|' || NRNOTAFISC || '|' || IDSTATUSNFE || '|' || "
                   "IDSTATUSMANIF || '|' || NRPROTOCOLONFE || '|' || IDMODFRETE FROM NOTANFE" +
                   where),
              "0001|01|J|1|000004321|A|0|135240000000001|9");
    EXPECT_FALSE(text("SELECT CDFORNECED FROM NOTANFE" + where).isEmpty());
    EXPECT_DOUBLE_EQ(text("SELECT VRNOTAFISC FROM NOTANFE" + where).toDouble(),
                     52.2 + 69.65 - 1.5 + 10 + 2.61);
    EXPECT_DOUBLE_EQ(text("SELECT VRCBSNFE FROM NOTANFE" + where).toDouble(), 0.63);
    QSqlQuery blob = db::runQuery(db(), "SELECT DSXMLNFE FROM NOTANFE" + where);
    ASSERT_TRUE(blob.next());
    EXPECT_EQ(blob.value(0).toByteArray(), xml) << "the whole file is kept";

    EXPECT_EQ(text("SELECT CDPRODUTO || '|' || CDNCM || '|' || NRPEDCOMPRA || '|' || "
                   "NRITEMPEDCOMP || '|' || CDSITUTRIBPR || '|' || IDORIGEMPROD || '|' || "
                   "CDFISOPEITEM FROM ITEMNFE" +
                   where + " AND NRSEQITPROD = '0001'"),
              "F-100|19059090|PC-778|1|000|0|5102");
    EXPECT_DOUBLE_EQ(
        text("SELECT VRFRETEITEM FROM ITEMNFE" + where + " AND NRSEQITPROD = '0001'").toDouble(),
        10);
    EXPECT_EQ(text("SELECT CDSITUTRIBIBS || '|' || CDCLASSTRIBIBS || '|' || VRDESCITEM FROM "
                   "ITEMNFE" +
                   where + " AND NRSEQITPROD = '0002'"),
              "000|000001|1.5");
    EXPECT_EQ(
        text("SELECT COALESCE(VRBCIBSCBS, -1) FROM ITEMNFE" + where + " AND NRSEQITPROD = '0001'"),
        "-1");

    // Four taxes per item, under our codes; the IPI the second item does not pay is kept as 53.
    EXPECT_EQ(count("SELECT COUNT(*) FROM IMPOSNFE" + where), 8);
    EXPECT_EQ(text("SELECT T.CDSITUTRIBIT || '|' || CAST(T.VRIMPOSTOIT AS INTEGER) FROM IMPOSNFE T "
                   "JOIN IMPOSTO I "
                   "ON I.CDIMPOSTO = T.CDIMPOSTO" +
                   QString(where).replace("WHERE", "WHERE T.") +
                   " AND I.SGIMPOSTO = 'IPI' AND T.NRSEQIMPOIT = '0002'"),
              "53|0");
    EXPECT_EQ(text("SELECT IDMODBCITNFE FROM IMPOSNFE T JOIN IMPOSTO I ON I.CDIMPOSTO = "
                   "T.CDIMPOSTO WHERE T.NRACESSONFE = '" +
                   key + "' AND I.SGIMPOSTO = 'ICMS' AND T.NRSEQIMPOIT = '0001'"),
              "3");

    EXPECT_EQ(text("SELECT E.IDENCARGO || '|' || CAST(N.VRITEMENCA AS INTEGER) FROM ENCARGONFE N "
                   "JOIN ENCARGO E ON "
                   "E.CDENCARGO = N.CDENCARGO WHERE N.NRACESSONFE = '" +
                   key + "'"),
              "F|10");
    EXPECT_EQ(text("SELECT NRPARCELAPAG || '|' || NRDUPLICATA || '|' || CAST(QTDIASVENPAG AS "
                   "INTEGER) FROM VENCNFE" +
                   where + " AND NRSEQVENPAG = '01'"),
              "01|001|31");
    EXPECT_EQ(count("SELECT COUNT(*) FROM VENCNFE" + where), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DIVERGNFE" + where), 0);
}

TEST_P(NfeIntake, RefusesABrokenDocumentNamingWhyAndStoresNothing) {
    const fiscal::NfeSpec spec = validNfe(db());
    const QByteArray good = fiscal::writeNfeXml(spec);
    const QString key = fiscal::accessKeyOf(spec);
    const QString first43 = key.left(43);
    const QString otherCnpj = QStringLiteral("11222333000181");
    QByteArray wrongDigit = good;
    wrongDigit.replace(key.toUtf8(),
                       (first43 + QString::number((key.right(1).toInt() + 1) % 10)).toUtf8());
    const QByteArray ns = "http://www.portalfiscal.inf.br/nfe";
    const QByteArray declaration = good.left(good.indexOf("?>") + 2);

    const struct {
        const char* what;
        QByteArray xml;
        const char* reason;
    } cases[] = {
        {"key check digit", wrongDigit, "dígito verificador"},
        {"key state code", withKey(good, "99" + first43.mid(2)),
         "UF da chave de acesso não existe: 99"},
        {"key year and month", withKey(good, first43.left(2) + "2602" + first43.mid(6)),
         "ano e mês (2602) diferem da emissão (2026-03)"},
        {"issuer", alter(good, "/nfeProc/NFe/infNFe/emit/CNPJ", otherCnpj),
         "Emitente 11222333000181 difere"},
        {"series", alter(good, "/nfeProc/NFe/infNFe/ide/serie", "2"),
         "chave (001) difere de ide/serie (2)"},
        {"number", alter(good, "/nfeProc/NFe/infNFe/ide/nNF", "4322"), "ide/nNF (4322)"},
        {"emission type", alter(good, "/nfeProc/NFe/infNFe/ide/tpEmis", "2"), "ide/tpEmis (2)"},
        {"numeric code", alter(good, "/nfeProc/NFe/infNFe/ide/cNF", "87654321"),
         "ide/cNF (87654321)"},
        {"protocol key",
         alter(good, "/nfeProc/protNFe/infProt/chNFe",
               fiscal::completeAccessKey("41" + first43.mid(2))),
         "Chave do protocolo"},
        {"not authorised", alter(good, "/nfeProc/protNFe/infProt/cStat", "110"), "cStat 110"},
        {"entry of the issuer", alter(good, "/nfeProc/NFe/infNFe/ide/tpNF", "0"), "tpNF 0"},
        {"recipient not a branch", alter(good, "/nfeProc/NFe/infNFe/dest/CNPJ", otherCnpj),
         "Destinatário CNPJ 11222333000181 não é filial"},
        {"recipient registration", alter(good, "/nfeProc/NFe/infNFe/dest/IE", "999999999999"),
         "Inscrição estadual do destinatário (999999999999)"},
        {"item value", alter(good, "/nfeProc/NFe/infNFe/det[1]/prod/vProd", "52.25"),
         "Item 1: vProd declarado 52.25 difere do calculado 52.20"},
        {"invoice total", alter(good, "/nfeProc/NFe/infNFe/total/ICMSTot/vNF", "133.96"),
         "ICMSTot/vNF"},
        {"missing group", alter(good, "/nfeProc/NFe/infNFe/ide", QString()),
         "Grupo obrigatório ausente: nfeProc/NFe/infNFe/ide."},
        {"number that does not parse", alter(good, "/nfeProc/NFe/infNFe/det[2]/prod/qCom", "3,5"),
         "Número inválido em nfeProc/NFe/infNFe/det[2]/prod/qCom"},
        {"malformed", good.left(good.size() / 2), "XML malformado"},
        {"wrong root", QByteArray(good).replace("nfeProc", "nfeRecibo"), "Raiz do XML"},
        {"wrong namespace", QByteArray(good).replace(ns, "http://example.com/nfe"), "Namespace"},
        {"no protocol", alter(good, "/nfeProc/protNFe", QString()), "sem protocolo"},
        {"DTD with an external entity",
         declaration + "<!DOCTYPE nfeProc [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
             good.mid(declaration.size()),
         "DOCTYPE"},
        {"over 10 MiB", good + QByteArray(10 * 1024 * 1024, ' '), "10 MiB"},
    };
    for (const auto& c : cases) {
        const IntakeResult r = takeIn(db(), c.xml);
        EXPECT_EQ(r.outcome, Outcome::Refused) << c.what;
        EXPECT_TRUE(r.detail.contains(QString::fromUtf8(c.reason)))
            << c.what << ": " << r.detail.toStdString();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM NOTANFE"), held_);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ITEMNFE WHERE NRACESSONFE = '" + key + "'"), 0);
    EXPECT_EQ(takeIn(db(), good).outcome, Outcome::Taken) << "the unaltered document is good";
}

TEST_P(NfeIntake, KeepsTheCentDifferencesItAccepts) {
    const fiscal::NfeSpec spec = validNfe(db());
    // The second item is 3.5 x 19.90 = 69.65; declared one cent more, the total too.
    QByteArray xml =
        alter(fiscal::writeNfeXml(spec), "/nfeProc/NFe/infNFe/det[2]/prod/vProd", "69.66");
    const IntakeResult r = takeIn(db(), xml);
    ASSERT_EQ(r.outcome, Outcome::Taken) << describe(r).toStdString();
    EXPECT_TRUE(r.detail.contains(QStringLiteral("2 diferença(s)")));
    EXPECT_EQ(text("SELECT NRSEQITPROD || '|' || NMCAMPONFE || '|' || VRDECLARADO || '|' || "
                   "VRCALCULADO FROM DIVERGNFE WHERE NRSEQDIVERG = 1"),
              "0002|vProd|69.66|69.65");
    EXPECT_EQ(text("SELECT COALESCE(NRSEQITPROD, '-') || '|' || NMCAMPONFE FROM DIVERGNFE WHERE "
                   "NRSEQDIVERG = 2"),
              "-|ICMSTot/vProd");
}

TEST_P(NfeIntake, HoldsAKeyOnceWhenTakenTwiceOrAtOnce) {
    const fiscal::NfeSpec spec = validNfe(db());
    const QByteArray xml = fiscal::writeNfeXml(spec);
    const QString key = fiscal::accessKeyOf(spec);

    // Two intakes of the same file at the same moment, each on its own connection.
    std::latch start(2);
    Outcome outcomes[2];
    const auto intake = [&](int n) {
        const QString name = QStringLiteral("intake%1").arg(n);
        {
            QSqlDatabase c = db::openConnection(scratch_->url(), name);
            start.arrive_and_wait();
            outcomes[n] = takeIn(c, xml).outcome;
        }
        QSqlDatabase::removeDatabase(name);
    };
    std::thread a(intake, 0), b(intake, 1);
    a.join();
    b.join();
    EXPECT_EQ(std::min(outcomes[0], outcomes[1]), Outcome::Taken);
    EXPECT_EQ(std::max(outcomes[0], outcomes[1]), Outcome::AlreadyHeld);

    const IntakeResult again = takeIn(db(), xml);
    EXPECT_EQ(again.outcome, Outcome::AlreadyHeld);
    EXPECT_EQ(again.key, key);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ITEMNFE WHERE NRACESSONFE = '" + key + "'"), 2);
}

TEST_P(NfeIntake, MarksTheDocumentCancelledWhicheverFileComesFirst) {
    fiscal::NfeSpec first = validNfe(db()), second = validNfe(db());
    second.number = 4322;
    const QDateTime at(QDate(2026, 3, 11), QTime(8, 0));
    const auto cancellation = [&](const fiscal::NfeSpec& s, const QString& author) {
        return fiscal::writeCancellationXml(fiscal::accessKeyOf(s), author, "135260000000077", at);
    };
    const auto manifestation = [&](const fiscal::NfeSpec& s) {
        return text("SELECT IDSTATUSNFE || IDSTATUSMANIF FROM NOTANFE WHERE NRACESSONFE = '" +
                    fiscal::accessKeyOf(s) + "'");
    };

    // The document first, its cancellation after.
    ASSERT_EQ(takeIn(db(), fiscal::writeNfeXml(first)).outcome, Outcome::Taken);
    const IntakeResult c1 = takeIn(db(), cancellation(first, first.issuerCnpj));
    EXPECT_EQ(c1.outcome, Outcome::Taken) << describe(c1).toStdString();
    EXPECT_EQ(manifestation(first), "C3");
    EXPECT_EQ(takeIn(db(), cancellation(first, first.issuerCnpj)).outcome, Outcome::AlreadyHeld);

    // The cancellation first: the document arrives cancelled.
    const IntakeResult c2 = takeIn(db(), cancellation(second, second.issuerCnpj));
    EXPECT_TRUE(c2.detail.contains(QStringLiteral("ainda não recebida")))
        << describe(c2).toStdString();
    ASSERT_EQ(takeIn(db(), fiscal::writeNfeXml(second)).outcome, Outcome::Taken);
    EXPECT_EQ(manifestation(second), "C3");

    // Only the issuer cancels its document.
    fiscal::NfeSpec third = validNfe(db());
    third.number = 4323;
    const IntakeResult c3 = takeIn(db(), cancellation(third, QStringLiteral("11222333000181")));
    EXPECT_EQ(c3.outcome, Outcome::Refused);
    EXPECT_TRUE(c3.detail.contains(QStringLiteral("difere"))) << c3.detail.toStdString();
}

TEST_P(NfeIntake, MatchesTheRecipientByTaxIdAndStateRegistration) {
    exec("UPDATE FILIAL SET CDINSCESTA = 'ISENTO' WHERE CDFILIAL = '0002'");
    fiscal::NfeSpec exempt = validNfe(db(), QStringLiteral("0002"));
    fiscal::NfeSpec noRegistration = validNfe(db());
    noRegistration.number = 5001;
    noRegistration.recipientIe.clear();
    fiscal::NfeSpec exemptToTaxed = validNfe(db());
    exemptToTaxed.number = 5002;
    exemptToTaxed.recipientIe = QStringLiteral("ISENTO");
    // From July 2026 a CNPJ may carry letters; the key carries them too.
    fiscal::NfeSpec lettered = validNfe(db());
    lettered.issuerCnpj = fiscal::completeCnpj(QStringLiteral("12ABC345DE01"));
    lettered.issued = QDateTime(QDate(2026, 8, 3), QTime(10, 0));

    EXPECT_EQ(takeIn(db(), fiscal::writeNfeXml(exempt)).outcome, Outcome::Taken);
    EXPECT_EQ(takeIn(db(), fiscal::writeNfeXml(noRegistration)).outcome, Outcome::Taken);
    EXPECT_EQ(takeIn(db(), fiscal::writeNfeXml(exemptToTaxed)).outcome, Outcome::Refused);
    const IntakeResult r = takeIn(db(), fiscal::writeNfeXml(lettered));
    ASSERT_EQ(r.outcome, Outcome::Taken) << describe(r).toStdString();
    EXPECT_EQ(r.key.mid(6, 14), lettered.issuerCnpj);
    EXPECT_EQ(text("SELECT COALESCE(CDFORNECED, 'none') FROM NOTANFE WHERE NRACESSONFE = '" +
                   r.key + "'"),
              "none")
        << "an issuer not registered as a supplier is kept by its CNPJ alone";
}

TEST_P(NfeIntake, TakesInTheGoodPublicFilesAndRefusesTheBadOnes) {
    // The fixtures' recipients become branches of the seeded company.
    int branch = 900;
    for (const auto& [kind, taxId, registration] :
         {std::tuple{"J", "37148260000119", "803879214167"},
          {"F", "68161525650", "ISENTO"},
          {"J", "95398560000152", "125747467409"},
          {"J", "27373722000148", "260205835115"},
          {"F", "35029428895", "ISENTO"},
          {"J", "10702368000155", "244827055110"},
          {"J", "99999999000191", "ISENTO"},
          {"J", "05069814000112", "1044482232"},
          {"J", "96274637000145", "1560087950"},
          {"J", "00127912000129", "5462681890178"}})
        exec(QStringLiteral("INSERT INTO FILIAL (CDFILIAL, NMFILIAL, CDEMPRESA, CDINSCESTA, "
                            "IDTPIJURFILI, NRINSJURFILI) VALUES ('%1', 'Filial %1', '01', '%2', "
                            "'%3', '%4')")
                 .arg(QStringLiteral("0%1").arg(++branch))
                 .arg(QLatin1String(registration), QLatin1String(kind), QLatin1String(taxId)));

    const struct {
        const char* file;
        int items;
        const char* status; // IDSTATUSNFE, or the reason of the refusal
    } files[] = {
        {"26180875335849000115550010000016871192213331-nfe.xml", 3, "A"},
        {"35180834128745000152550010000474281920007498-nfe.xml", 6, "A"},
        {"35180834128745000152550010000476861118934859-nfe.xml", 41, "A"},
        {"42211275277525000178550030000276771368212013-procNFe.xml", 4, "A"},
        {"mod55-nfe.xml", 5, "A"},
        {"mod55-nfe_5.xml", 1, "A"},
        {"cancelada_55_new.xml", 2, "C"},
        {"mod55-nfe-veiculo.xml", 0, "dígito verificador"},
        // Its key says emission type 2 where ide/tpEmis says 1.
        {"41170706117473000150550010000463202612756525-procNFe.xml", 0, "ide/tpEmis"},
        {"nfe-41-itens-chave-uf-invalida.xml", 0, "UF da chave de acesso não existe: 94"},
        {"nfe_reforma_tributaria.xml", 0, "Emitente 00127786000102 difere"},
    };
    for (const auto& f : files) {
        const IntakeResult r = takeIn(db(), fixture(QString::fromLatin1(f.file)));
        if (f.items == 0) {
            EXPECT_EQ(r.outcome, Outcome::Refused) << f.file;
            EXPECT_TRUE(r.detail.contains(QString::fromUtf8(f.status)))
                << f.file << ": " << r.detail.toStdString();
            continue;
        }
        ASSERT_EQ(r.outcome, Outcome::Taken) << f.file << ": " << describe(r).toStdString();
        EXPECT_EQ(count("SELECT COUNT(*) FROM ITEMNFE WHERE NRACESSONFE = '" + r.key + "'"),
                  f.items)
            << f.file;
        EXPECT_EQ(text("SELECT IDSTATUSNFE FROM NOTANFE WHERE NRACESSONFE = '" + r.key + "'"),
                  QLatin1String(f.status))
            << f.file;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM VENCNFE V JOIN NOTANFE N ON N.NRACESSONFE = "
                    "V.NRACESSONFE WHERE N.CDFILIRECE = '0907'"),
              7)
        << "mod55-nfe.xml has seven instalments";
}

TEST_P(NfeIntake, InboxTakesOnlyFilesTheirWriterClosedAndSortsThem) {
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const auto write = [&dir](const QString& name, const QByteArray& bytes, bool append = false) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(append ? QIODevice::Append : QIODevice::WriteOnly));
        f.write(bytes);
    };
    fiscal::NfeSpec first = validNfe(db()), second = validNfe(db());
    second.number = 4400;
    const QByteArray good = fiscal::writeNfeXml(first), growing = fiscal::writeNfeXml(second);
    write("boa.xml", good);
    write("ruim.xml", good.left(300));
    write(".copiando.xml", good);
    write("baixando.xml.part", good);
    NfeInbox inbox(folder.path(), scratch_->url());

    EXPECT_EQ(inbox.look(db()), 0) << "a file seen once may still be growing";
    write("crescendo.xml", growing.left(500));
    EXPECT_EQ(inbox.look(db()), 2);
    EXPECT_TRUE(dir.exists("lidos/boa.xml"));
    EXPECT_TRUE(dir.exists("recusados/ruim.xml"));
    QFile why(dir.filePath("recusados/ruim.xml.motivo.txt"));
    ASSERT_TRUE(why.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(why.readAll()).contains("XML malformado"));
    EXPECT_TRUE(dir.exists(".copiando.xml") && dir.exists("baixando.xml.part"))
        << "names a writer is still working under are never read";

    // The writer goes on: the file is read only once it stood still between two looks.
    write("crescendo.xml", growing.mid(500), true);
    EXPECT_EQ(inbox.look(db()), 0);
    EXPECT_EQ(inbox.look(db()), 1);
    EXPECT_TRUE(dir.exists("lidos/crescendo.xml"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM NOTANFE"), held_ + 2);

    // The same document again lands in lidos/ under a free name.
    write("boa.xml", good);
    inbox.look(db());
    EXPECT_EQ(inbox.look(db()), 1);
    EXPECT_TRUE(dir.exists("lidos/boa-2.xml"));
}

INSTANTIATE_TEST_SUITE_P(Backends, NfeIntake, ::testing::ValuesIn(db::testing::availableBackends()),
                         [](const auto& info) { return info.param; });

} // namespace
