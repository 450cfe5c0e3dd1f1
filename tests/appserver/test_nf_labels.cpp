// The labels of weighed goods on the server: what GetEtiqueta answers for an invoice of the
// labelling branch, and what setEtiquetaProdOl stores, keeps and refuses.

#include "contract/labels.h"
#include "contract/layouts.h"
#include "tests/support/server/closing_calls.h"
#include "tests/support/server/nf_calls.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;
using namespace nfe::fixture::closing_calls;

namespace {

struct Label {
    QString item, sequence;
    double count, weight;
    QString status = QStringLiteral("A");
    QString barCode = {}; // empty: the right one
    QString product = {}; // empty: the item's
    QString launch = {};  // empty: the invoice's
};

class Labels : public ClosingServer {
public:
    void SetUp() override {
        ClosingServer::SetUp();
        // The Curitiba branch's first labelled invoice (every label available) and its second
        // (its item 0001 has a used label).
        fresh_ = text("SELECT MIN(NRLANCTONF) FROM ETIQUETA WHERE CDFILIAL = '0002'");
        withUsed_ = text("SELECT NRLANCTONF FROM ETIQUETA WHERE IDSTATUSETIQ = 'U'");
        ASSERT_FALSE(fresh_.isEmpty());
        ASSERT_NE(fresh_, withUsed_);
    }
    Answer ask(const QString& method, const QList<Value>& values) {
        return desk_->call(method, fixture::nfArgs(method, values));
    }
    QString itemProduct(const QString& launch, const QString& item) {
        return text("SELECT CDPRODUTO FROM ITEMPRODUTO WHERE CDFILIAL = '0002' AND NRLANCTONF = '" +
                    launch + "' AND NRSEQITPROD = '" + item + "'");
    }
    double itemQuantity(const QString& launch, const QString& item) {
        return number("SELECT QTITEMPROD FROM ITEMPRODUTO WHERE CDFILIAL = '0002' AND "
                      "NRLANCTONF = '" +
                      launch + "' AND NRSEQITPROD = '" + item + "'");
    }
    data::DataPacket packetOf(const QString& launch, const QList<Label>& labels) {
        data::DataPacket p;
        p.fields = contract::layouts::insEtiqueta();
        for (const Label& l : labels) {
            const QString at = l.launch.isEmpty() ? launch : l.launch;
            p.rows.append(
                {data::RowState::Inserted,
                 {"0002", at, l.item, l.sequence,
                  l.product.isEmpty() ? itemProduct(launch, l.item) : l.product, l.count, l.weight,
                  itemQuantity(launch, l.item), l.status,
                  l.barCode.isEmpty() ? contract::labels::barCode("0002", at, l.item, l.sequence)
                                      : l.barCode,
                  QVariant()},
                 {}});
        }
        return p;
    }
    Answer store(const QString& launch, const QList<Label>& labels) {
        return ask("setEtiquetaProdOl", {Value(packetOf(launch, labels))});
    }
    // The invoice's labels as "item/sequence/status/weight", in key order.
    QStringList stored(const QString& launch) {
        QStringList out;
        QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), "labels");
        {
            QSqlQuery q(db);
            q.exec("SELECT NRSEQITPROD, NRSEQETIQ, IDSTATUSETIQ, VRPESOETIQ, CDCODBARRAETIQ FROM "
                   "ETIQUETA WHERE CDFILIAL = '0002' AND NRLANCTONF = '" +
                   launch + "' ORDER BY NRSEQITPROD, NRSEQETIQ");
            while (q.next()) {
                out << QStringList{q.value(0).toString(), q.value(1).toString(),
                                   q.value(2).toString(), QString::number(q.value(3).toDouble())}
                           .join('/');
                EXPECT_EQ(q.value(4).toString().size(), contract::labels::kBarCodeLength);
            }
        }
        db = {};
        QSqlDatabase::removeDatabase("labels");
        return out;
    }
    QString fresh_, withUsed_;
};

TEST_F(Labels, GetEtiquetaAnswersTheLabelledItemsAndTheirLabelsOfTheLabellingBranchOnly) {
    const Answer a = ask("GetEtiqueta", {"0002", withUsed_});
    ASSERT_FALSE(a.failed()) << a.message.toStdString();
    ASSERT_EQ(a.result.toArray().size(), 2);
    const data::DataPacket items = a.result.toArray()[0].toPacket();
    const data::DataPacket labels = a.result.toArray()[1].toPacket();
    EXPECT_EQ(items.fields, contract::layouts::prodEtiq());
    EXPECT_EQ(labels.fields, contract::layouts::insEtiqueta());
    EXPECT_EQ(items.rows.size(),
              count("ITEMPRODUTO", "CDFILIAL = '0002' AND NRLANCTONF = '" + withUsed_ + "'"));
    EXPECT_EQ(labels.rows.size(),
              count("ETIQUETA", "CDFILIAL = '0002' AND NRLANCTONF = '" + withUsed_ + "'"));
    // The demo's labels follow the bar-code rule: branch, launch, item and five-digit sequence.
    for (const data::PacketRow& r : labels.rows)
        EXPECT_EQ(r.values[9].toString(),
                  contract::labels::barCode("0002", withUsed_, r.values[2].toString(),
                                            r.values[3].toString()));

    // An item in a batch shows it, with the validity the branch keeps for it.
    const QString where = "CDFILIAL = '0002' AND NRLANCTONF = '" + fresh_ + "'";
    server_.exec("UPDATE ITEMPRODUTO SET NRLOTEESTQ = 'L1', NRSUBLOTE = '01' WHERE " + where +
                 " AND NRSEQITPROD = '0001'");
    bound("INSERT INTO SALDOESTOQUE (CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, "
          "NRLOTEESTQ, NRSUBLOTE, QTSALDO, DTVALILOTE) VALUES ('0002', ?, '000001', '000001', "
          "'L1', '01', 1, ?)",
          {itemProduct(fresh_, "0001"), QDateTime(QDate(2024, 9, 30), QTime(0, 0))});
    const data::DataPacket batch =
        ask("GetEtiqueta", {"0002", fresh_}).result.toArray()[0].toPacket();
    ASSERT_FALSE(batch.rows.isEmpty());
    EXPECT_EQ(batch.rows[0].values[7].toString(), "L1/01");
    EXPECT_EQ(batch.rows[0].values[9].toDateTime().date(), QDate(2024, 9, 30));

    // The head office does not label what it receives: its invoices have nothing to label.
    const QString headOffice =
        text("SELECT MIN(NRLANCTONF) FROM NOTAFISCAL WHERE CDFILIAL = '0001'");
    EXPECT_EQ(ask("GetEtiqueta", {"0001", headOffice}).result.toArray()[0].toPacket().rows.size(),
              0);
    // Nor is anything answered of a branch the operator does not work at.
    server_.exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0002'");
    EXPECT_EQ(ask("GetEtiqueta", {"0002", withUsed_}).error, ErrorCode::Refused);
}

TEST_F(Labels, StoringReplacesTheAvailableLabelsAndNeverTouchesUsedOnes) {
    const double q = itemQuantity(withUsed_, "0001");
    // An order took item 0002's second label: it stays as stored, available or not.
    server_.exec("UPDATE ETIQUETA SET NRPEDEXOL = '0000000077' WHERE NRLANCTONF = '" + withUsed_ +
                 "' AND NRSEQITPROD = '0002' AND NRSEQETIQ = '00002'");
    const QStringList before = stored(withUsed_);
    const QString used = before.filter("/U/").value(0);
    const QString ordered = before.filter("0002/00002/").value(0);
    ASSERT_FALSE(used.isEmpty());
    ASSERT_FALSE(ordered.isEmpty());
    // The clerk regenerated item 0001's available half as two labels of a quarter; the used
    // label travels back as the screen shows it.
    const Answer a = store(withUsed_, {{"0001", "00001", 2, q / 2, "U"},
                                       {"0001", "00003", 2, q / 4},
                                       {"0001", "00004", 2, q / 4}});
    ASSERT_FALSE(a.failed()) << a.message.toStdString();
    EXPECT_EQ(a.result.toString(), "2");
    const QStringList after = stored(withUsed_);
    EXPECT_EQ(after.filter("/U/"), QStringList{used});
    EXPECT_EQ(after.filter("0001/").filter("/A/").size(), 2);
    EXPECT_EQ(after.filter("0001/0000").size(), 3);
    EXPECT_EQ(after.filter(QRegularExpression("^0002/")), QStringList{ordered})
        << "the other items' free labels went, the ordered one stayed";
    EXPECT_EQ(text("SELECT NRPEDEXOL FROM ETIQUETA WHERE NRLANCTONF = '" + withUsed_ +
                   "' AND NRSEQITPROD = '0002'"),
              "0000000077");
    // The item's quantity and product are the stored ones, whatever was sent.
    EXPECT_EQ(number("SELECT MIN(QTTOTALPRODETIQ) FROM ETIQUETA WHERE NRLANCTONF = '" + withUsed_ +
                     "' AND NRSEQITPROD = '0001' AND IDSTATUSETIQ = 'A'"),
              q);
}

// Quantities are compared at the three decimals they are kept with: 3 labels of 3,3333 cover an
// item of 10 (the raw sum 9,9999 would leave 0,0001 no label can fill); a thousandth more is over.
TEST_F(Labels, WeightsAreComparedWithTheQuantityAtThreeDecimals) {
    server_.exec("UPDATE ITEMPRODUTO SET QTITEMPROD = 10 WHERE CDFILIAL = '0002' AND NRLANCTONF "
                 "= '" +
                 fresh_ + "' AND NRSEQITPROD = '0001'");
    const struct {
        double weight;
        int labels;
        bool fits;
    } cases[] = {{3.3333, 3, true},  {3.3334, 3, true},  {2.5, 4, true},
                 {10.001, 1, false}, {3.3337, 3, false}, {2.5, 5, false}};
    for (const auto& c : cases) {
        QList<Label> labels;
        for (int n = 1; n <= c.labels; ++n)
            labels.append({"0001", contract::labels::sequenceText(n), double(c.labels), c.weight});
        const Answer a = store(fresh_, labels);
        EXPECT_EQ(!a.failed(), c.fits)
            << c.labels << " x " << c.weight << ": " << a.message.toStdString();
    }
}

TEST_F(Labels, ABrokenOrHostileSetIsRefusedWholeAndNothingChanges) {
    const double q = itemQuantity(withUsed_, "0001");
    const QString other = text("SELECT MAX(NRLANCTONF) FROM ITEMPRODUTO WHERE CDFILIAL = '0002'");
    const struct {
        const char* why;
        QList<Label> labels;
        const char* says;
    } cases[] = {
        {"weights over the item's quantity", {{"0001", "00003", 1, q / 2 + 0.001}}, "somam"},
        {"an item the invoice does not have", {{"0099", "00001", 1, 1}}, "não existe"},
        {"another product", {{"0001", "00003", 1, 1, "A", {}, "T001"}}, "produto T001"},
        {"a bar code not of its keys",
         {{"0001", "00003", 1, 1, "A", "0002000000000100100003"}},
         "Código de barras"},
        {"a short sequence", {{"0001", "003", 1, 1}}, "Sequência"},
        {"a zero weight", {{"0001", "00003", 1, 0}}, "maiores que zero"},
        {"a used label sent as available", {{"0001", "00001", 1, 1}}, "já foi utilizada"},
        {"a label sent as used that is not", {{"0001", "00002", 1, 1, "U"}}, "como utilizada"},
        {"a label sent twice", {{"0001", "00003", 1, 1}, {"0001", "00003", 1, 1}}, "duas vezes"},
        {"labels of two invoices",
         {{"0001", "00003", 1, 1}, {"0001", "00004", 1, 1, "A", {}, {}, other}},
         "mais de uma"},
    };
    const QStringList before = stored(withUsed_);
    for (const auto& c : cases) {
        const Answer a = store(withUsed_, c.labels);
        EXPECT_EQ(a.error, ErrorCode::Refused) << c.why;
        EXPECT_TRUE(a.message.contains(QString::fromUtf8(c.says))) << a.message.toStdString();
    }
    EXPECT_EQ(ask("setEtiquetaProdOl", {Value("0002")}).error, ErrorCode::Refused);
    EXPECT_EQ(store(withUsed_, {}).error, ErrorCode::Refused) << "no invoice named";
    EXPECT_EQ(stored(withUsed_), before);

    // Nor may an operator store labels at a branch where they do not work.
    server_.exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0002'");
    EXPECT_EQ(store(withUsed_, {{"0001", "00003", 1, 1}}).error, ErrorCode::Refused);
}

} // namespace
