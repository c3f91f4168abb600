#pragma once

#include <cstdio>

#include <QLatin1String>
#include <QSet>
#include <QString>

#include "platform/PrintSystem.h"

namespace hlv {

// What an operator's action shows in the status bar when its server did not do it (refused
// it, or failed it): the action's own status text, "failed" and the server's words.
inline QString actionFailedText(QLatin1String action, const PrintResult& result)
{
    return QString(action).trimmed() + QStringLiteral(" failed: ") + result.error + QLatin1Char(' ');
}

// Troubles that are told once per episode: an episode of a key starts at its first failure
// and ends at its next success.
class TroubleEpisodes
{
public:
    // True when the failure of key starts an episode (it is to be told); false while the
    // episode goes on.
    bool failed(const QString& key)
    {
        if (m_open.contains(key)) {
            return false;
        }
        m_open.insert(key);
        return true;
    }
    void succeeded(const QString& key) { m_open.remove(key); }
    bool open(const QString& key) const { return m_open.contains(key); }

private:
    QSet<QString> m_open;
};

} // namespace hlv
