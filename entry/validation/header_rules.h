#pragma once

// The header checks that depend on nothing but values: the entry-date window of the branch, the
// issue-date limits, the parts of an NF-e access key against the header, the invoice number and
// the origin operations of an operation type. The screen reads the values, these decide, and the
// screen shows the catalogue text of the key answered.

#include <QDate>
#include <QString>

namespace entry_rules {

// The branch's entry-date window (its parameters; "S" allows within a number of days, "N"
// forbids). The branch's own flags ("...FIL") win over the general ones.
struct EntryWindow {
    QString laterAllowed, laterAllowedBranch;     // IDLANCDTMAI, IDLANCDTMAIFIL
    QString earlierAllowed, earlierAllowedBranch; // IDLANCDTMEN, IDLANCDTMENFIL
    int daysBefore = 0, daysBeforeBranch = 0;     // NRDIASENTR, NRDIASENTRFIL
    int daysAfter = 0, daysAfterBranch = 0;       // NRDIASENTRPD, NRDIASENTRPDFIL
};

struct EntryDateCase {
    QDate entry, processing;
    QDate launched;        // date part of DTLANCAMENNF of an invoice being changed
    QDate issue;           // the issue date typed (may be invalid)
    bool changing = false; // edit of a stored invoice (not insert)
    bool released = false; // a supervisor's release is in force
};

// The catalogue key of the first window rule the entry date breaks, or nullptr.
const char* entryDateProblem(const EntryDateCase& c, const EntryWindow& w);

enum class IssueDateVerdict { Ok, Blocked, Warn };

// The issue date against the entry date: before entry - blockDays is refused, before
// entry - warnDays asks once (unless already accepted). A limit of 0 disables its rule.
IssueDateVerdict issueDateVerdict(const QDate& issue, const QDate& entry, int blockDays,
                                  int warnDays, bool warningAccepted);

// What the header says an access key must hold.
struct KeyExpectation {
    QString series;   // CDSERIEENTR
    QDate issue;      // DTEMISSAO
    QString issuerId; // the counterpart's CNPJ or CPF with or without its mask; empty: not checked
    QString number;   // NRNOTAFISC; empty: not checked
};

// "Chave_Menor" for a key of another length than 44, "Chave_Inv" for a character no key has (a
// blank, a lower-case letter, a letter outside the issuer's CNPJ) or a wrong check digit; nullptr
// for a valid key.
const char* accessKeyShapeProblem(const QString& key);
// "Chave_Inv" when a part of a well-formed key differs from the header; nullptr when they agree.
const char* accessKeyPartsProblem(const QString& key, const KeyExpectation& header);

// A number with a blank or anything but digits, one wider than the branch's width, or one that is
// zero once padded to that width, is not an invoice number. Empty is not zero.
bool invoiceNumberInvalid(const QString& number, int width);

// The origin operations of an operation type (DSOPERNFORIG, steps of 5: " E051 S052"): the entry
// and exit codes it accepts as origins, each list "_051_052"-like text or empty.
struct OriginOperations {
    QString entries, exits;
};
OriginOperations splitOriginOperations(const QString& text);

} // namespace entry_rules
