/*
 * Pure decision rules for AutoQueue, Resume All, Exceptions and the polling timer: each function
 * reads only its arguments and keeps no state. The caller carries the released-job list between
 * polls, passing it through releasedStillListed and then to holdOnRefresh and releasedJobWaits.
 * Settings texts are parsed afresh on every call.
 */
#include "console/ui/QueueAutomation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "console/ui/ConsoleSettings.h"
#include "platform/PrintSystem.h"

namespace hlv {

bool isJobInFlight(const InFlightProbe& probe)
{
    // The empty check matters: before any release an unnamed polled job would otherwise equal the
    // empty last-released name and count as in flight.
    return probe.autoQueueOn && probe.queueCanPrint && !probe.lastReleasedJob.isEmpty() &&
           probe.lastReleasedJob == probe.jobName && probe.jobStatus != 1;
}

QStringList releasedStillListed(QStringList released, const QString& lastReleased, const QList<PrintJobInfo>& jobs)
{
    // Added only once, so repeated polls after the same release never duplicate the name.
    if (!lastReleased.isEmpty() && !released.contains(lastReleased)) {
        released.append(lastReleased);
    }
    QStringList listed;
    for (const PrintJobInfo& job : jobs) {
        listed.append(job.queueJobName());
    }
    // Example: released {"7","9"}, jobs now listed 9 and 12, gives {"9"}: job 7 has left the
    // queue.
    released.removeIf([&](const QString& name) { return !listed.contains(name); });
    return released;
}

bool holdOnRefresh(const PrintJobInfo& job, const QStringList& released)
{
    // A job with no ownStatus counts as not printing, so it is held.
    return job.Status() != JobStatus::Paused && !released.contains(job.queueJobName()) &&
           job.ownStatus.value_or(0) != JobStatus::Printing;
}

bool releasedJobWaits(const QList<PrintJobInfo>& jobs, const QStringList& released)
{
    return std::any_of(jobs.cbegin(), jobs.cend(), [&](const PrintJobInfo& job) {
        return job.Status() != JobStatus::Paused && released.contains(job.queueJobName());
    });
}

std::optional<int> intervalFromSetting(const QString& text)
{
    const std::optional<double> typed = storedNumber(text);
    if (!typed) {
        return std::nullopt;
    }
    const double value = *typed;
    // Example: "250.6" rounds to 251; "0.4" rounds to 0 and is refused below.
    const double rounded = std::round(value);
    // A zero interval would spin the event loop; a timer cannot take more than an int.
    if (rounded < 1 || rounded > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(rounded);
}

std::optional<int> nextPollInterval(const PollSettings& settings, bool autoQueueOn, bool inFlight)
{
    if (autoQueueOn) {
        return intervalFromSetting(inFlight ? settings.PollAQactive : settings.PollAQ);
    }
    return intervalFromSetting(settings.PollNorm);
}

bool releaseInFlight(int timerInterval, const QString& pollAQactive)
{
    const auto active = intervalFromSetting(pollAQactive);
    // An unparsable PollAQactive text gives false, whatever the timer's interval.
    return active && *active == timerInterval;
}

bool rowIsPausedForResumeAll(const QString& statusText)
{
    return statusText.contains(QLatin1String("Paused"), Qt::CaseInsensitive);
}

bool jobWaitsForResumeAll(std::optional<quint32> freshStatus)
{
    // A bit test, so a job that is paused while also carrying other status bits still waits.
    return freshStatus && (*freshStatus & JobStatus::Paused) != 0;
}

bool userMatchesExceptions(const QString& user, const QString& exceptions)
{
    // A plain substring test, not a whole-word or prefix match.
    return !exceptions.isEmpty() && user.contains(exceptions, Qt::CaseInsensitive);
}

bool rowReleasableForExceptions(const QString& statusText)
{
    return statusText.contains(QLatin1String("OK"), Qt::CaseInsensitive) || rowIsPausedForResumeAll(statusText);
}

} // namespace hlv
