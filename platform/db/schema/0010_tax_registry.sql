-- The tax registry the server computes an item's taxes from. The taxes (IMPOSTO) and their
-- incidences per company, operation type, state registration and fiscal group (INCIDENCIA) exist
-- already; they gain what the computation needs: how each tax is computed, the margin and CFOP
-- of an incidence, the product's fiscal classification and goods origin, whether an operation
-- type brings goods for use or consumption, and the rates by classification and by state pair.

-- How a tax is computed: I own ICMS, S ICMS by substitution, P IPI, C PIS or COFINS credit,
-- V rate over the goods and charges. A tax without one cannot be computed and is refused.
ALTER TABLE IMPOSTO ADD COLUMN IDCALCIMPO CHAR(1);

-- The incidence's added value margin (ICMS ST, percent) and CFOP (4 digits, written as for a
-- purchase inside the state; the engine turns its first digit for other states and abroad).
ALTER TABLE INCIDENCIA ADD COLUMN VRMVA {FLOAT};
ALTER TABLE INCIDENCIA ADD COLUMN CDFISCOPER VARCHAR(4);

-- The product's fiscal classification (NCM, 8 digits) and the origin of the goods (the first
-- digit of the ICMS CST: 0 national, 1 and 2 imported, 3 to 8 the other origins).
ALTER TABLE PRODUTO ADD COLUMN CDNCM VARCHAR(8);
ALTER TABLE PRODUTO ADD COLUMN IDORIGMERC CHAR(1) NOT NULL DEFAULT '0';

-- "S": the operation type brings goods the company uses or consumes (no credit, IPI in the ICMS
-- base).
ALTER TABLE TIPOOPERAC ADD COLUMN IDUSOCONSUMO CHAR(1) NOT NULL DEFAULT 'N';

-- Rates by fiscal classification: the row with the longest NCM prefix of the product wins over
-- the incidence's rate and margin (IPI by the TIPI, the ST margin by product).
CREATE TABLE ALIQIMPNCM (
  CDIMPOSTO  VARCHAR(2)  NOT NULL REFERENCES IMPOSTO (CDIMPOSTO),
  CDNCM      VARCHAR(8)  NOT NULL,
  VRALIQUOTA {FLOAT},
  VRMVA      {FLOAT},
  DSALIQNCM  VARCHAR(60),
  PRIMARY KEY (CDIMPOSTO, CDNCM)
);

-- Rates by origin and destination state: the internal rate of a state (origin = destination) or
-- a rate agreed for a pair of states, winning over the incidence's rate and the interstate rule.
CREATE TABLE ALIQIMPUF (
  CDIMPOSTO    VARCHAR(2) NOT NULL REFERENCES IMPOSTO (CDIMPOSTO),
  SGESTADOORIG VARCHAR(2) NOT NULL,
  SGESTADODEST VARCHAR(2) NOT NULL,
  VRALIQUOTA   {FLOAT}    NOT NULL,
  PRIMARY KEY (CDIMPOSTO, SGESTADOORIG, SGESTADODEST)
);

-- The last product code handed out for a product being registered, so that two clerks never
-- receive the same one. A single row.
CREATE TABLE PROXCODPROD (
  CDCHAVE      CHAR(1) NOT NULL PRIMARY KEY,
  NRULTCODPROD INTEGER NOT NULL
);
INSERT INTO PROXCODPROD (CDCHAVE, NRULTCODPROD) VALUES ('P', 0);
