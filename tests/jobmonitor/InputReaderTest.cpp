#include "jobmonitor/InputReader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/WaitFor.h"

namespace hlv {
namespace {

TEST(InputReader_Pipe, LinesInOrderThenClosed)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // No exit deadline here: ending the process would end the test run.
    InputReader reader(fds[0], -1);
    QList<QByteArray> lines;
    bool closed = false;
    QObject::connect(&reader, &InputReader::lineReceived, [&](const QByteArray& l) { lines << l; });
    QObject::connect(&reader, &InputReader::inputClosed, [&] { closed = true; });
    reader.start();

    const QByteArray input = "StartMonitor\tsrv\nStop";
    ASSERT_EQ(::write(fds[1], input.constData(), static_cast<size_t>(input.size())), input.size());
    ASSERT_TRUE(test::waitFor([&] { return lines.size() == 1; }));
    ASSERT_EQ(::write(fds[1], "Monitor\n", 8), 8);
    ::close(fds[1]);
    ASSERT_TRUE(test::waitFor([&] { return closed; }));
    EXPECT_TRUE(reader.wait(5000));
    ::close(fds[0]);
    EXPECT_EQ(lines, (QList<QByteArray>{"StartMonitor\tsrv", "StopMonitor"}));
}

// A line longer than the bound is dropped as it comes, however it is split, and the lines
// around it arrive; a line at the bound is kept.
TEST(InputReader_Pipe, LineOverTheBound_DroppedLinesAroundItKept)
{
    constexpr qsizetype kBound = 64;
    const QList<QByteArray> pieces = {QByteArray(kBound, 'b') + "\n" + QByteArray(100, 'a'), QByteArray(3000, 'a'),
                                      QByteArray(100, 'a') + "\nok\n"};
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    InputReader reader(fds[0], -1, nullptr, kBound);
    QList<QByteArray> lines;
    bool closed = false;
    QObject::connect(&reader, &InputReader::lineReceived, [&](const QByteArray& l) { lines << l; });
    QObject::connect(&reader, &InputReader::inputClosed, [&] { closed = true; });
    reader.start();
    for (const QByteArray& piece : pieces) {
        ASSERT_EQ(::write(fds[1], piece.constData(), static_cast<size_t>(piece.size())), piece.size());
    }
    ::close(fds[1]);
    ASSERT_TRUE(test::waitFor([&] { return closed; }));
    EXPECT_TRUE(reader.wait(5000));
    ::close(fds[0]);
    EXPECT_EQ(lines, (QList<QByteArray>{QByteArray(kBound, 'b'), "ok"}));
}

} // namespace
} // namespace hlv
