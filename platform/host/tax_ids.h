#pragma once

// Brazilian document numbers: the masks they are shown in and their check digits.

#include <QString>

namespace host {

// The picture of a tax identifier by person type: "J" company (CNPJ), "F" person (CPF), "I" the
// mask used while the type is still open (up to 14 letters or digits, no punctuation). Other
// types (a branch, a code) have no picture: their text is shown as stored.
QString PictPess(const QString& personType);

// CNPJ check digits, including the alphanumeric CNPJ (letters in the first 12 places). Accepts the
// number bare or masked; all places equal is not a number anybody was given.
bool CGCOk(const QString& cnpj);
// CPF check digits, bare or masked; all digits equal is invalid.
bool CPFOk(const QString& cpf);
// True when the 44-digit NF-e access key carries the right check digit.
bool Verifica_DigitoVerificadorNFe(const QString& key);

} // namespace host
