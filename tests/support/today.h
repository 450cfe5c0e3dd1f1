#pragma once

// The day the test program started. The server's rules count from the dates a test stores and
// sends (entry dates, processing dates, a budget's month), so a test takes every such date from
// this one day: a run that crosses midnight or a month's end still compares like with like.

#include <QDate>

namespace nfe::fixture {

inline QDate today() {
    static const QDate day = QDate::currentDate();
    return day;
}

} // namespace nfe::fixture
