-- The first entry date a branch integrates with the accounting system: an earlier entry date is
-- outside the integration period (closing result DFE11000_7). Empty: no limit.
ALTER TABLE PARAMDFE ADD COLUMN DTINICINTEG {TIMESTAMP};

-- Outsourcing agents: the warehouse where goods a counterpart processes for the company are kept.
-- An operation type for the return of processed goods (TIPOOPERAC.IDENTRTERCEIRO "S") needs one
-- for the invoice's supplier or client (closing result TERCEEMPTY).
CREATE TABLE AGENTETERCE (
  IDTIPOAGENTE CHAR(1)     NOT NULL CHECK (IDTIPOAGENTE IN ('F', 'C')),
  CDAGENTE     VARCHAR(21) NOT NULL,
  CDFILIAL     VARCHAR(4)  NOT NULL REFERENCES FILIAL (CDFILIAL),
  CDALMOXARIFE VARCHAR(6)  NOT NULL,
  PRIMARY KEY (IDTIPOAGENTE, CDAGENTE, CDFILIAL)
);
