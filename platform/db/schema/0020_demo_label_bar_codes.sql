-- Labels written by earlier demo data carried a three-digit sequence and a bar code with a stray
-- leading "2", 22 characters that no label reader takes for a label. Such rows (and only those:
-- the exact shape of that mistake) get the five-digit sequence and the 23-character bar code of
-- branch, launch, item and sequence that every other label has.
UPDATE ETIQUETA
   SET NRSEQETIQ = '00' || NRSEQETIQ,
       CDCODBARRAETIQ = CDFILIAL || NRLANCTONF || NRSEQITPROD || '00' || NRSEQETIQ
 WHERE LENGTH(NRSEQETIQ) = 3
   AND CDCODBARRAETIQ = '2' || CDFILIAL || NRLANCTONF || NRSEQITPROD || NRSEQETIQ;
