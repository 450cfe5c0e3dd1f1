#pragma once

// Brazilian document numbers: check digits of CNPJ, CPF and NF-e access keys, to make valid
// demo data and to verify stored data.

#include <QString>

namespace nfe::fiscal {

// Appends the two check digits to the first 12 characters of a CNPJ (digits, or from July 2026
// also letters A-Z valued at their code minus 48).
QString completeCnpj(const QString& first12);
QString completeCpf(const QString& first9);
// Appends the check digit to the first 43 characters of an NF-e access key (digits, and from July
// 2026 letters in the issuer's CNPJ, characters 7 to 20, valued as in the CNPJ).
QString completeAccessKey(const QString& first43);

bool isValidCnpj(const QString& cnpj);
bool isValidCpf(const QString& cpf);
bool isValidAccessKey(const QString& key);

// Whether a two-digit code is one of the 27 states' IBGE codes ("35" São Paulo).
bool isStateCode(const QString& code);
// The IBGE code of a state's acronym ("SP" -> "35"); empty for an unknown acronym.
QString stateCodeOf(const QString& uf);

} // namespace nfe::fiscal
