-- What the matching of an NF-e's items to the system's products reads and remembers: the
-- integration setting that ties the choice to the AF's products, the products an "O" branch may
-- receive, the line number the supplier's NF-e names (nItemPed) on an AF item, the supplier's
-- unit conversion factor remembered with its product code, and the branch's price tolerance.

-- IDPERIMPSPRAF "S": an NF-e item coming with AFs may only be related to a product of those AFs
-- (the screens' rule; the old column comment had it the other way round). One row.
CREATE TABLE PARAMINTEGRA (
  IDPARAMINTEGRA CHAR(1) NOT NULL PRIMARY KEY CHECK (IDPARAMINTEGRA = 'S'),
  IDPERIMPSPRAF  CHAR(1) NOT NULL DEFAULT 'N' CHECK (IDPERIMPSPRAF IN ('S', 'N'))
);
INSERT INTO PARAMINTEGRA (IDPARAMINTEGRA, IDPERIMPSPRAF) VALUES ('S', 'N');

-- Products a branch of function "O" (weighing and labelling what it receives) may receive, with
-- the code the weighing system knows each by.
CREATE TABLE PRODUTOOL (
  CDPRODUTO   VARCHAR(10) NOT NULL PRIMARY KEY REFERENCES PRODUTO (CDPRODUTO) ON DELETE CASCADE,
  CDPRODARVOL VARCHAR(10) NOT NULL
);

-- The AF line's number, as the supplier's NF-e names it back (nItemPed beside xPed).
ALTER TABLE ITEMAUTOFORNE ADD COLUMN NRITEMAF INTEGER;

-- How many of the product's units one unit of the supplier's code holds (a box of 12: 12).
ALTER TABLE PRODFORNE ADD COLUMN VRFATOCONV {FLOAT} NOT NULL DEFAULT 1;
ALTER TABLE PRODFORNE ADD COLUMN DTULTRELAC {TIMESTAMP};

-- A unit price further than this percentage from the product's last purchase at the branch is
-- marked when the NF-e's items are matched; null marks nothing.
ALTER TABLE PARAMDFE ADD COLUMN VRPERTOLPRECO {FLOAT};
