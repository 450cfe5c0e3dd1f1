-- The days a branch has run its stock implantation (the day's last launch into stock). An invoice
-- entered or changed for such a day may leave the stock irregular, so the entry screen asks first.
CREATE TABLE IMPLANTESTQ (
  CDFILIAL  VARCHAR(4)  NOT NULL REFERENCES FILIAL (CDFILIAL),
  DTIMPLANT {TIMESTAMP} NOT NULL,
  PRIMARY KEY (CDFILIAL, DTIMPLANT)
);
