// What the closing checks again of the values a client sends: a closing built past the screen's
// checks (as an outside client would send it) is refused with a record that names the row at
// fault, and stores nothing; what the screen itself legitimately sends still closes.

#include "tests/support/server/closing_calls.h"

#include <functional>
#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;
using namespace nfe::fixture::closing_calls;

namespace {

// Argument positions (0-based) of the packets the cases change.
enum Packet {
    // Tests that FechaNotaFiscal checks the closing arguments itself rather than relying on the
    // screen. Each test builds the arguments of a valid draft with closingArgs, changes single
    // fields of its packets through setField or setItem, and calls the server directly. A refused
    // closing must leave the invoice, stock movement, title and instalment counts read by stored()
    // unchanged. The screen's own legitimate arguments must still close, with a warning record
    // only where one is expected.
    kHeader = 0,
    kItemDelta = 1,
    kCharges = 3,
    kPayables = 4,
    kItemTaxes = 6,
    kTaxTotals = 7,
    kItems = 9
};

// Sets a field of one row of a packet argument, adding the field when the packet lacks it.
void setField(QList<Arg>& args, int arg, int row, const QString& name, const QVariant& v) {
    // toPacket gives a copy, so the changed packet is written back into the argument at the end.
    data::DataPacket p = args[arg].value.toPacket();
    qsizetype at = -1;
    // The field is looked up by name; if a name appears twice, the last match wins.
    for (qsizetype i = 0; i < p.fields.size(); ++i)
        if (p.fields[i].name == name)
            at = i;
    if (at < 0) {
        p.fields.append(field(name, v));
        // A new column needs a null in every row, and in the row's original values when it keeps
        // them, so every row stays as wide as the field list.
        for (data::PacketRow& r : p.rows) {
            r.values.append(QVariant());
            if (!r.original.isEmpty())
                r.original.append(QVariant());
        }
        at = p.fields.size() - 1;
    }
    p.rows[row].values[at] = v;
    args[arg].value = Value(p);
}

// The items travel twice (the delta and the whole data): both carry the change.
void setItem(QList<Arg>& args, int row, const QString& name, const QVariant& v) {
    setField(args, kItemDelta, row, name, v);
    setField(args, kItems, row, name, v);
}

class ClosingChecks : public ClosingServer {
public:
    // Midnight of fixture::today() moved by the given number of days; day(-30) is thirty days
    // earlier.
    QDateTime day(int fromEntry) const {
        return QDateTime(fixture::today().addDays(fromEntry), QTime(0, 0));
    }
    struct Stored {
        qint64 invoices, movements, titles, instalments;
        bool operator==(const Stored&) const = default;
    };
    // Read before and after a call. Equal counts mean the refused closing left no invoice, stock
    // movement, title or instalment behind.
    Stored stored() {
        return {count("NOTAFISCAL"), count("MOVESTOQUE"), count("TITULOPAGAR"),
                count("CONTAPAGAR")};
    }
};

// Each fault a client may send past the screen is refused with its record naming the row, the
// whole closing is rolled back, and the number it would have taken is given back.
TEST_F(ClosingChecks, HiddenFaultsAreRefusedNamingTheRowAndStoreNothing) {
    struct Case {
        const char* name;
        std::function<void(ClosingChecks&, QList<Arg>&)> fault;
        QString code, text; // the record and the start of its first object
    };
    // value(arg, row, name, v) makes a fault that sets one field of one packet row; item(name, v)
    // sets the field on item row 0 in both item packets.
    const auto value = [](int arg, int row, const char* name, QVariant v) {
        return [=](ClosingChecks&, QList<Arg>& args) { setField(args, arg, row, name, v); };
    };
    const auto item = [](const char* name, QVariant v) {
        return [=](ClosingChecks&, QList<Arg>& args) { setItem(args, 0, name, v); };
    };
    const Case cases[] = {
        {"payable title of -10,00", value(kPayables, 0, "VRORIGPAG", -10.0), "ERROOUTRO",
         "Parcela 01: Valor deve ser maior que zero. (-10,00)"},
        {"payable title of 0,00", value(kPayables, 1, "VRORIGPAG", 0.0), "ERROOUTRO",
         "Parcela 02: Valor deve ser maior que zero. (0,00)"},
        {"instalment due 30 days before the issue",
         [this](ClosingChecks&, QList<Arg>& args) {
             // The days move with the date, so only the due date falling before the issue is at
             // fault, not the days-versus-due-date check.
             setField(args, kPayables, 0, "DTORIGVENPAG", day(-30));
             setField(args, kPayables, 0, "QTDIASVENPAG", -30.0);
         },
         "ERROOUTRO", "Parcela 01: Data de vencimento deve ser maior ou igual à data de emissão."},
        {"type of payable not registered", value(kPayables, 0, "CDTPCTPAGAR", "999999"),
         "ERROOUTRO", "Parcela 01: Tipo de conta a pagar não cadastrado. (999999)"},
        {"days that disagree with the due date", value(kPayables, 1, "QTDIASVENPAG", 45.0),
         "ERROOUTRO", "Parcela 02: Nº de dias (45) não corresponde ao vencimento"},
        {"item of no quantity",
         [](ClosingChecks&, QList<Arg>& args) {
             // The total is zeroed along with the quantity, so the total still equals quantity
             // times price and only the quantity is at fault.
             setItem(args, 0, "QTITEMPROD", 0.0);
             setItem(args, 0, "VRTOTAITEM", 0.0);
         },
         "ERROOUTRO", "Item 0001: Quantidade deve ser maior que zero."},
        {"item of a negative price",
         [](ClosingChecks&, QList<Arg>& args) {
             // The total moves with the price, so the quantity-times-price check still holds and
             // the negative price is the only fault.
             setItem(args, 0, "VRUNITITEM", -5.0);
             setItem(args, 0, "VRTOTAITEM", -50.0);
         },
         "ERROOUTRO", "Item 0001: Valor unitário não pode ser negativo."},
        {"item total that is not quantity times price", item("VRTOTAITEM", 60.0), "ERROOUTRO",
         "Item 0001: Valor total do item deve ser igual à quantidade multiplicada"},
        {"discount above the item's total", item("VRDESCITEM", 60.0), "ERROOUTRO",
         "Item 0001: Desconto do item deve ser menor que o valor total do item."},
        {"CFOP of the wrong shape", item("CDFISOPEITEM", "11A2"), "ERROOUTRO",
         "Item 0001: Código fiscal da operação (CFOP) do item deve ter 4 digitos. (\"11A2\")"},
        {"CST of the wrong shape where the type demands none",
         [](ClosingChecks& t, QList<Arg>& args) {
             // Only type 01 stops requiring CST here; the loop sets the flag back to 'S' on every
             // type before the next case.
             t.server_.exec("UPDATE TIPOOPERAC SET IDOBINFCSTICMENT = 'N' WHERE CDTIPOOPER = '01'");
             setField(args, kItemTaxes, 1, "CDSTRIBIMPOIT", "5");
         },
         "CSTINVALID", "0001"},
        {"negative tax value", value(kItemTaxes, 0, "VRIMPOSIT", -9.0), "ERROOUTRO",
         "Item 0001: o imposto ICMS tem valor, base ou alíquota negativa."},
        {"negative tax total", value(kTaxTotals, 0, "VRIMPOSTOT", -1.0), "ERROOUTRO",
         "O total do imposto ICMS não pode ser negativo."},
        {"negative freight", value(kCharges, 0, "VRITEMENCA", -10.0), "ERROOUTRO",
         "Encargo 01: Valor do item deve ser maior ou igual a zero."},
        {"issued after the entry", value(kHeader, 0, "DTEMISSAO", day(1)), "ERROOUTRO",
         "Data de emissão deve ser menor ou igual a data de entrada."},
        {"supplier not registered", value(kHeader, 0, "CDFORNECED", "X99999"), "ERROOUTRO",
         "Fornecedor X99999 não cadastrado."},
        {"access key with a wrong check digit",
         value(kHeader, 0, "NRACESSONFE", "12345561576807000161550010000699161000436194"),
         "ERROOUTRO", "Chave de acesso NF-e inválida"},
        {"access key with a lower-case letter in its CNPJ",
         value(kHeader, 0, "NRACESSONFE", "35260712abc34501DE35550010000001231123456787"),
         "ERROOUTRO", "Chave de acesso NF-e inválida"},
        {"negative invoice value",
         [](ClosingChecks&, QList<Arg>& args) {
             setField(args, kHeader, 0, "VRNOTAFISC", -115.0);
             // Argument 24 also carries the invoice value and is refused when it differs from the
             // header's, so both are set in order to reach the negative-value check.
             args[24].value = Value(-115.0);
         },
         "ERROOUTRO", "Valor da nota fiscal não pode ser negativo."},
    };
    // Each case starts from fresh arguments of a valid draft, with IDOBINFCSTICMENT 'S' on every
    // operation type.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.exec("UPDATE TIPOOPERAC SET IDOBINFCSTICMENT = 'S'");
        QList<Arg> args = closingArgs(draft());
        c.fault(*this, args);
        const Stored before = stored();
        const Result r = resultOf(desk_->call("FechaNotaFiscal", args));
        EXPECT_TRUE(r.failed()) << r.codes.join(",").toStdString();
        EXPECT_TRUE(r.objectOf(c.code).startsWith(c.text))
            << r.codes.join(",").toStdString() << ": " << r.objectOf(c.code).toStdString();
        EXPECT_TRUE(stored() == before);
    }
    // Nothing refused took a number.
    EXPECT_EQ(desk_->close(draft()).launch, nth(1));
}

// Arguments the screen copies from the header, and the stock date it computes, are refused when
// no screen could have sent them.
TEST_F(ClosingChecks, ArgumentsNoScreenSendsAreRefused) {
    const struct {
        const char* name;
        int arg;
        Value value;
        QString message;
    } cases[] = {
        {"invoice value apart from the header's", 24, Value(999.0),
         "Argumentos do fechamento diferentes do cabeçalho da nota fiscal: 25 (VRNOTAFISC)."},
        {"operation type apart from the header's", 18, Value(QStringLiteral("07")),
         "Argumentos do fechamento diferentes do cabeçalho da nota fiscal: 19 (CDTIPOOPER)."},
        {"stock date after the entry", 13, Value(day(1)), "Data de estoque"},
        {"stock date before the entry and the processing day", 13, Value(day(-10)),
         "Data de estoque"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<Arg> args = closingArgs(draft());
        // Argument positions are 0-based but the message counts from 1: argument 24 is reported as
        // 25 (VRNOTAFISC) and 18 as 19 (CDTIPOOPER). Argument 13 is the stock date.
        args[c.arg].value = c.value;
        const Stored before = stored();
        const Answer a = desk_->call("FechaNotaFiscal", args);
        // These faults come back as a Refused error of the call itself, not as records in a result
        // packet.
        EXPECT_EQ(int(a.error), int(ErrorCode::Refused)) << a.message.toStdString();
        EXPECT_TRUE(a.message.startsWith(c.message)) << a.message.toStdString();
        EXPECT_TRUE(stored() == before);
    }
}

// What the screen sends in its own right closes: a bonus item of no price, an adjustment's values,
// instalments that miss the payable amount (a warning), the amount without a withheld tax, and
// stored instalments the clerk did not touch, whatever days they were stored with.
TEST_F(ClosingChecks, WhatTheScreenSendsStillCloses) {
    struct Case {
        const char* name;
        std::function<QList<Arg>(ClosingChecks&, Draft)> args; // the draft has a number of its own
        QString warning; // the "4" record's amount; empty: no warning
    };
    const Case cases[] = {
        {"bonus item of no price",
         [](ClosingChecks&, Draft d) {
             // T003, quantity 5 at price 0, is added beside the draft's items.
             d.items.append(Item{"T003", 5, 0.0, "040"});
             return closingArgs(d);
         },
         {}},
        {"price adjustment of no quantity",
         [](ClosingChecks&, Draft d) {
             // Type 08 with a single T001 item of no quantity and no price, whose total is then
             // set to 5.
             d.type = "08";
             d.items = {Item{"T001", 0, 0.0, "090"}};
             QList<Arg> args = closingArgs(d);
             setItem(args, 0, "VRTOTAITEM", 5.0);
             return args;
         },
         {}},
        {"access key of an alphanumeric CNPJ",
         [](ClosingChecks&, const Draft& d) {
             QList<Arg> args = closingArgs(d);
             // This key differs from the refused key of the first test only in letter case.
             setField(args, kHeader, 0, "NRACESSONFE",
                      QStringLiteral("35260712ABC34501DE35550010000001231123456787"));
             return args;
         },
         {}},
        {"instalments off the payable amount",
         [](ClosingChecks&, const Draft& d) {
             QList<Arg> args = closingArgs(d);
             // Only the second instalment changes, to 58.5, so the instalments miss the payable
             // amount; the warning's fourth value must read 115.00.
             setField(args, kPayables, 1, "VRORIGPAG", 58.5);
             return args;
         },
         "115.00"},
        {"withheld tax left out of the payable amount",
         [](ClosingChecks& t, const Draft& d) {
             // Makes tax 06 withheld. A copied tax-total row becomes tax 06 of 15, and the first
             // instalment drops by 15 to 42.5; this must close without a warning.
             t.server_.exec("UPDATE IMPOSTO SET IDTRATIMPO = 'R', IDDESCRFONTE = 'R' WHERE "
                            "CDIMPOSTO = '06'");
             QList<Arg> args = closingArgs(d);
             data::DataPacket totals = args[kTaxTotals].value.toPacket();
             totals.rows.append(totals.rows.first());
             totals.rows.last().values[2] = QStringLiteral("06");
             totals.rows.last().values[3] = 15.0;
             totals.rows.last().values[4] = QStringLiteral("C");
             args[kTaxTotals].value = Value(totals);
             setField(args, kPayables, 0, "VRORIGPAG", 57.5 - 15.0);
             return args;
         },
         {}},
        {"stored instalments the clerk did not touch",
         [](ClosingChecks& t, const Draft& d) {
             // Closes first, then shifts the stored days of the invoice's instalments by 3 so they
             // disagree with the due dates. The invoice is then re-closed with a null payables
             // argument.
             const QString launch = t.desk_->close(d).launch;
             t.server_.exec("UPDATE CONTAPAGAR SET QTDIASVENPAG = QTDIASVENPAG + 3 WHERE "
                            "NRLANCTONF = '" +
                            launch + "'");
             QList<Arg> args = closingArgs(t.altered(d, d, launch));
             args[kPayables].value = Value();
             return args;
         },
         {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draft d = draft();
        // Numbers run 778001, 778002 and so on in case order, so each case closes an invoice of
        // its own.
        d.number = QString::number(778000 + ++n);
        const Result r = resultOf(desk_->call("FechaNotaFiscal", c.args(*this, d)));
        EXPECT_FALSE(r.failed()) << r.codes.join(",").toStdString() << " "
                                 << r.objectOf("ERROOUTRO").toStdString();
        // A "4" record must appear exactly when the case expects a warning, and its fourth value
        // then holds the expected amount.
        EXPECT_EQ(r.codes.contains("4"), !c.warning.isEmpty()) << r.codes.join(",").toStdString();
        if (!c.warning.isEmpty()) {
            for (const data::PacketRow& row : r.answer.result.toPacket().rows)
                if (row.values[0].toString() == "4")
                    EXPECT_EQ(row.values[3].toString(), c.warning);
        }
    }
}

} // namespace
