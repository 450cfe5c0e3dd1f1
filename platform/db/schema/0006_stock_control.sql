-- Stock control kept by the host's stock routines: inventories under way, the warehouses an
-- operator is limited to, the fiscal group of a counterpart, and the supervisor releases granted.

-- A branch's stock count. IDSITUINVENT "A": under way, so stock may not move from DTINVENTARIO
-- on until the count is closed ("E").
CREATE TABLE INVENTARIO (
  CDFILIAL     VARCHAR(4)  NOT NULL REFERENCES FILIAL (CDFILIAL),
  NRINVENTARIO VARCHAR(6)  NOT NULL,
  DTINVENTARIO {TIMESTAMP} NOT NULL,
  IDSITUINVENT CHAR(1)     NOT NULL DEFAULT 'A' CHECK (IDSITUINVENT IN ('A', 'E')),
  PRIMARY KEY (CDFILIAL, NRINVENTARIO)
);

-- An operator with rows here for a branch may use only those warehouses there; an operator with
-- none uses every warehouse of the branches he works in.
CREATE TABLE OPERALMOX (
  CDOPERADOR   VARCHAR(10) NOT NULL REFERENCES OPERADOR (CDOPERADOR) ON DELETE CASCADE,
  CDFILIAL     VARCHAR(4)  NOT NULL,
  CDALMOXARIFE VARCHAR(6)  NOT NULL,
  PRIMARY KEY (CDOPERADOR, CDFILIAL, CDALMOXARIFE),
  FOREIGN KEY (CDFILIAL, CDALMOXARIFE) REFERENCES ALMOXARIFADO (CDFILIAL, CDALMOXARIFE)
);

-- The fiscal group of a counterpart (IDORIGDEST "F" supplier, "C" client, "L" branch) at a
-- branch, for one operation type or, with CDTIPOOPER empty, for every type of that direction.
CREATE TABLE GRUPOFISCPART (
  IDORIGDEST   CHAR(1)     NOT NULL,
  CDPARTICIP   VARCHAR(21) NOT NULL,
  CDFILIAL     VARCHAR(4)  NOT NULL REFERENCES FILIAL (CDFILIAL),
  IDENTRSAIDOP CHAR(1)     NOT NULL CHECK (IDENTRSAIDOP IN ('E', 'S')),
  CDTIPOOPER   VARCHAR(2)  NOT NULL DEFAULT '',
  CDGRUPOFISC  VARCHAR(3)  NOT NULL REFERENCES GRUPOFISC (CDGRUPOFISC),
  PRIMARY KEY (IDORIGDEST, CDPARTICIP, CDFILIAL, IDENTRSAIDOP, CDTIPOOPER)
);

-- Every supervisor release granted: who asked, who released, for which branch, date and reason.
CREATE TABLE LIBERACAOESTQ (
  NRLIBERACAO  {AUTOINC},
  CDFILIAL     VARCHAR(4)  NOT NULL,
  DTLIBERADA   {TIMESTAMP},
  CDOPERADOR   VARCHAR(10) NOT NULL,
  CDOPERSUPER  VARCHAR(10) NOT NULL REFERENCES OPERADOR (CDOPERADOR),
  DSMOTIVO     VARCHAR(60) NOT NULL,
  DTHRREGISTRO {TIMESTAMP} NOT NULL
);
CREATE INDEX IX_LIBERACAOESTQ_FILIAL ON LIBERACAOESTQ (CDFILIAL, DTLIBERADA);
