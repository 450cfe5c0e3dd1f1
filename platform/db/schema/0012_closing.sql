-- What closing an invoice writes besides the invoice itself: the per-branch launch counters, the
-- stock movements with the branch's weighted average cost, the payable titles of its
-- instalments and the monthly budget the closing checks against.

-- The last number handed out per branch and series ("NF" invoice launch, "ES" stock launch).
-- The closing increments the row inside its own transaction, so a rolled-back closing gives its
-- number back and two concurrent closings queue on the row: numbers never repeat nor skip.
CREATE TABLE SEQLANCTO (
  CDFILIAL    VARCHAR(4) NOT NULL REFERENCES FILIAL (CDFILIAL),
  IDSEQUENCIA VARCHAR(2) NOT NULL CHECK (IDSEQUENCIA IN ('NF', 'ES')),
  NRULTIMO    INTEGER    NOT NULL DEFAULT 0,
  PRIMARY KEY (CDFILIAL, IDSEQUENCIA)
);

-- One row per item an invoice moved into stock. QTMOVESTQ and VRCUSTOMOV (the item's whole cost)
-- are negative on a reversal. A reversed entry keeps its row with IDESTORNADO "S", so the
-- balance is always the sum of the movements.
CREATE TABLE MOVESTOQUE (
  NRMOVESTQ    {AUTOINC},
  CDFILIAL     VARCHAR(4)  NOT NULL REFERENCES FILIAL (CDFILIAL),
  NRLANCTONF   VARCHAR(10) NOT NULL,
  NRLANCESTQ   VARCHAR(10) NOT NULL,
  NRSEQITPROD  VARCHAR(4)  NOT NULL,
  CDPRODUTO    VARCHAR(10) NOT NULL REFERENCES PRODUTO (CDPRODUTO),
  CDALMOXARIFE VARCHAR(6)  NOT NULL DEFAULT '',
  CDLOCALESTOQ VARCHAR(6)  NOT NULL DEFAULT '',
  NRLOTEESTQ   VARCHAR(20) NOT NULL DEFAULT '',
  NRSUBLOTE    VARCHAR(4)  NOT NULL DEFAULT '',
  DTMOVESTQ    {TIMESTAMP} NOT NULL,
  QTMOVESTQ    {FLOAT}     NOT NULL,
  VRCUSTOMOV   {FLOAT}     NOT NULL,
  IDTIPOMOV    CHAR(1)     NOT NULL CHECK (IDTIPOMOV IN ('E', 'R')),
  IDESTORNADO  CHAR(1)     NOT NULL DEFAULT 'N' CHECK (IDESTORNADO IN ('S', 'N')),
  CDOPERADOR   VARCHAR(10),
  DTHRREGISTRO {TIMESTAMP} NOT NULL
);
CREATE INDEX IX_MOVESTOQUE_NOTA ON MOVESTOQUE (CDFILIAL, NRLANCTONF);
CREATE INDEX IX_MOVESTOQUE_SALDO ON MOVESTOQUE (CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ,
  NRLOTEESTQ, NRSUBLOTE);

-- A branch's weighted average unit cost of a stock product, with the quantity it was taken over.
CREATE TABLE CUSTOMEDIO (
  CDFILIAL     VARCHAR(4)  NOT NULL REFERENCES FILIAL (CDFILIAL),
  CDPRODUTO    VARCHAR(10) NOT NULL REFERENCES PRODUTO (CDPRODUTO),
  QTESTOQUE    {FLOAT}     NOT NULL DEFAULT 0,
  VRCUSTOMEDIO {FLOAT}     NOT NULL DEFAULT 0,
  DTHRREGISTRO {TIMESTAMP},
  PRIMARY KEY (CDFILIAL, CDPRODUTO)
);

-- The payable title of each instalment of a closed invoice. IDSITUACAO "A" open, "B" settled;
-- a settled title may not be replaced by a new closing of its invoice.
CREATE TABLE TITULOPAGAR (
  CDFILIAL     VARCHAR(4)  NOT NULL,
  NRLANCTONF   VARCHAR(10) NOT NULL,
  NRSEQVENPAG  VARCHAR(2)  NOT NULL,
  NRPARCELAPAG VARCHAR(2),
  CDFORNECED   VARCHAR(21),
  NRNOTAFISC   VARCHAR(20),
  DTEMISSAO    {TIMESTAMP},
  DTVENCIMENTO {TIMESTAMP} NOT NULL,
  VRTITULO     {FLOAT}     NOT NULL,
  VRPAGO       {FLOAT}     NOT NULL DEFAULT 0,
  IDSITUACAO   CHAR(1)     NOT NULL DEFAULT 'A' CHECK (IDSITUACAO IN ('A', 'B')),
  CDTPCTPAGAR  VARCHAR(6),
  CDCLASSFINA  VARCHAR(6),
  DTHRREGISTRO {TIMESTAMP} NOT NULL,
  PRIMARY KEY (CDFILIAL, NRLANCTONF, NRSEQVENPAG),
  FOREIGN KEY (CDFILIAL, NRLANCTONF) REFERENCES NOTAFISCAL (CDFILIAL, NRLANCTONF) ON DELETE CASCADE
);
CREATE INDEX IX_TITULOPAGAR_VENCIMENTO ON TITULOPAGAR (CDFILIAL, DTVENCIMENTO);

-- A branch's monthly budget per cost account (the instalments' financial class). IDTIPOORC "C":
-- consumption of the month, summed over every invoice entered in it; "D": expense of a single
-- entry. Above VRORCADO the closing is blocked; from VRPERCALERTA percent on it asks to confirm.
CREATE TABLE ORCAMENTO (
  CDFILIAL     VARCHAR(4) NOT NULL REFERENCES FILIAL (CDFILIAL),
  CDCLASSFINA  VARCHAR(6) NOT NULL,
  NRANO        INTEGER    NOT NULL,
  NRMES        INTEGER    NOT NULL CHECK (NRMES BETWEEN 1 AND 12),
  IDTIPOORC    CHAR(1)    NOT NULL CHECK (IDTIPOORC IN ('C', 'D')),
  VRORCADO     {FLOAT}    NOT NULL,
  VRPERCALERTA {FLOAT}    NOT NULL DEFAULT 90,
  PRIMARY KEY (CDFILIAL, CDCLASSFINA, NRANO, NRMES, IDTIPOORC)
);
