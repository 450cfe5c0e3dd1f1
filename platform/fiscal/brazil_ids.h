#pragma once

// Brazilian document numbers: check digits of CNPJ and CPF, to make valid demo data and to verify
// stored data (the NF-e access key is in access_key.h).

#include <QString>

namespace nfe::fiscal {

// Appends the two check digits to the first 12 characters of a CNPJ (digits, or from July 2026
// also letters A-Z valued at their code minus 48).
QString completeCnpj(const QString& first12);
QString completeCpf(const QString& first9);
// The modulo-11 digit of the CNPJ and of the access key: each character valued at its code minus
// 48, weights 2 to 9 from the rightmost, repeating; remainders 0 and 1 give 0.
QChar modulo11Digit(const QString& s);

bool isValidCnpj(const QString& cnpj);
bool isValidCpf(const QString& cpf);

// Whether a two-digit code is one of the 27 states' IBGE codes ("35" São Paulo).
bool isStateCode(const QString& code);
// The IBGE code of a state's acronym ("SP" -> "35"); empty for an unknown acronym.
QString stateCodeOf(const QString& uf);

} // namespace nfe::fiscal
