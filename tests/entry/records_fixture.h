#pragma once

// The entry screen's records over a scripted screen: the test says which control has the focus,
// which tab is open and what the operation-type query finds, and reads what the records asked.

#include "entry/records/lanc_nf_records.h"
#include "package/module_vars.h"
#include "platform/data/dataset.h"
#include "platform/host/context.h"
#include "tests/platform/data/dataset_fixture.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace records::test {

struct ScriptedScreen : TRecordsHost {
    QString focus, page, branchBox = QStringLiteral("0002");
    QHash<int, QString> tipoOper;
    QHash<QString, QString> operTypes{{QStringLiteral("01"), QStringLiteral("F")}};
    bool nfeKey = false;
    QStringList calls;

    QString ActiveControlName() const override { return focus; }
    QString ActivePageName() const override { return page; }
    QString BranchBoxText() const override { return branchBox; }
    QString TipoOper(int index) const override { return tipoOper.value(index); }
    bool NFeKeyFlag() const override { return nfeKey; }
    std::optional<QString> OpenTipoOperac(const QString& code) override {
        calls << "OpenTipoOperac " + code;
        if (!operTypes.contains(code))
            return std::nullopt;
        return operTypes.value(code);
    }
    void FocusControl(const QString& name) override { calls << "focus " + name; }
    void FocusGridColumn(const QString& grid, const QString& field) override {
        calls << "focus " + grid + "." + field;
    }
    void NewHeaderStarted() override { calls << "NewHeaderStarted"; }
    void OpenInscrEstad(const QString& company, const QString& registration) override {
        calls << "OpenInscrEstad " + company + " " + registration;
    }
    void ShowDiscountColumn(const QString& field) override { calls << "discount " + field; }
    void GravaVencimento() override { calls << "GravaVencimento"; }
};

// A packet holding every data field dataSet declares, one row from `values` (others null).
inline nfe::data::DataPacket packetFor(const nfe::data::TClientDataSet& dataSet,
                                       const QVariantHash& values = {}) {
    nfe::data::DataPacket p;
    nfe::data::PacketRow row;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const nfe::data::TField& f = dataSet.Fields(i);
        if (f.Calculated())
            continue;
        p.fields.append({f.FieldName(), f.DataType(), f.Size()});
        row.values.append(values.value(f.FieldName()));
    }
    p.rows.append(row);
    return p;
}

class RecordsTest : public ::testing::Test {
protected:
    // The package's units initialise once per load, so the variables these tests change are put
    // back to their values at load here.
    void SetUp() override {
        using namespace Cli_dfe99000;
        boAlteraNF = true;
        boImportaAF = boNFImpNFe = false;
        inCodigo = inCodiItem = inCodiItemNF = inContSequencial = 0;
        stContaPagar.clear();
        stColunaDesc.clear();
        context.filiProc = QStringLiteral("0001");
        host::setContext(&context);
        Cli_dfe99000::dtDataProc = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
    }
    void TearDown() override { host::setContext(nullptr); }
    // Loads one row into dataSet as the server would send it.
    void load(nfe::data::TClientDataSet& dataSet, const QVariantHash& values) {
        dataSet.SetData(packetFor(dataSet, values));
    }

    host::HostContext context;
    ScriptedScreen screen;
    TLancNFEntradaRecords rec{&screen};
};

} // namespace records::test
