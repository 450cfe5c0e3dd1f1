#include "platform/data/read_only_lift.h"

#include <algorithm>
#include <vector>

namespace nfe::data {

namespace {
// Lifts nest (a closing that posts an item), so each one is a separate entry; a dataset belongs
// to the thread that uses it.
thread_local std::vector<const TClientDataSet*> lifted;
} // namespace

ReadOnlyLift::ReadOnlyLift(const TClientDataSet& ds) : m_ds(&ds) {
    lifted.push_back(m_ds);
}

ReadOnlyLift::~ReadOnlyLift() {
    const auto it = std::find(lifted.rbegin(), lifted.rend(), m_ds);
    if (it != lifted.rend())
        lifted.erase(std::next(it).base());
}

bool ReadOnlyLift::Lifted(const TClientDataSet& ds) {
    return std::find(lifted.begin(), lifted.end(), &ds) != lifted.end();
}

} // namespace nfe::data
