-- What deleting an invoice and the supervisor's releases keep: the deleted invoices with their
-- totals, the releases a supervisor granted for one invoice, the audit trail of every grant and
-- refusal, and the facts the delete command asks about first (service occurrences, monthly
-- calculation bases).

-- One row per deleted invoice: who deleted it, when, and what it amounted to. Its launch number
-- stays taken, and its stock movements (kept with their reversals) leave the average cost
-- history through this row.
CREATE TABLE NOTAEXCLUIDA (
  CDFILIAL     VARCHAR(4)  NOT NULL,
  NRLANCTONF   VARCHAR(10) NOT NULL,
  NRLANCESTQ   VARCHAR(10),
  CDTIPOOPER   VARCHAR(2),
  NRNOTAFISC   VARCHAR(20),
  CDSERIEENTR  VARCHAR(5),
  CDFORNECED   VARCHAR(21),
  CDCLIENTE    VARCHAR(21),
  CDFILIEMIT   VARCHAR(4),
  NRACESSONFE  VARCHAR(44),
  DTENTRSAID   {TIMESTAMP},
  VRPRODUTOS   {FLOAT}     NOT NULL DEFAULT 0,
  VRNOTAFISC   {FLOAT}     NOT NULL DEFAULT 0,
  QTITENS      INTEGER     NOT NULL DEFAULT 0,
  QTPARCELAS   INTEGER     NOT NULL DEFAULT 0,
  NRLIBERACAO  INTEGER,
  CDOPERADOR   VARCHAR(10) NOT NULL,
  DSLOG        VARCHAR(250),
  DTHREXCLUSAO {TIMESTAMP} NOT NULL,
  PRIMARY KEY (CDFILIAL, NRLANCTONF)
);

-- A supervisor's release of one invoice (NRLANCTONF "NOVOCODIGO" for one not numbered yet) at
-- one branch, asked by an operator. It is good for one operation: the closing or deletion that
-- succeeds with it spends it (DTHRUTILIZADA), and it lapses at DTHRVALIDADE if none does.
CREATE TABLE LIBERACAONF (
  NRLIBERACAO   {AUTOINC},
  CDFILIAL      VARCHAR(4)  NOT NULL,
  NRLANCTONF    VARCHAR(10) NOT NULL,
  DTLIBERADA    {TIMESTAMP},
  CDOPERADOR    VARCHAR(10) NOT NULL,
  CDOPERSUPER   VARCHAR(10) NOT NULL REFERENCES OPERADOR (CDOPERADOR),
  DSMOTIVO      VARCHAR(60) NOT NULL,
  DTHRVALIDADE  {TIMESTAMP} NOT NULL,
  DTHRUTILIZADA {TIMESTAMP},
  NMOPERACAO    VARCHAR(30),
  DTHRREGISTRO  {TIMESTAMP} NOT NULL
);
CREATE INDEX IX_LIBERACAONF_NOTA ON LIBERACAONF (CDFILIAL, NRLANCTONF);

-- Every release event: "C" granted, "U" spent by an operation, "R" refused (a wrong password, a
-- missing right, an operation outside the window without a valid release).
CREATE TABLE AUDITLIBERACAO (
  NRAUDITORIA  {AUTOINC},
  IDEVENTO     CHAR(1)      NOT NULL CHECK (IDEVENTO IN ('C', 'U', 'R')),
  CDFILIAL     VARCHAR(4),
  NRLANCTONF   VARCHAR(10),
  CDOPERADOR   VARCHAR(10),
  CDOPERSUPER  VARCHAR(10),
  NRLIBERACAO  INTEGER,
  NMOPERACAO   VARCHAR(30),
  DSMOTIVO     VARCHAR(250),
  DTHRREGISTRO {TIMESTAMP}  NOT NULL
);
CREATE INDEX IX_AUDITLIBERACAO_NOTA ON AUDITLIBERACAO (CDFILIAL, NRLANCTONF);

-- Service occurrences opened against an invoice (a complaint, a return under way): an invoice
-- with one may not be deleted.
CREATE TABLE MOVOCORR (
  NROCORRMOV   VARCHAR(10) NOT NULL PRIMARY KEY,
  CDFILIAL     VARCHAR(4)  NOT NULL,
  NRLANCTONF   VARCHAR(10) NOT NULL,
  DSOCORRENCIA VARCHAR(100),
  DTHRREGISTRO {TIMESTAMP}
);
CREATE INDEX IX_MOVOCORR_NOTA ON MOVOCORR (CDFILIAL, NRLANCTONF);

-- The invoices a branch's monthly calculation basis took in; deleting one of them goes through
-- the host's monthly-basis screen.
CREATE TABLE BASECALCNF (
  CDFILIAL     VARCHAR(4)  NOT NULL,
  NRANO        INTEGER     NOT NULL,
  NRMES        INTEGER     NOT NULL CHECK (NRMES BETWEEN 1 AND 12),
  CDFILIALNF   VARCHAR(4)  NOT NULL,
  NRLANCTONF   VARCHAR(10) NOT NULL,
  PRIMARY KEY (CDFILIAL, NRANO, NRMES, CDFILIALNF, NRLANCTONF)
);
CREATE INDEX IX_BASECALCNF_NOTA ON BASECALCNF (CDFILIALNF, NRLANCTONF);
