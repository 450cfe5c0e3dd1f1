/*
 * RPC handlers answer from the NOTANFE tables that the intake fills, and nfeImportHandlers
 * registers them by method name. Lookups by key or by number end in answerFor. It checks the
 * branch and whether the NF-e was cancelled, then builds five packets from fixed queries on the
 * key and adds the manifestation digit. Text arguments are trimmed and bounded by boundedArg.
 * Queries limited to the operator's branches append kOperatorBranches right after a column and
 * bind the session's operator code last. Tax ids, numbers and series are normalized before they
 * are compared with what is stored.
 */
#include "appserver/nf_complemento/nfe_import/nfe_methods.h"

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"

namespace nfe::appserver::nf {

namespace {

// The operator's branches, for a filter on the branch an NF-e is addressed to.
const QString kOperatorBranches =
    QStringLiteral(" IN (SELECT CDFILIAL FROM OPERFILIAL WHERE CDOPERADOR = ?)");

// Without a session an empty operator code is bound in the branch subquery.
QString operatorOf(const CallContext& c) {
    return c.session ? c.session->operatorCode : QString();
}

// Trims before measuring, so blanks around the value don't count: with width 2, " 12 " passes as
// "12" and "123" is refused.
QString boundedArg(const CallContext& c, int i, int width, const QString& what) {
    const QString text = c.text(i).trimmed();
    if (text.size() > width)
        refuse(QStringLiteral("%1 com mais de %2 caracteres.").arg(what).arg(width));
    return text;
}

// NULL NRLANCTONF and the constant 'F' fill answer columns that NOTANFE doesn't hold; CDFILIRECE
// is returned twice, once under the name CDFILIAL.
const QString kHeader = QStringLiteral(
    "SELECT N.CDFILIRECE AS CDFILIAL, NULL AS NRLANCTONF, N.CDEMPRESA, N.IDTPIJURNF, N.NRINSJURNF, "
    "N.CDFORNECED, N.CDSERIEENTR, N.NRNOTAFISC, N.DTENTRSAID, N.CDINSCESTA, N.DTEMISSAO, "
    "N.VRPRODUTOS, N.VRNOTAFISC, N.CDFILIRECE, N.CDMODDOCFISC, 'F' AS IDORIGDESTNF, "
    "M.DSMODDOCFISC, N.NRACESSONFE, N.IDSTATUSNFE, N.DSOBSSTATUSNFE, N.NRPROTOCOLONFE, "
    "N.IDTIPOEMISNFE, N.IDTPAMBNFE, N.DTHRPROTOCOLNFE FROM NOTANFE N LEFT JOIN MODDOCFISC M ON "
    "M.CDMODDOCFISC = N.CDMODDOCFISC WHERE N.NRACESSONFE = ?");

// The supplier's product codes become the system's through PRODFORNE, as registered.
const QString kItems = QStringLiteral(
    "SELECT N.CDFILIRECE AS CDFILIAL, NULL AS NRLANCTONF, I.NRSEQITPROD, I.CDPRODUTO, "
    "COALESCE(P.NMPRODUTO, I.NMPRODIMP) AS NMPRODUTO, I.SGUNIDADE, I.QTITEMPROD, I.VRUNITITEM, "
    "I.VRTOTAITEM, I.VRDESCITEM, P.CDARVPROD, NULL AS CDFILIMOVI, NULL AS CDALMOXARIFE, "
    "NULL AS CDLOCALESTOQ, R.CDPRODUTO AS CDINFADPROD, NULL AS CDMARCA, N.CDFORNECED, "
    "NULL AS NRAUTOFORN, I.CDFISOPEITEM, I.CDSITUTRIBPR, I.NMPRODIMP, NULL AS DTPROGENTAF, "
    "'N' AS IDNOTALTERA, I.IDORIGEMPROD, I.NRACESSONFE FROM ITEMNFE I JOIN NOTANFE N ON "
    "N.NRACESSONFE = "
    "I.NRACESSONFE LEFT JOIN PRODFORNE R ON R.CDFORNECED = N.CDFORNECED AND R.CDPRODFORN = "
    "I.CDPRODUTO LEFT JOIN PRODUTO P ON P.CDPRODUTO = R.CDPRODUTO WHERE I.NRACESSONFE = ? "
    "ORDER BY I.NRSEQITPROD");

// CDFISCALIT is '1' when the line's tax value is positive, else '2'; the inner join with IMPOSTO
// leaves out lines whose tax code is not registered there.
const QString kTaxes = QStringLiteral(
    "SELECT N.CDFILIRECE AS CDFILIAL, NULL AS NRLANCTONF, T.NRSEQIMPOIT, T.CDIMPOSTO AS "
    "CDIMPOSTOIT, X.SGIMPOSTO, X.IDTRATIMPO, NULL AS IDPREIMPENTR, NULL AS IDCONSISTENT, "
    "T.VRCONTITIMP, T.VRPERREDBCIT, T.VRBASECALCIT, T.VRALIQITEM, T.VRIMPOSTOIT, CASE WHEN "
    "T.VRIMPOSTOIT > 0 THEN '1' ELSE '2' END AS CDFISCALIT, T.CDSITUTRIBIT, T.CDFISCOPERIT, "
    "NULL AS NRITPROIMPOS, T.IDMODBCITNFE, T.IDMODBCSTITNFE FROM IMPOSNFE T JOIN NOTANFE N ON "
    "N.NRACESSONFE = T.NRACESSONFE JOIN IMPOSTO X ON X.CDIMPOSTO = T.CDIMPOSTO WHERE "
    "T.NRACESSONFE = ? ORDER BY T.NRSEQIMPOIT, T.CDIMPOSTO");

// The inner join with ENCARGO leaves out charges whose code is not registered.
const QString kCharges = QStringLiteral(
    "SELECT N.CDFILIRECE AS CDFILIAL, NULL AS NRLANCTONF, C.CDENCARGO, C.VRITEMENCA, E.NMENCARGO, "
    "E.IDENCARGO FROM ENCARGONFE C JOIN NOTANFE N ON N.NRACESSONFE = C.NRACESSONFE JOIN ENCARGO "
    "E ON E.CDENCARGO = C.CDENCARGO WHERE C.NRACESSONFE = ? ORDER BY C.CDENCARGO");

// Instalments come in sequence order, with the receiving branch repeated on each row.
const QString kInstalments = QStringLiteral(
    "SELECT N.CDFILIRECE AS CDFILIAL, NULL AS NRLANCTONF, V.NRSEQVENPAG, V.NRPARCELAPAG, "
    "V.CDTPCTPAGAR, V.QTDIASVENPAG, V.DTORIGVENPAG, V.VRORIGPAG FROM VENCNFE V JOIN NOTANFE N ON "
    "N.NRACESSONFE = V.NRACESSONFE WHERE V.NRACESSONFE = ? ORDER BY V.NRSEQVENPAG");

// The import's answer for a key; an empty key answers empty packets.
rpc::Value answerFor(CallContext& c, const QString& key) {
    // "0" stands when the key is empty, is not held, or the stored IDSTATUSMANIF doesn't start
    // with a digit.
    QString manifestation = QStringLiteral("0");
    if (!key.isEmpty()) {
        QSqlQuery q = runQuery(c.db,
                               QStringLiteral("SELECT CDFILIRECE, IDSTATUSNFE, IDSTATUSMANIF FROM "
                                              "NOTANFE WHERE NRACESSONFE = ?"),
                               {key});
        if (q.next()) {
            // The branch check runs before the cancellation check and before any packet is built.
            requireBranch(c, q.value(0).toString());
            if (q.value(1).toString() == u"C")
                refuse(QStringLiteral("NF-e %1 cancelada pelo emitente (cancelamento registrado "
                                      "pela SEFAZ): não pode ser lançada.")
                           .arg(key));
            // Blanks are trimmed and only the first character is kept: " 2x" gives "2", and a NULL
            // or blank status keeps "0".
            const QString digit = q.value(2).toString().trimmed().left(1);
            if (!digit.isEmpty() && digit[0].isDigit())
                manifestation = digit;
        }
    }
    // All five queries take the same single bind, in the order header, items, taxes, charges,
    // instalments, with the manifestation digit last.
    const QVariantList binds{key};
    return rpc::Value(QList<rpc::Value>{queryPacket(c.db, kHeader, binds, layouts::notaNFe()),
                                        queryPacket(c.db, kItems, binds, layouts::itemNFe()),
                                        queryPacket(c.db, kTaxes, binds, layouts::imposNFe()),
                                        queryPacket(c.db, kCharges, binds, layouts::encargoNFe()),
                                        queryPacket(c.db, kInstalments, binds, layouts::vencNFe()),
                                        rpc::Value(manifestation)});
}

// Letters are kept too, upper-cased: "12.345/ab-9" becomes "12345AB9"; punctuation and blanks are
// dropped.
QString digitsOnly(const QString& text) {
    QString out;
    for (QChar ch : text)
        if (ch.isLetterOrNumber())
            out += ch.toUpper();
    return out;
}

// Only ASCII digits count, and an empty text is not all digits.
bool allDigits(const QString& text) {
    for (QChar ch : text)
        if (ch < u'0' || ch > u'9')
            return false;
    return !text.isEmpty();
}

} // namespace

// The key is bound twice, once for the subquery. F keeps the lowest branch among NOTAFISCAL rows
// with the key that are not cancelled ('C'), so IDIMPORTADA is 'S' when any such invoice exists.
// NOTANFE drives the join, so an unknown key gives no row.
rpc::Value heldAccessKey(CallContext& c) {
    const QString key = accessKeyArgument(c, 0);
    return rpc::Value(queryPacket(
        c.db,
        QStringLiteral("SELECT CASE WHEN F.CDFILIAL IS NULL THEN 'N' ELSE 'S' END AS IDIMPORTADA, "
                       "COALESCE(F.CDFILIAL, N.CDFILIRECE) AS CDFILIRECE FROM NOTANFE N LEFT JOIN "
                       "(SELECT NRACESSONFE, MIN(CDFILIAL) AS CDFILIAL FROM NOTAFISCAL WHERE "
                       "NRACESSONFE = ? AND IDSTATUS <> 'C' GROUP BY NRACESSONFE) F ON "
                       "F.NRACESSONFE = N.NRACESSONFE WHERE N.NRACESSONFE = ?"),
        {key, key}, layouts::chAcesso()));
}

rpc::Value nfeByKey(CallContext& c) {
    const QString key = accessKeyArgument(c, 0);
    // Existence is tested first, so an unknown key reaches answerFor as an empty key.
    const bool held =
        runQuery(c.db, QStringLiteral("SELECT 1 FROM NOTANFE WHERE NRACESSONFE = ?"), {key}).next();
    return answerFor(c, held ? key : QString());
}

rpc::Value nfeByNumber(CallContext& c) {
    const QString company = boundedArg(c, 0, 2, QStringLiteral("Empresa"));
    // Only the date part is used; the query window runs from midnight of that day up to, but not
    // including, midnight of the next.
    if (c.arg(1).type() != rpc::ValueType::DateTime)
        refuse(QStringLiteral("Data de emissão da nota fiscal não informada."));
    const QDate issued = c.arg(1).toDateTime().date();
    const QString taxId = digitsOnly(c.text(2));
    // The normalized tax id is written back into argument 2, so the caller gets back the form that
    // was matched.
    c.setRef(2, rpc::Value(taxId));
    const QString series = boundedArg(c, 3, 5, QStringLiteral("Série"));
    QString number = boundedArg(c, 4, 20, QStringLiteral("Número"));
    if (!allDigits(number))
        refuse(QStringLiteral("Número da nota fiscal inválido: %1.").arg(number));
    // Numbers and series are compared without their leading zeros, as the document writes them.
    while (number.size() > 1 && number.startsWith(QLatin1Char('0')))
        number.remove(0, 1);
    QSqlQuery q = runQuery(
        c.db,
        QStringLiteral("SELECT NRACESSONFE, CDSERIEENTR FROM NOTANFE WHERE NRINSJURNF = ? AND "
                       "NRNOTAFISC = ? AND CDEMPRESA = ? AND DTEMISSAO >= ? AND DTEMISSAO < ? AND "
                       "CDFILIRECE") +
            kOperatorBranches + QStringLiteral(" ORDER BY NRACESSONFE"),
        {taxId, number.rightJustified(9, QLatin1Char('0')), company, QDateTime(issued, QTime(0, 0)),
         QDateTime(issued.addDays(1), QTime(0, 0)), operatorOf(c)});
    // Series is not in the SQL, so rows are filtered here. When both are all digits they compare
    // as numbers ("001" equals "1"); otherwise the trimmed texts must match exactly. The first
    // match in key order answers.
    const auto sameSeries = [&series](const QString& stored) {
        const QString held = stored.trimmed();
        return allDigits(held) && allDigits(series) ? held.toInt() == series.toInt()
                                                    : held == series;
    };
    while (q.next())
        if (sameSeries(q.value(1).toString()))
            return answerFor(c, q.value(0).toString());
    return answerFor(c, QString());
}

rpc::Value batchDefaults(CallContext& c) {
    return rpc::Value(queryPacket(
        c.db,
        QStringLiteral("SELECT IDUTILLOTE, CDALMOXARIFE, IDUTILALMOX, IDUTILLCESTQ, CDLOCALESTOQ "
                       "FROM PARAMDFE WHERE CDFILIAL = ?"),
        {c.text(0).trimmed()}, layouts::vdLote()));
}

rpc::Value registrationTaxGroups(CallContext& c) {
    const QString company = boundedArg(c, 1, 2, QStringLiteral("Empresa"));
    const QString registration = boundedArg(c, 2, 16, QStringLiteral("Inscrição estadual"));
    // MIN picks one fiscal group per tax when the operator's branches with that registration hold
    // different groups.
    return rpc::Value(queryPacket(
        c.db,
        QStringLiteral("SELECT G.CDIMPOSTO, MIN(G.CDGRUPOFISC) AS CDGRUPOFISC FROM GRUPOIMPFILI G "
                       "JOIN FILIAL F ON F.CDFILIAL = G.CDFILIAL WHERE F.CDEMPRESA = ? AND "
                       "F.CDINSCESTA = ? AND F.CDFILIAL") +
            kOperatorBranches + QStringLiteral(" GROUP BY G.CDIMPOSTO ORDER BY G.CDIMPOSTO"),
        {company, registration, operatorOf(c)}, layouts::grupoImpInscEsta()));
}

rpc::Value entryCfopFirstDigit(CallContext& c) {
    const QString party = c.text(0).trimmed();
    // The first character is the kind and the rest the tax id: "J12.345/0001-90" gives kind "J"
    // and tax id "12345000190".
    const QString kind = party.left(1), taxId = digitsOnly(party.mid(1));
    const QString company = boundedArg(c, 1, 2, QStringLiteral("Empresa"));
    const QString registration = boundedArg(c, 2, 16, QStringLiteral("Inscrição estadual"));
    // The branch's state comes from the first of the operator's matching branches in CDFILIAL
    // order; with none the call is refused, even for a foreign supplier, since this check comes
    // before the kind.
    QSqlQuery ours = runQuery(
        c.db,
        QStringLiteral("SELECT SGESTADO FROM FILIAL WHERE CDEMPRESA = ? AND CDINSCESTA = ? AND "
                       "CDFILIAL") +
            kOperatorBranches + QStringLiteral(" ORDER BY CDFILIAL"),
        {company, registration, operatorOf(c)});
    if (!ours.next())
        refuse(
            QStringLiteral("Inscrição estadual %1 não é de uma filial da empresa %2 do operador.")
                .arg(registration, company));
    // Any kind other than J or F answers 3 without looking up a supplier.
    if (kind != u"J" && kind != u"F")
        return rpc::Value(3); // foreign or other identifiers: an import
    QSqlQuery theirs = runQuery(c.db,
                                QStringLiteral("SELECT SGESTADO FROM FORNECEDOR WHERE "
                                               "NRINSJURFORN = ? AND IDTPIJURFORN = ?"),
                                {taxId, kind});
    if (!theirs.next())
        refuse(QStringLiteral("Fornecedor %1 %2 não cadastrado.")
                   .arg(kind == u"J" ? QStringLiteral("CNPJ") : QStringLiteral("CPF"), taxId));
    const QString state = theirs.value(0).toString();
    // A supplier registered with state "EX" also answers 3; otherwise 1 when its state equals the
    // branch's, 2 when it differs.
    if (state == u"EX")
        return rpc::Value(3);
    return rpc::Value(state == ours.value(0).toString() ? 1 : 2);
}

rpc::Value registrationCompany(CallContext& c) {
    const QString registration = boundedArg(c, 0, 16, QStringLiteral("Inscrição estadual"));
    const QString branch = c.text(1).trimmed();
    // UNION merges the branch's own registration with EMPRCNTRFIL's and drops duplicate rows;
    // results are ordered by company.
    return rpc::Value(queryPacket(
        c.db,
        QStringLiteral("SELECT CDEMPRESA, CDINSCESTA, CDINSCMUNI FROM FILIAL WHERE CDFILIAL = ? "
                       "AND CDINSCESTA = ? UNION SELECT CDEMPRESA, CDINSCESTA, CDINSCMUNI FROM "
                       "EMPRCNTRFIL WHERE CDFILIAL = ? AND CDINSCESTA = ? ORDER BY 1"),
        {branch, registration, branch, registration}, layouts::empreRelac()));
}

Handlers nfeImportHandlers() {
    // Keys are the RPC method names the screens call.
    return {{"GetVdNrAcessoNFE", heldAccessKey},
            {"GetInfoImpXML", nfeByKey},
            {"ConfirmaNFE", nfeByNumber},
            {"GetVdLote", batchDefaults},
            {"GetImpInscEsta", registrationTaxGroups},
            {"GetPrimDigCfop", entryCfopFirstDigit},
            {"GetEmpreRelac", registrationCompany}};
}

} // namespace nfe::appserver::nf
