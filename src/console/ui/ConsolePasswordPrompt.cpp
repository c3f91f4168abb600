#include "console/ui/ConsolePasswordPrompt.h"

#include <memory>
#include <mutex>

#include <QObject>
#include <QSet>
#include <QThread>

#include "console/access/PrintWorker.h"
#include "platform/Dialogs.h"

namespace hlv {

PrintSystem::PasswordPrompt consolePasswordPrompt(Dialogs& dialogs, QObject* window, FILE* errors, bool unattendedRun)
{
    // The servers refused since the operator last gave a password for them: each is said on
    // errors once.
    struct Refused
    {
        std::mutex mutex;
        QSet<QString> servers;
    };
    auto refused = std::make_shared<Refused>();
    QThread* windowThread = window->thread();
    return [&dialogs, windowThread, errors, refused, unattendedRun](const QString& server,
                                                                    const QString& user) -> std::optional<QString> {
        const QString prompt = QStringLiteral("Password for %1 on %2:").arg(user, server);
        const QString title = QStringLiteral("Halvern");
        const bool onWindow = QThread::currentThread() == windowThread;
        const bool operatorWaits =
            !unattendedRun && (onWindow || (PrintWorker::onLane() && PrintWorker::currentCallAttended()));
        if (!operatorWaits) {
            const std::lock_guard lock(refused->mutex);
            if (!refused->servers.contains(server)) {
                refused->servers.insert(server);
                std::fprintf(errors, "hlv: %s wants a password for %s; refused: no operator waits for this call\n",
                             qUtf8Printable(server), qUtf8Printable(user));
                std::fflush(errors);
            }
            return std::nullopt;
        }
        const auto ask = [&dialogs, prompt, title] {
            return dialogs.passwordBox(prompt, title);
        };
        // From a lane of the print worker the box opens from the window's event loop while the
        // lane waits; a rebind, a drop or the close ends the wait with nothing.
        const std::optional<QString> answer = onWindow ? ask() : PrintWorker::askWindow(ask);
        if (answer) {
            const std::lock_guard lock(refused->mutex);
            refused->servers.remove(server);
        }
        return answer;
    };
}

} // namespace hlv
