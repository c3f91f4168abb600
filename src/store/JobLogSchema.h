#pragma once

#include <QDeadlineTimer>
#include <QString>

namespace hlv::joblog {

// Brings a log made by an older template up to date with the template beside the program:
// the tables it lacks (the side tables of date forms and days) are added, and the views
// that use them, or that it lacks, are made as the template makes them, all in one
// transaction; every table and row it holds is kept. The log's schema is looked at on every
// call (the template's is read once). A lock held past waitUntil, or a disk that refuses the
// change, leaves the log as it is until the next call; what went wrong is said once on
// stderr. False when the log is not up to date.
bool bringUpToDate(const QString& path, const QString& templatePath, const QDeadlineTimer* waitUntil);

} // namespace hlv::joblog
