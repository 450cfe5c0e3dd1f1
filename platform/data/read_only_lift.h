#pragma once

// A field's read-only flag keeps typed values out; the program's own writes into the same rows
// (numbers assigned when an invoice is stored, names looked up from a code) may still need to go
// through. While a ReadOnlyLift of a dataset lives, its read-only fields take values set in code;
// the flags themselves stay as they were, so the data-aware controls keep refusing to edit them.

namespace nfe::data {

class TClientDataSet;

class ReadOnlyLift {
public:
    explicit ReadOnlyLift(const TClientDataSet& ds);
    ~ReadOnlyLift();
    ReadOnlyLift(const ReadOnlyLift&) = delete;
    ReadOnlyLift& operator=(const ReadOnlyLift&) = delete;

    static bool Lifted(const TClientDataSet& ds);

private:
    const TClientDataSet* m_ds;
};

} // namespace nfe::data
