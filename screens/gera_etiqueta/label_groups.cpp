// Generating and deleting groups of labels, and the labels and printing rows behind them.

#include "contract/labels.h"
#include "messages/catalog.h"
#include "package/module_vars.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "screens/gera_etiqueta/gera_etiqueta.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>

using nfe::data::TClientDataSet;
namespace labels = nfe::contract::labels;

namespace {

// Keeps three datasets in step: cdsInsEtiqueta holds one row per label, cdsEtiqueta shows those
// labels grouped by item, weight, status and order, and cdsRelEtiquetas holds one printing row per
// available label. Grava_HelEtiquetas does all of this bookkeeping: "C" rebuilds groups and
// printing rows from the labels, "I" turns the group just posted into numbered labels, and "E"
// removes the labels of the current group. Generating runs Vd_GeraEtiqueta, posts a group, runs
// "I" and then AtualizaItem. Deleting runs "E" before removing the group. AtualizaItem puts the
// current item and its accumulated weight in Cli_dfe99950, where Vd_GeraEtiqueta reads the total.
QString trimmedText(const TClientDataSet& ds, const char* field) {
    return ds.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}

double number(const TClientDataSet& ds, const char* field) {
    return ds.FieldByName(QString::fromLatin1(field)).AsFloat();
}

void set(TClientDataSet& ds, const char* field, const QVariant& value) {
    ds.FieldByName(QString::fromLatin1(field)).SetValue(value);
}

// A number as typed in a box, pt_BR ("1.234,5"); 0 when empty.
double typedNumber(const QString& text) {
    QString t = text.trimmed();
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t.toDouble();
}

QString quantityText(double value) {
    // Three decimals with pt_BR separators: 1234.5 shows as "1.234,500".
    static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    return brazil.toString(value, 'f', 3);
}

// The progress window while the labels are made, hidden however that ends.
class Progress {
public:
    // btnGeraEtiquetaClick builds this only after the checks, so a refused group never shows the
    // window; the destructor hides it on a normal return and on an exception.
    Progress(QWidget* owner, const QString& text) { host::ActiveShowAvi(owner, 0, text); }
    ~Progress() { host::DeactiveShowAvi(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
};

} // namespace

double TfrmGeraEtiqueta::QtdeAcumulada(const QString& item) const {
    // FieldByName and ValueAt are called through a non-const reference, hence the cast; rows are
    // read by number, from 1 to RecordCount.
    auto& labelsOf = const_cast<TClientDataSet&>(cdsInsEtiqueta);
    const nfe::data::TField& seq = labelsOf.FieldByName(QStringLiteral("NRSEQITPROD"));
    const nfe::data::TField& weight = labelsOf.FieldByName(QStringLiteral("VRPESOETIQ"));
    double sum = 0;
    // Each row is one label, so a group of 4 labels at 2.5 adds 10; available and used labels both
    // count, so used labels keep using up the item's quantity.
    for (int r = 1; r <= labelsOf.RecordCount(); ++r)
        if (labelsOf.ValueAt(r, seq).toString().trimmed() == item)
            sum += labelsOf.ValueAt(r, weight).toDouble();
    return sum;
}

void TfrmGeraEtiqueta::AtualizaItem() {
    // With the item list closed or empty, nothing is enabled and the notice stays hidden.
    const bool any = cdsProdEtiq.Active() && !cdsProdEtiq.IsEmpty();
    // The item's keys are set before the refilter and before QtdeAcumulada, which is given
    // stNrseqitprod.
    Cli_dfe99950::stNrseqitprod = any ? trimmedText(cdsProdEtiq, "NRSEQITPROD") : QString();
    Cli_dfe99950::stProduto = any ? trimmedText(cdsProdEtiq, "CDPRODUTO") : QString();
    cdsEtiqueta.Refilter();
    const double quantity = any ? number(cdsProdEtiq, "QTITEMPROD") : 0;
    Cli_dfe99950::fltTotalAc = QtdeAcumulada(Cli_dfe99950::stNrseqitprod);
    // An item whose labels already weigh more than it (its quantity fell after some were used)
    // takes no more: it shows its own quantity and the notice.
    const bool open =
        any && labels::thousandths(quantity) >= labels::thousandths(Cli_dfe99950::fltTotalAc);
    for (QWidget* w : {static_cast<QWidget*>(edtQtdeEtiqueta), static_cast<QWidget*>(edtPeso),
                       static_cast<QWidget*>(btnGeraEtiqueta)})
        w->setEnabled(open);
    memAviso->setVisible(any && !open);
    // Example: quantity 8 with labels weighing 10 shows "Qtde. Acumulada: 8,000" and the notice;
    // quantity 10 with 6 labelled shows 6,000 and stays open.
    lblQtdeAcumulada->setText(QStringLiteral("Qtde. Acumulada: ") +
                              quantityText(open ? Cli_dfe99950::fltTotalAc : quantity));
    // Deleting needs an open item and at least one group shown for it.
    sbtExcluir->setEnabled(open && !cdsEtiqueta.IsEmpty());
}

void TfrmGeraEtiqueta::Vd_GeraEtiqueta() {
    // A failed check puts focus on the box to correct, then shows the matching message from the
    // screen's msgPadrao catalogue.
    const auto refuse = [this](QLineEdit* box, const char* key) {
        box->setFocus(Qt::OtherFocusReason);
        host::MensErro(
            messages::catalog(QStringLiteral("TfrmGeraEtiqueta"), QStringLiteral("msgPadrao"))
                .Msg(QString::fromLatin1(key)));
    };
    if (edtQtdeEtiqueta->text().trimmed().isEmpty())
        refuse(edtQtdeEtiqueta, "Qtde_dev");
    if (edtPeso->text().trimmed().isEmpty())
        refuse(edtPeso, "Peso_dev");
    const double count = typedNumber(edtQtdeEtiqueta->text());
    const double weight = typedNumber(edtPeso->text());
    // Text that parses to less than one thousandth, such as "0,0004", fails like 0.
    if (labels::thousandths(count) <= 0)
        refuse(edtQtdeEtiqueta, "Qtde_maior");
    if (labels::thousandths(weight) <= 0)
        refuse(edtPeso, "Peso_maior");
    // Compared at the quantity's three decimals, never as raw doubles.
    const qint64 quantity = labels::thousandths(number(cdsProdEtiq, "QTITEMPROD"));
    // A single group may not exceed the item: 4 labels of 2.5 make 10.000, which is refused for a
    // quantity of 9.5.
    if (labels::thousandths(count * weight) > quantity)
        refuse(edtQtdeEtiqueta, "Etiq_Peso_maior");
    // Labels already made are added in: 6 accumulated plus 4 × 1 is 10 and passes for a quantity
    // of 10, while 4 × 1.5 fails.
    if (labels::thousandths(Cli_dfe99950::fltTotalAc + count * weight) > quantity)
        refuse(edtQtdeEtiqueta, "Etiquetas_Lancadas");
}

void TfrmGeraEtiqueta::btnGeraEtiquetaClick() {
    // With no item, there is nothing to generate.
    if (cdsProdEtiq.IsEmpty())
        return;
    Vd_GeraEtiqueta();
    Progress progress(this, msg("GeraEtiqueta"));
    Cli_dfe99950::boGeraEtiq = true;
    // The group is posted before Grava_HelEtiquetas("I"), which reads it from cdsEtiqueta's
    // current record; the count is stored as a whole number, so "3,7" becomes 3.
    cdsEtiqueta.Append();
    set(cdsEtiqueta, "QTETIQPROD", double(int(typedNumber(edtQtdeEtiqueta->text()))));
    set(cdsEtiqueta, "VRPESOETIQ", typedNumber(edtPeso->text()));
    cdsEtiqueta.Post();
    Grava_HelEtiquetas(QStringLiteral("I"));
    edtQtdeEtiqueta->clear();
    edtPeso->clear();
    // Recomputes the accumulated total, so the next group is checked against the labels just
    // added.
    AtualizaItem();
    edtQtdeEtiqueta->setFocus(Qt::OtherFocusReason);
}

void TfrmGeraEtiqueta::sbtExcluirClick() {
    if (cdsEtiqueta.IsEmpty())
        return;
    if (trimmedText(cdsEtiqueta, "IDSTATUSETIQ") != u"A")
        throw host::EAbort(); // used labels stay; nothing to tell
    const QString order = trimmedText(cdsEtiqueta, "NRPEDEXOL");
    // Exist_Pedido is shown with the group's order number.
    if (!order.isEmpty())
        host::MensErro(messages::Format(msg("Exist_Pedido"), {order}));
    // This runs before Delete because "E" takes the item, weight and count from the current group
    // row.
    Grava_HelEtiquetas(QStringLiteral("E"));
    cdsEtiqueta.Delete();
    AtualizaItem();
}

void TfrmGeraEtiqueta::Grava_HelEtiquetas(const QString& modo) {
    // Fills one printing row from cdsProdEtiq's current record and the invoice, so that dataset
    // must be on the label's item; count is the group's label count, not 1.
    const auto printRow = [this](const QString& barCode, double count, double weight) {
        cdsRelEtiquetas.Append();
        for (const char* f : {"NMPRODUTO", "LOTESUBLOTE", "SGUNIDADE", "CDARVPROD"})
            set(cdsRelEtiquetas, f, itemText(f));
        set(cdsRelEtiquetas, "DTVALILOTE",
            cdsProdEtiq.FieldByName(QStringLiteral("DTVALILOTE")).Value());
        set(cdsRelEtiquetas, "NRNOTAFISC", nota_.numero);
        set(cdsRelEtiquetas, "CDSERIEENTR", nota_.serie);
        set(cdsRelEtiquetas, "VRPESOETIQ", weight);
        set(cdsRelEtiquetas, "QTETIQPROD", count);
        set(cdsRelEtiquetas, "CDCODBARRAETIQ", barCode);
        cdsRelEtiquetas.Post();
    };

    if (modo == u"C") {
        // One group per item, weight, status and order; printing rows for available labels.
        cdsEtiqueta.EmptyDataSet();
        cdsRelEtiquetas.EmptyDataSet();
        cdsEtiqueta.SetFiltered(false);
        // The items are walked to fill the printing rows; the screen follows the current item
        // once, at the end, not at every label.
        Cli_dfe99950::boScroll = true;
        // Resets boScroll on every way out of this branch, including an exception.
        struct ScrollBack {
            ~ScrollBack() { Cli_dfe99950::boScroll = false; }
        } scrollBack;
        // Maps a group key to that group's record number in cdsEtiqueta.
        QHash<QString, int> groupRow;
        for (cdsInsEtiqueta.First(); !cdsInsEtiqueta.Eof(); cdsInsEtiqueta.Next()) {
            const QString item = trimmedText(cdsInsEtiqueta, "NRSEQITPROD");
            const double weight = number(cdsInsEtiqueta, "VRPESOETIQ");
            const QString status = trimmedText(cdsInsEtiqueta, "IDSTATUSETIQ");
            const QString order = trimmedText(cdsInsEtiqueta, "NRPEDEXOL");
            const QString barCode = trimmedText(cdsInsEtiqueta, "CDCODBARRAETIQ");
            // Locate also moves cdsProdEtiq to the label's item, which printRow reads.
            if (!cdsProdEtiq.Locate(QStringLiteral("NRSEQITPROD"), item))
                continue; // a label of an item no longer labelled
            if (status == u"A")
                printRow(barCode, number(cdsInsEtiqueta, "QTETIQPROD"), weight);
            // Example: three available labels of item 1 weighing 2.5 with no order share the key
            // "1|2500|A|" and become one group of 3.
            const QString key = item + QLatin1Char('|') +
                                QString::number(labels::thousandths(weight)) + QLatin1Char('|') +
                                status + QLatin1Char('|') + order;
            if (const auto at = groupRow.constFind(key); at != groupRow.constEnd()) {
                cdsEtiqueta.SetRecNo(*at);
                cdsEtiqueta.Edit();
                set(cdsEtiqueta, "QTETIQPROD", number(cdsEtiqueta, "QTETIQPROD") + 1);
                cdsEtiqueta.Post();
                continue;
            }
            // A new group takes its keys from its first label; its NRSEQETIQ is zeros and its bar
            // code keeps the first 18 of 23 characters, which drops the five-digit sequence.
            cdsEtiqueta.Append();
            for (const char* f : {"CDFILIAL", "NRLANCTONF", "NRSEQITPROD", "CDPRODUTO",
                                  "QTTOTALPRODETIQ", "IDSTATUSETIQ", "NRPEDEXOL"})
                set(cdsEtiqueta, f, cdsInsEtiqueta.FieldByName(QString::fromLatin1(f)).Value());
            set(cdsEtiqueta, "NRSEQETIQ", QStringLiteral("00000"));
            set(cdsEtiqueta, "QTETIQPROD", 1.0);
            set(cdsEtiqueta, "VRPESOETIQ", weight);
            set(cdsEtiqueta, "CDCODBARRAETIQ", barCode.left(18));
            cdsEtiqueta.Post();
            groupRow.insert(key, cdsEtiqueta.RecNo());
        }
        // MergeChangeLog makes the rebuilt rows part of the data rather than pending changes.
        cdsEtiqueta.SetFiltered(true);
        cdsEtiqueta.MergeChangeLog();
        return;
    }

    const QString item = trimmedText(cdsEtiqueta, "NRSEQITPROD");
    const double weight = number(cdsEtiqueta, "VRPESOETIQ");
    const int count = int(number(cdsEtiqueta, "QTETIQPROD"));
    if (modo == u"I") {
        // The sequence goes on after the item's highest, whatever became of the ones below it.
        int last = 0;
        const nfe::data::TField& seqItem =
            cdsInsEtiqueta.FieldByName(QStringLiteral("NRSEQITPROD"));
        const nfe::data::TField& seqLabel = cdsInsEtiqueta.FieldByName(QStringLiteral("NRSEQETIQ"));
        // Labels of every status count here: if 00001 to 00005 were made and 00003 was deleted,
        // last is 5 and the group starts at 00006.
        for (int r = 1; r <= cdsInsEtiqueta.RecordCount(); ++r)
            if (cdsInsEtiqueta.ValueAt(r, seqItem).toString().trimmed() == item)
                last = std::max(last, cdsInsEtiqueta.ValueAt(r, seqLabel).toString().toInt());
        for (int n = 0; n < count; ++n) {
            // Each label gets the next number, its own bar code and its own printing row;
            // QTETIQPROD and the printing row both carry the group's count.
            const QString sequence = labels::sequenceText(++last);
            const QString barCode = labels::barCode(nota_.filial, nota_.lancamento, item, sequence);
            printRow(barCode, count, weight);
            cdsInsEtiqueta.Append();
            set(cdsInsEtiqueta, "CDFILIAL", nota_.filial);
            set(cdsInsEtiqueta, "NRLANCTONF", nota_.lancamento);
            set(cdsInsEtiqueta, "NRSEQITPROD", item);
            set(cdsInsEtiqueta, "NRSEQETIQ", sequence);
            set(cdsInsEtiqueta, "CDPRODUTO", trimmedText(cdsEtiqueta, "CDPRODUTO"));
            set(cdsInsEtiqueta, "QTETIQPROD", double(count));
            set(cdsInsEtiqueta, "VRPESOETIQ", weight);
            set(cdsInsEtiqueta, "QTTOTALPRODETIQ", number(cdsEtiqueta, "QTTOTALPRODETIQ"));
            set(cdsInsEtiqueta, "IDSTATUSETIQ", QStringLiteral("A"));
            set(cdsInsEtiqueta, "CDCODBARRAETIQ", barCode);
            cdsInsEtiqueta.Post();
        }
        return;
    }

    if (modo == u"E") {
        // As many available labels of the item and weight as the group counts, highest first.
        const auto field = [this](const char* name) -> const nfe::data::TField& {
            return cdsInsEtiqueta.FieldByName(QString::fromLatin1(name));
        };
        for (int n = 0; n < count; ++n) {
            // The search runs from the last row back, so the most recently added matching labels
            // go first; weights are matched at three decimals.
            int at = cdsInsEtiqueta.RecordCount();
            for (; at >= 1; --at)
                if (cdsInsEtiqueta.ValueAt(at, field("NRSEQITPROD")).toString().trimmed() == item &&
                    cdsInsEtiqueta.ValueAt(at, field("IDSTATUSETIQ")).toString().trimmed() ==
                        u"A" &&
                    labels::thousandths(
                        cdsInsEtiqueta.ValueAt(at, field("VRPESOETIQ")).toDouble()) ==
                        labels::thousandths(weight))
                    break;
            // If there are fewer matching labels than the group counts, the loop stops after the
            // ones it found.
            if (at < 1)
                break;
            cdsInsEtiqueta.SetRecNo(at);
            // The bar code is read before Delete and then used to find and drop the label's
            // printing row.
            const QString barCode = trimmedText(cdsInsEtiqueta, "CDCODBARRAETIQ");
            cdsInsEtiqueta.Delete();
            if (cdsRelEtiquetas.Locate(QStringLiteral("CDCODBARRAETIQ"), barCode))
                cdsRelEtiquetas.Delete();
        }
    }
}
