-- A stock movement also names the branch of the invoice it came from. The goods may move at
-- another branch (the one receiving them), whose launch numbers are its own: by the movement's
-- branch alone an invoice's movements could not be found again to reverse them at a re-closing
-- or a deletion, and another invoice's could be taken for them.
ALTER TABLE MOVESTOQUE ADD COLUMN CDFILIALNF VARCHAR(4);

-- Stored movements take the invoice they match (same launch and stock launch, moved at its branch
-- or at its receiving branch), its own branch first; any other keeps its own branch.
UPDATE MOVESTOQUE SET CDFILIALNF = COALESCE(
  (SELECT MIN(N.CDFILIAL) FROM NOTAFISCAL N
    WHERE N.CDFILIAL = MOVESTOQUE.CDFILIAL AND N.NRLANCTONF = MOVESTOQUE.NRLANCTONF
      AND N.NRLANCESTQ = MOVESTOQUE.NRLANCESTQ),
  (SELECT MIN(N.CDFILIAL) FROM NOTAFISCAL N
    WHERE N.CDFILIRECE = MOVESTOQUE.CDFILIAL AND N.NRLANCTONF = MOVESTOQUE.NRLANCTONF
      AND N.NRLANCESTQ = MOVESTOQUE.NRLANCESTQ),
  CDFILIAL);

CREATE INDEX IX_MOVESTOQUE_NOTAFISCAL ON MOVESTOQUE (CDFILIALNF, NRLANCTONF);
