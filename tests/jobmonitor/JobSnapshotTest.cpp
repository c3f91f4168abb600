/*
 * Tests JobSnapshot, which holds the last job list read and turns each new reading into JobChange
 * entries: an action ("New", "Modified" or "Deleted") and the job's buildJobDetailRecord text. The
 * snapshot must first be seeded with reset. After that, update takes a whole list and updatePart
 * takes a partial reading naming the job ids it covers. Both may also take jobs the history shows
 * as ended and jobs the notices told of. A cost test checks that per-job and per-printer calls do
 * not walk the jobs held.
 */
#include "jobmonitor/JobSnapshot.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "FakePrintSystem.h"
#include "jobmonitor/JobDetailRecord.h"

namespace hlv {
namespace {

using test::sampleJob;

TEST(JobSnapshot_Reset, JobsPresentAtStartAreNotReported)
{
    // Jobs given to reset are taken as already known, so an identical list afterwards yields no
    // change.
    JobSnapshot snapshot;
    snapshot.reset({sampleJob(1), sampleJob(2)});
    EXPECT_EQ(snapshot.size(), 2);
    EXPECT_TRUE(snapshot.update({sampleJob(1), sampleJob(2)}).isEmpty());
}

TEST(JobSnapshot_Update, NewModifiedDeleted_DeletedCarriesLastState)
{
    JobSnapshot snapshot;
    // Seeding with an empty list still has to come before update.
    snapshot.reset({});

    PrintJobInfo job = sampleJob(10);
    QList<JobChange> changes = snapshot.update({job});
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0), (JobChange{QStringLiteral("New"), buildJobDetailRecord(job)}));

    // Changing any field that goes into the record makes the job count as Modified.
    job.PagesPrinted = 2;
    job.StatusMask = 16;
    changes = snapshot.update({job});
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0), (JobChange{QStringLiteral("Modified"), buildJobDetailRecord(job)}));

    // Unchanged: nothing to report.
    EXPECT_TRUE(snapshot.update({job}).isEmpty());

    // The Deleted record is the one last seen, so its first field is the status mask 16 set above.
    changes = snapshot.update({});
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).action, QStringLiteral("Deleted"));
    EXPECT_EQ(changes.at(0).record, buildJobDetailRecord(job));
    EXPECT_TRUE(changes.at(0).record.startsWith(QStringLiteral("16|")));
    EXPECT_EQ(snapshot.size(), 0);
}

TEST(JobSnapshot_Update, MixedChanges_ServerOrderThenDeletedInLastOrder)
{
    JobSnapshot snapshot;
    snapshot.reset({sampleJob(1), sampleJob(2), sampleJob(3), sampleJob(4)});

    PrintJobInfo changed = sampleJob(3);
    changed.Priority = 99;
    // Job 1 is unchanged and is not reported. New and Modified come in the order of the new list,
    // then Deleted jobs in the order of the previous list: 5, 3, then 2 and 4.
    const QList<JobChange> changes = snapshot.update({sampleJob(5), changed, sampleJob(1)});
    QStringList seen;
    for (const JobChange& c : changes) {
        // Field 10 of a record is the job id.
        seen << c.action + QLatin1Char(' ') + c.record.section(QLatin1Char('|'), 10, 10);
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("New 5"), QStringLiteral("Modified 3"), QStringLiteral("Deleted 2"),
                                 QStringLiteral("Deleted 4")}));
}

TEST(JobSnapshot_Update, SameIdOnTwoQueues_AreTwoJobs)
{
    JobSnapshot snapshot;
    snapshot.reset({sampleJob(1)});
    // A job is keyed by id together with Name, which holds "queue, id". The same id under another
    // queue name is a separate job, and only that one is New.
    PrintJobInfo other = sampleJob(1);
    other.Name = QStringLiteral("Plotter, 1");
    const QList<JobChange> changes = snapshot.update({sampleJob(1), other});
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).action, QStringLiteral("New"));
    EXPECT_TRUE(changes.at(0).record.endsWith(QStringLiteral("|Plotter, 1")));
}

// A job that leaves the list leaves with its state now wherever that is known: moved to
// another queue, ended as the server's history or its notices tell, else as last seen.
TEST(JobSnapshot_Gone, DeletedCarriesTheStateNow)
{
    PrintJobInfo stuck = sampleJob(1);
    stuck.StatusMask = JobStatus::Error; // waiting on a stopped printer
    PrintJobInfo moved = sampleJob(1);
    moved.Name = QStringLiteral("Plotter, 1");
    moved.StatusMask = 0;
    PrintJobInfo printed = sampleJob(1);
    printed.StatusMask = JobStatus::Printed;
    printed.PagesPrinted = 3;
    printed.ended = true;
    // This is a notice without a list entry: only id, name, status and ended are set.
    PrintJobInfo told; // a notice: the job ended on the queue it was moved to
    told.JobId = 1;
    told.Name = QStringLiteral("Plotter, 1");
    told.StatusMask = JobStatus::Printed;
    told.ended = true;
    PrintJobInfo lastSeenPrinted = stuck;
    lastSeenPrinted.StatusMask = JobStatus::Printed;
    PrintJobInfo movedUnderOldName = moved;
    // A moved job leaves under its old name but with its state now, status 0 rather than Error.
    movedUnderOldName.Name = stuck.Name;

    struct Case
    {
        const char* name;
        // `listed` is the current list, `ended` the server's history, and `told` the notices.
        QList<PrintJobInfo> listed, ended, told;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"moved",
         {moved},
         {},
         {},
         {QStringLiteral("New ") + buildJobDetailRecord(moved),
          QStringLiteral("Deleted ") + buildJobDetailRecord(movedUnderOldName)}},
        {"ended, in the history", {}, {printed}, {}, {QStringLiteral("Deleted ") + buildJobDetailRecord(printed)}},
        {"ended, told", {}, {}, {told}, {QStringLiteral("Deleted ") + buildJobDetailRecord(lastSeenPrinted)}},
        {"nothing known", {}, {}, {}, {QStringLiteral("Deleted ") + buildJobDetailRecord(stuck)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs both as a whole update and as updatePart covering job 1, and both must
        // give the same changes.
        for (const bool whole : {false, true}) {
            JobSnapshot snapshot;
            snapshot.reset({stuck});
            const QList<JobChange> changes = whole ? snapshot.update(c.listed, c.ended, c.told)
                                                   : snapshot.updatePart(c.listed, {1}, {}, c.ended, c.told);
            QStringList seen;
            for (const JobChange& change : changes) {
                seen << change.action + QLatin1Char(' ') + change.record;
            }
            EXPECT_EQ(seen, c.expected) << (whole ? "whole" : "part");
        }
    }
}

// A job that came and ended between two readings is reported New and then Deleted, with
// what the history keeps of it or, forgotten there, what the notices told.
TEST(JobSnapshot_CameAndWent, NewThenDeleted)
{
    PrintJobInfo printed = sampleJob(4);
    printed.StatusMask = JobStatus::Printed;
    printed.ended = true;
    PrintJobInfo told;
    told.JobId = 5;
    told.Name = QStringLiteral("Laser, 5");
    told.Document = QStringLiteral("quick");
    told.StatusMask = JobStatus::Printed;
    told.ended = true;
    PrintJobInfo stillThere = told; // told of, and still listed: an ordinary new job
    stillThere.JobId = 6;
    stillThere.Name = QStringLiteral("Laser, 6");
    stillThere.ended = false;

    JobSnapshot snapshot;
    snapshot.reset({});
    // Job 6 is listed and told of, so it is an ordinary New. Jobs 4 and 5 are covered but absent
    // from the list, so each comes New and then Deleted: 4 from the history, 5 from its notice.
    // Only job 6 stays held, which is why size is 1.
    const QList<JobChange> changes = snapshot.updatePart({stillThere}, {4, 5, 6}, {}, {printed}, {told, stillThere});
    EXPECT_EQ(changes, (QList<JobChange>{{QStringLiteral("New"), buildJobDetailRecord(stillThere)},
                                         {QStringLiteral("New"), buildJobDetailRecord(printed)},
                                         {QStringLiteral("Deleted"), buildJobDetailRecord(printed)},
                                         {QStringLiteral("New"), buildJobDetailRecord(told)},
                                         {QStringLiteral("Deleted"), buildJobDetailRecord(told)}}));
    EXPECT_EQ(snapshot.size(), 1);
}

// What a notice of one job or one printer costs does not grow with the jobs held: the
// snapshot reaches the job by its id and the printer's jobs by their queue, and walks no
// other job. A ratio of two sizes 20 times apart, with a wide margin.
TEST(JobSnapshot_Cost, OneJobOrPrinterChanged_CostIndependentOfTheJobsHeld)
{
    // Builds `held` paused jobs plus one printing job on "Plotter". It then times 200 rounds of
    // single-job and printer calls against that snapshot.
    const auto costOf = [](int held) {
        QList<PrintJobInfo> jobs;
        for (int i = 1; i <= held; ++i) {
            PrintJobInfo job = sampleJob(i);
            job.StatusMask = JobStatus::Paused;
            jobs.append(job);
        }
        PrintJobInfo printing = sampleJob(held + 1);
        printing.Name = QStringLiteral("Plotter, %1").arg(printing.JobId);
        printing.ownStatus = JobStatus::Printing;
        printing.StatusMask = JobStatus::Printing;
        jobs.append(printing);
        JobSnapshot snapshot;
        snapshot.reset(jobs);
        // Any nonzero printer status turns a job to Error; zero keeps the job's own status.
        const auto derive = [](quint32 own, quint32 printer) {
            return printer != 0 ? JobStatus::Error : own;
        };
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 200; ++i) {
            printing.PagesPrinted = i + 1;
            EXPECT_EQ(snapshot.updatePart({printing}, {printing.JobId}, {}).size(), 1);
            EXPECT_TRUE(snapshot.followsPrinter(QStringLiteral("Plotter")));
            // On odd rounds printer status 1 turns the printing job to Error, giving one change.
            // On even rounds status 0 gives back the Printing state that updatePart just set,
            // giving none.
            EXPECT_EQ(snapshot.updateQueueStatus(QStringLiteral("Plotter"), quint32(i % 2), derive).size(), i % 2);
            EXPECT_EQ(snapshot.printingIds().size(), 1);
            EXPECT_TRUE(snapshot.spoolingIds().isEmpty());
        }
        return clock.nsecsElapsed();
    };
    const qint64 few = costOf(1000);
    const qint64 many = costOf(20000);
    // Holding 20 times the jobs must cost less than 4 times the time. If the calls scaled with the
    // jobs held, the ratio would be near 20.
    EXPECT_LT(many, few * 4) << "1,000 jobs held: " << few / 1000 << " us, 20,000: " << many / 1000 << " us";
}

} // namespace
} // namespace hlv
