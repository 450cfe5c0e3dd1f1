-- What the entry screen asks the server about a typed item (batch control, fiscal control, audits
-- of received goods) and what a closing leaves behind: the AF quantities delivered and written
-- off, the invoice's cost apportionment, the return's service occurrence and the branch's daily
-- export file.

-- "S": the product is kept in batches at the branch, so each of its items needs one.
ALTER TABLE PRODFILI ADD COLUMN IDUTCTRLLOTE CHAR(1) NOT NULL DEFAULT 'N';

-- "S": the branch keeps fiscal control, so items need their CST and CFOP when the operation type
-- asks for them.
ALTER TABLE PARAMDFE ADD COLUMN IDCONTFISCAL CHAR(1) NOT NULL DEFAULT 'N';

-- Audits (quality analyses) of received items. An audited item may not leave its invoice, nor the
-- invoice be deleted; no foreign key cascades, so nothing removes an audit by the way.
CREATE TABLE AUDITITEMNF (
  CDFILIAL     VARCHAR(4)   NOT NULL,
  NRLANCTONF   VARCHAR(10)  NOT NULL,
  NRSEQITPROD  VARCHAR(4)   NOT NULL,
  NRAUDITORIA  VARCHAR(10)  NOT NULL,
  DTAUDITORIA  {TIMESTAMP}  NOT NULL,
  CDOPERADOR   VARCHAR(10),
  DSAUDITORIA  VARCHAR(200),
  PRIMARY KEY (CDFILIAL, NRLANCTONF, NRSEQITPROD, NRAUDITORIA),
  FOREIGN KEY (CDFILIAL, NRLANCTONF) REFERENCES NOTAFISCAL (CDFILIAL, NRLANCTONF)
);

-- How an invoice's cost is apportioned over cost centres, per product or for the whole invoice
-- (NRSEQITPROD null); the host's apportionment screen writes it after a closing.
CREATE TABLE RATEIONF (
  CDFILIAL     VARCHAR(4)  NOT NULL,
  NRLANCTONF   VARCHAR(10) NOT NULL,
  NRSEQRATEIO  VARCHAR(3)  NOT NULL,
  NRSEQITPROD  VARCHAR(4),
  CDPRODUTO    VARCHAR(10) REFERENCES PRODUTO (CDPRODUTO),
  CDCENTCUSTO  VARCHAR(6)  NOT NULL,
  VRPERCRATEIO {FLOAT}     NOT NULL,
  VRRATEIO     {FLOAT}     NOT NULL,
  PRIMARY KEY (CDFILIAL, NRLANCTONF, NRSEQRATEIO),
  FOREIGN KEY (CDFILIAL, NRLANCTONF) REFERENCES NOTAFISCAL (CDFILIAL, NRLANCTONF) ON DELETE CASCADE
);

-- What a programmed delivery will never bring: the rest written off when the clerk closed an
-- invoice with "Baixa Total". An AF item is settled once delivered plus written off reach what
-- was programmed.
ALTER TABLE PROGENTAF ADD COLUMN QTBAIXADA {FLOAT} NOT NULL DEFAULT 0;

-- Which invoice wrote off how much of each programmed delivery, so that closing the invoice again
-- or deleting it gives the quantity back. The invoice's key has no cascading foreign key: its
-- deletion must give the quantities back first.
CREATE TABLE BAIXAAF (
  CDFILIAL     VARCHAR(4)  NOT NULL,
  NRLANCTONF   VARCHAR(10) NOT NULL,
  CDFILDEST    VARCHAR(4)  NOT NULL,
  CDFILLANC    VARCHAR(4)  NOT NULL,
  NRAUTOFORN   VARCHAR(10) NOT NULL,
  CDPRODUTO    VARCHAR(10) NOT NULL,
  CDMARCA      VARCHAR(5)  NOT NULL,
  DTPROGENTAF  {TIMESTAMP} NOT NULL,
  QTBAIXADA    {FLOAT}     NOT NULL,
  CDOPERADOR   VARCHAR(10),
  DTHRREGISTRO {TIMESTAMP} NOT NULL,
  PRIMARY KEY (CDFILIAL, NRLANCTONF, CDFILDEST, CDFILLANC, NRAUTOFORN, CDPRODUTO, CDMARCA,
               DTPROGENTAF),
  FOREIGN KEY (CDFILIAL, NRLANCTONF) REFERENCES NOTAFISCAL (CDFILIAL, NRLANCTONF),
  FOREIGN KEY (CDFILDEST, CDFILLANC, NRAUTOFORN, CDPRODUTO, CDMARCA, DTPROGENTAF)
    REFERENCES PROGENTAF (CDFILDEST, CDFILLANC, NRAUTOFORN, CDPRODUTO, CDMARCA, DTPROGENTAF)
);
CREATE INDEX IX_BAIXAAF_AF ON BAIXAAF (CDFILDEST, CDFILLANC, NRAUTOFORN);

-- Closings stored before this version related AF deliveries without counting them: count what
-- live invoices received.
UPDATE PROGENTAF SET QTENTREGUE = QTENTREGUE + COALESCE((
  SELECT SUM(R.QTNFRELACAF) FROM NFRELACAF R JOIN NOTAFISCAL N
    ON N.CDFILIAL = R.CDFILIAL AND N.NRLANCTONF = R.NRLANCTONF
  WHERE N.IDSTATUS <> 'C' AND R.CDFILDEST = PROGENTAF.CDFILDEST
    AND R.CDFILLANC = PROGENTAF.CDFILLANC AND R.NRAUTOFORN = PROGENTAF.NRAUTOFORN
    AND R.CDPRODUTO = PROGENTAF.CDPRODUTO AND COALESCE(R.CDMARCA, '') = PROGENTAF.CDMARCA
    AND R.DTPROGENTAF = PROGENTAF.DTPROGENTAF), 0);

-- The service occurrence a return opens (IDTIPOOCORR "D"): who returned what against which
-- origin, recorded by whom from which processing branch.
ALTER TABLE MOVOCORR ADD COLUMN IDTIPOOCORR CHAR(1);
ALTER TABLE MOVOCORR ADD COLUMN IDORIGDEST CHAR(1);
ALTER TABLE MOVOCORR ADD COLUMN CDCLIENTE VARCHAR(21);
ALTER TABLE MOVOCORR ADD COLUMN CDFORNECED VARCHAR(21);
ALTER TABLE MOVOCORR ADD COLUMN CDFILIEMIT VARCHAR(4);
ALTER TABLE MOVOCORR ADD COLUMN CDFILIALORIG VARCHAR(4);
ALTER TABLE MOVOCORR ADD COLUMN NRLANCTONFORIG VARCHAR(10);
ALTER TABLE MOVOCORR ADD COLUMN CDFILIPROC VARCHAR(4);
ALTER TABLE MOVOCORR ADD COLUMN CDOPERADOR VARCHAR(10);
ALTER TABLE MOVOCORR ADD COLUMN NMOPERADOR VARCHAR(40);

-- The last occurrence number handed out; the row is updated inside the caller's transaction, so
-- two returns closed at once never share a number. A single row.
CREATE TABLE SEQOCORRMOV (
  CDCHAVE  CHAR(1) NOT NULL PRIMARY KEY,
  NRULTIMO INTEGER NOT NULL
);
INSERT INTO SEQOCORRMOV (CDCHAVE, NRULTIMO) VALUES ('O', 0);

-- A branch's export file of one entry day, for the fiscal integration to collect: one line per
-- live invoice entered that day. Generating it again replaces it.
CREATE TABLE ARQEXPNF (
  CDFILIAL     VARCHAR(4)  NOT NULL REFERENCES FILIAL (CDFILIAL),
  DTREFERENCIA {TIMESTAMP} NOT NULL,
  QTNOTAS      INTEGER     NOT NULL,
  VRTOTAL      {FLOAT}     NOT NULL,
  DSARQUIVO    TEXT        NOT NULL,
  CDOPERADOR   VARCHAR(10),
  DTHRGERACAO  {TIMESTAMP} NOT NULL,
  PRIMARY KEY (CDFILIAL, DTREFERENCIA)
);
