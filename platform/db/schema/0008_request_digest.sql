-- A request id answers its stored answer only to the call it was first sent with: the SHA-256
-- (hex) of the call's module, method and arguments. Rows stored before it have none.
ALTER TABLE REQUISICAORPC ADD COLUMN DSRESUMO VARCHAR(64);
