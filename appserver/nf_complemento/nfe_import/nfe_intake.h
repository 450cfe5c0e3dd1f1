#pragma once

// Takes in one supplier file: reads it, checks it and stores it in one transaction. Shared by
// nfe-admin import-nfe, the server's inbox folder and the demo data, so every NF-e the server
// holds came through the same checks.

#include "appserver/nf_complemento/nfe_import/nfe_store.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

namespace nfe::appserver::nfe_import {

// The bytes of a file. Never throws: a broken file is Refused, a database failure Failed.
IntakeResult takeIn(QSqlDatabase& db, const QByteArray& bytes);

// A file by path; a file over the size limit is refused before it is read.
IntakeResult takeInFile(QSqlDatabase& db, const QString& path);

// The demo data's way in (db::SeedOptions::takeInNfe): a generated file the intake refuses is a
// fault of the generator, thrown as such.
void takeInGenerated(QSqlDatabase& db, const QByteArray& xml);

// How the operator reads an outcome: "recebida (chave ..., filial 0001)", "recusada: ...".
QString describe(const IntakeResult& r);

} // namespace nfe::appserver::nfe_import
