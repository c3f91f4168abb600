/*
 * Reads raw chunks from the descriptor on its own thread, splits them into lines through
 * wire::LineBuffer and emits each line as lineReceived. Lines over the limit are dropped, with a
 * note on stderr. At end of input or a read error it emits inputClosed and, unless the deadline is
 * negative, sleeps that long and ends the whole process with status 0.
 */
#include "InputReader.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include "WireProtocol.h"

namespace hlv {

InputReader::InputReader(int fd, int exitDeadlineMs, QObject* parent, qsizetype mostLineBytes)
    : QThread(parent)
    , m_fd(fd)
    , m_exitDeadlineMs(exitDeadlineMs)
    , m_mostLineBytes(mostLineBytes)
{}

void InputReader::run()
{
    wire::LineBuffer buffer;
    bool dropping = false; // within a line too long
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
        // A read interrupted by a signal is retried, not taken as the end of input.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means end of input; any other error ends the reading too.
        if (got <= 0) {
            break;
        }
        QByteArrayView bytes(chunk, static_cast<qsizetype>(got));
        if (dropping) {
            // The rest of a line too long is passed over up to its end.
            const qsizetype end = bytes.indexOf('\n');
            if (end < 0) {
                continue;
            }
            dropping = false;
            // The bytes after the newline start a fresh line.
            bytes = bytes.sliced(end + 1);
        }
        buffer.append(bytes.toByteArray());
        QByteArray line;
        const auto drop = [this] {
            std::fprintf(stderr, "HlvJobMonitor: an input line longer than %lld bytes was dropped.\n",
                         static_cast<long long>(m_mostLineBytes));
        };
        while (buffer.takeLine(line)) {
            if (line.size() > m_mostLineBytes) {
                drop();
                continue;
            }
            Q_EMIT lineReceived(line);
        }
        // A partial line that already exceeds the limit is discarded now, so the held part stays
        // near the limit rather than growing until its newline comes.
        if (buffer.partialLineSize() > m_mostLineBytes) {
            buffer.clear();
            dropping = true;
            drop();
        }
    }
    Q_EMIT inputClosed();
    if (m_exitDeadlineMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_exitDeadlineMs));
        // _Exit skips destructors and atexit handlers.
        std::_Exit(0);
    }
}

} // namespace hlv
