/*
 * Builds report pages as HTML text and writes them to disk. htmlText escapes every value the
 * ReportFrame pieces insert, while heading lines and table markup pass through unchanged.
 * ReportFile collects a page as UTF-8, either in memory or, given a target, in a temporary file
 * beside that target, writing its buffer out in blocks. commit() then copies the collected bytes
 * into an AtomicFile that replaces the report, with a byte-order mark first when any byte exceeds
 * 0x7F. ReportWriter wraps commit() with the busy flags of the connection surface; on failure it
 * tells the report window, and otherwise it can open the page through the shell.
 */
#include "console/reports/ReportFrame.h"

#include <QDebug>
#include <QDir>
#include <QTemporaryFile>

#include "console/access/ConnectionSurface.h"
#include "console/reports/ReportWindow.h"
#include "platform/AtomicFile.h"
#include "platform/Shell.h"

namespace hlv {

QString GetShowHideScript()
{
    // Each entry becomes one line of the script; the loop below appends CR LF after every entry,
    // the last one included.
    static const char* const lines[] = {
        "<script language='javascript'>",
        "<!--",
        "var state = 'none';",
        "function showhide(layer_ref) {",
        "if (state == 'block') {",
        "state = 'none';",
        "}",
        "else {",
        "state = 'block';",
        "}",
        "if (document.all) { //IS IE 4 or 5 (or 6 beta)",
        "eval( 'document.all.' + layer_ref + '.style.display = state');",
        "}",
        "if (document.layers) { //IS NETSCAPE 4 or below",
        "document.layers[layer_ref].display = state;",
        "}",
        "if (document.getElementById &&!document.all) {",
        "hza = document.getElementById(layer_ref);",
        "hza.style.display = state;",
        "}",
        "}",
        "//-->",
        "</script>",
    };
    QString script;
    for (const char* line : lines) {
        script += QLatin1String(line) + QLatin1String("\r\n");
    }
    return script;
}

QString htmlText(const QString& value)
{
    QString out;
    // Reserving the input length covers the common case of text without markup; each replacement
    // only lengthens the result.
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        // Each input character is replaced at most once in this single pass, so input that already
        // reads "&lt;" becomes "&amp;lt;" and is shown literally rather than as "<".
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace ReportFrame {

QString pageHead(const QString& title, bool withScript, const ReportSettings& settings, const QString& headingLine)
{
    QString page = QStringLiteral("<html><head><title>") + htmlText(title) + QStringLiteral("</title>");
    if (withScript) {
        page += GetShowHideScript();
    }
    // Company and Tagline are escaped here but headingLine is not: callers pass markup such as an
    // h2 element and escape the values inside it themselves.
    page += QStringLiteral("</head><body align='center' style='color: #000080'><h1>") + htmlText(settings.Company) +
            QStringLiteral(" </h1><em style='color: #008000'>") + htmlText(settings.Tagline) + QStringLiteral("</em>") +
            headingLine + QStringLiteral("<table align='center'><tr><td>");
    return page;
}

QString pageTail()
{
    return QStringLiteral("</td></tr></table></body></html>");
}

QString tableOpening(bool withParagraph)
{
    return withParagraph ? QStringLiteral("<p><table border=1 cellpadding=2 cellspacing=0>")
                         : QStringLiteral("<table border=1 cellpadding=2 cellspacing=0>");
}

QString titleRow(int columns, const char* colour, const QString& caption)
{
    // columns becomes the colspan, so the caption spans the whole table; for example, 10 and
    // "Jobs" give colspan=10 around the text Jobs. colour is inserted unescaped and is expected to
    // be a plain value such as kPrinterTitleColour.
    return QStringLiteral("<tr><th align='center' colspan=") + QString::number(columns) +
           QStringLiteral(" style='border-width: 0px; background-color: ") + QLatin1String(colour) +
           QStringLiteral("'>") + htmlText(caption) + QStringLiteral("</th></tr>");
}

QString headerRow(const QStringList& headers)
{
    QString row = QStringLiteral("<tr style='border-width: 1px; background-color: #C0C0C0'>");
    for (const QString& header : headers) {
        row += QStringLiteral("<th>") + htmlText(header) + QStringLiteral("</th>");
    }
    return row + QStringLiteral("</tr>");
}

QString cell(const QString& value)
{
    return QStringLiteral("<td>") + htmlText(value) + QStringLiteral("</td>");
}

} // namespace ReportFrame

QString reportFilePath(const ReportSettings& settings, const QString& fileName)
{
    // The folder and file name are joined with no separator added, so the separator has to come
    // from one of them; outputFilePath receives the joined text and gives the path used.
    return outputFilePath(settings.ReportPath + fileName);
}

bool writeReportFile(const QString& path, const QString& page, QString* error)
{
    // A ReportFile without a target keeps the page in memory, so this produces the same bytes as a
    // spooled page, at the cost of one UTF-8 copy.
    ReportFile file;
    file << page;
    return file.commit(path, error);
}

namespace {
// Buffer size at which a spooled page is written out: 1 << 18 is 262144 bytes. The constructor
// reserves a quarter more, so an append that crosses the threshold by up to 65536 bytes needs no
// new allocation.
constexpr qsizetype kReportBlock = 1 << 18;
}

ReportFile::ReportFile() = default;

// QTemporaryFile replaces the XXXXXX with a unique suffix, so the spool is named after the target
// plus ".hlv-" and six characters, in the target's own folder.
ReportFile::ReportFile(const QString& target)
    : m_temp(std::make_unique<QTemporaryFile>(target + QStringLiteral(".hlv-XXXXXX")))
{
    // The page is spooled beside the report it becomes, so a report needs room in its own
    // folder only. A folder that takes no file fails the report (by the report's path)
    // rather than filling memory with the page.
    if (!m_temp->open()) {
        m_failed = true;
        m_error = QStringLiteral("cannot create a file beside %1: %2").arg(target, m_temp->errorString());
        // With m_temp gone and m_failed set, flush() discards every later append and commit()
        // reports m_error instead of writing.
        m_temp.reset();
    }
    m_buffer.reserve(static_cast<size_t>(kReportBlock + kReportBlock / 4));
}

ReportFile::~ReportFile() = default;

void ReportFile::noteNonAscii(QByteArrayView text)
{
    // One byte above 0x7F is enough to require the byte-order mark, so once it is found later text
    // is not scanned again.
    if (!m_ascii) {
        return;
    }
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) {
            m_ascii = false;
            return;
        }
    }
}

ReportFile& ReportFile::operator<<(const QString& text)
{
    appendUtf8(text.toUtf8());
    return *this;
}

void ReportFile::appendUtf8(QByteArrayView text)
{
    noteNonAscii(text);
    m_buffer.append(text.data(), static_cast<size_t>(text.size()));
    // Only a buffer holding a full block is written here; smaller pages stay buffered until text()
    // or commit() force the write.
    flush(false);
}

void ReportFile::appendEscapedUtf8(QByteArrayView text)
{
    noteNonAscii(text);
    // plain marks the start of the bytes not yet copied. At each markup byte the run before it is
    // copied, then the entity. For "a<b", at i = 1 "a" and "&lt;" are copied and plain becomes 2;
    // the final append copies "b". Multi-byte UTF-8 sequences never contain these ASCII bytes, so
    // they pass through intact.
    qsizetype plain = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\'':
            entity = "&#39;";
            break;
        default:
            continue;
        }
        m_buffer.append(text.data() + plain, static_cast<size_t>(i - plain));
        m_buffer.append(entity);
        plain = i + 1;
    }
    m_buffer.append(text.data() + plain, static_cast<size_t>(text.size() - plain));
    flush(false);
}

void ReportFile::flush(bool always)
{
    // After a failure nothing more reaches the spool, but the buffer is still emptied so that
    // memory stops growing for the rest of the page.
    if (m_failed) {
        m_buffer.clear();
        return;
    }
    // Without a spool file the buffer is the page itself and is never cleared here. With a spool,
    // only a full block is written unless always is set.
    if (!m_temp || m_buffer.empty() || (!always && m_buffer.size() < static_cast<size_t>(kReportBlock))) {
        return;
    }
    const auto size = static_cast<qint64>(m_buffer.size());
    // Once m_failed is set, flush() returns early from then on, so m_error keeps the first write
    // failure.
    if (m_temp->write(m_buffer.data(), size) != size) {
        m_failed = true;
        m_error = QStringLiteral("cannot write %1: %2").arg(m_temp->fileName(), m_temp->errorString());
    }
    m_buffer.clear();
}

QString ReportFile::text()
{
    if (!m_temp) {
        // In memory the buffer is decoded without being consumed, so text() can be called
        // repeatedly.
        return QString::fromUtf8(m_buffer.data(), static_cast<qsizetype>(m_buffer.size()));
    }
    // The buffer is written first so that the file holds the whole page. The position is restored
    // to the end afterwards so that later appends continue after the text just read.
    flush(true);
    m_temp->seek(0);
    const QByteArray bytes = m_temp->readAll();
    m_temp->seek(m_temp->size());
    return QString::fromUtf8(bytes);
}

bool ReportFile::commit(const QString& path, QString* error)
{
    // The closing CR LF goes through appendUtf8, so it lands in the buffer or spool like any other
    // text.
    appendUtf8("\r\n");
    flush(true);
    // The old page is replaced only by a page that reached the disk whole; a folder that
    // takes no new file keeps the old page. Nothing at the path is followed: the report
    // folder may be shared with other accounts.
    if (m_temp && !m_failed && (!m_temp->flush() || !m_temp->seek(0))) {
        m_failed = true;
        m_error = QStringLiteral("cannot write %1: %2").arg(m_temp->fileName(), m_temp->errorString());
    }
    AtomicFile file(path, ReplaceTarget::NameOnly);
    bool ok = !m_failed && file.open();
    // The byte-order mark goes first, ahead of any page byte, and only when noteNonAscii saw a
    // byte above 0x7F.
    if (ok && !m_ascii) {
        ok = file.write("\xEF\xBB\xBF");
    }
    // Each step is chained on ok, so after the first failing step nothing more is written and
    // file.commit() is not reached.
    if (!m_temp) {
        ok = ok && file.write(QByteArrayView(m_buffer.data(), static_cast<qsizetype>(m_buffer.size())));
    }
    if (ok && m_temp) {
        ok = file.writeFrom(m_temp->handle(), m_temp->size());
    }
    // The spool goes before the page is committed: its room is the page's.
    m_temp.reset();
    if (!ok || !file.commit()) {
        // m_error is reported when a spool step failed, since that was the first cause; otherwise
        // the AtomicFile's own message is used. The message is both logged and handed to the
        // caller.
        const QString why = m_failed ? m_error : file.errorString();
        qWarning().noquote() << "hlv: report:" << why;
        if (error) {
            *error = why;
        }
        return false;
    }
    return true;
}

ReportWriter::ReportWriter(ConnectionSurface& pointers, Shell& shell, ReportWindow* window)
    : m_pointers(pointers)
    , m_shell(shell)
    , m_window(window)
{}

void ReportWriter::begin()
{
    // Both flags are set together here and cleared together in finish(); a begin() with no
    // finish() leaves them set.
    m_pointers.setMainBusy(true);
    m_pointers.setJobListBusy(true);
}

bool ReportWriter::finish(const QString& path, const QString& page, bool open)
{
    ReportFile file;
    file << page;
    return finish(path, file, open);
}

bool ReportWriter::finish(const QString& path, ReportFile& page, bool open)
{
    QString why;
    // The commit runs before the flags are cleared, so the busy indication lasts through the
    // write.
    const bool written = page.commit(path, &why);
    m_pointers.setMainBusy(false);
    m_pointers.setJobListBusy(false);
    // A page that was not written is said so; the page of an earlier run is not shown as
    // if it were this one.
    if (!written) {
        if (m_window) {
            m_window->reportNotWritten(path, why);
        }
        return false;
    }
    if (open) {
        // The report methods pass !Quiet here, so a quiet report is written but not opened.
        m_shell.open(path);
    }
    return true;
}

} // namespace hlv
