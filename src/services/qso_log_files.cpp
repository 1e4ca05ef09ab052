#include "services/qso_log_files.h"

#include "platform/atomic_file.h"
#include "platform/huge_pages.h"
#include "services/qso_log_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThreadPool>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qso_log_files {

namespace {

// An open descriptor on the file a parsed copy was made from. While it is
// held the system cannot give the file's inode number to another file (as it
// would once a second running copy's saves push the file out of the backups),
// so a path that shows the remembered device and inode names that very file.
class HeldFile {
public:
    HeldFile() = default;
    // Opened without waiting, so a pipe put in the log's place cannot block the store.
    explicit HeldFile(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK))
    {
    }
    int fd() const { return m_fd; }
    HeldFile(HeldFile &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    HeldFile &operator=(HeldFile &&other) noexcept
    {
        if (this != &other) {
            close();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~HeldFile() { close(); }

    std::optional<atomic_file::FileIdentity> identity() const
    {
        return m_fd >= 0 ? atomic_file::identityOf(m_fd) : std::nullopt;
    }

private:
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
};

// The last log this process read or wrote, kept parsed while the main file is
// the same file, with its bytes, so a write copies each unchanged record's
// text instead of writing it again. Only the store's one thread touches it.
struct ParsedCopy {
    QString path;
    HeldFile file;
    atomic_file::FileIdentity identity;
    QList<QsoRecord> records;
    std::vector<qint64> keys;
    // A change after the copy was made might keep the file's identity, so the
    // bytes are compared before the copy is used.
    bool racy = true;
    QByteArray bytes;
    // Each record's text in bytes (qso_log_codec::Span), in the records' order.
    std::vector<qso_log_codec::Span> spans;
};

std::optional<ParsedCopy> &parsedCopy()
{
    static std::optional<ParsedCopy> copy;
    return copy;
}

// Times closer than this to the moment a copy is made may not tell a later
// change apart (coarse kernel ticks; whole seconds on some disks).
constexpr qint64 kRacyWindowNs = 2'000'000'000;

bool isRecent(qint64 sec, qint64 nsec)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return (qint64(now.tv_sec) - sec) * 1'000'000'000 + (now.tv_nsec - nsec) < kRacyWindowNs;
}

// How the copy came to be, which decides what its identity can prove.
enum class Origin { read, written };

bool isRacy(const atomic_file::FileIdentity &id, Origin origin)
{
    if (origin == Origin::read) {
        // Every change sets the change time, which nobody can set back: once
        // its tick is over, a later change shows in it.
        return isRecent(id.ctimeSec, id.ctimeNsec) || isRecent(id.mtimeSec, id.mtimeNsec);
    }
    // Written here and dated before the window: a later write dates it anew,
    // and a time set back changes the change time, unless both fall in the
    // tick of the rename. On a disk that keeps whole seconds that tick is a
    // second long, so such a file's bytes are always compared.
    const bool wholeSeconds = id.mtimeNsec == 0 && id.ctimeNsec == 0;
    return wholeSeconds || isRecent(id.mtimeSec, id.mtimeNsec);
}

// A log this process writes is dated a little before the racy window: any
// later write in place, however soon, dates the file anew, so the file's
// identity alone tells that it is still the one written and the next operation
// need not read it back. Only a hint: without it the bytes are compared as for
// any new file. (The change time cannot be dated back; it catches a time set
// back by hand instead.)
void dateBeforeRacyWindow(int fd)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const timespec times[2] = {{0, UTIME_OMIT}, {now.tv_sec - 3, now.tv_nsec}};
    ::futimens(fd, times);
}

// The bytes of the log before the last write, kept as room for the next one:
// memory written before costs no page faults, and a large log is tens of megabytes.
QByteArray &spareBytes()
{
    static QByteArray spare;
    return spare;
}

void remember(const QString &path, HeldFile file, const atomic_file::FileIdentity &id, Origin origin,
              QList<QsoRecord> records, std::vector<qint64> keys, QByteArray bytes,
              std::vector<qso_log_codec::Span> spans)
{
    const bool racy = isRacy(id, origin);
    parsedCopy() = ParsedCopy{path,          std::move(file),  id,    std::move(records), std::move(keys), racy,
                              std::move(bytes), std::move(spans)};
}

// A copy of records in memory of its own, with room for one more in front: a
// new contact goes in front, and a list without room there is moved along whole.
QList<QsoRecord> ownCopy(const QList<QsoRecord> &records)
{
    QList<QsoRecord> copy;
    copy.reserve(records.size() + 1);
    huge_pages::advise(copy.constData(), size_t(copy.capacity()) * sizeof(QsoRecord));
    copy.append(QsoRecord());
    copy.append(records);
    copy.removeFirst(); // leaves its place free in front
    return copy;
}

} // namespace

struct LogFiles::WrittenFile {
    HeldFile file;
    atomic_file::FileIdentity identity;
};

void readyForNextWrite()
{
    std::optional<ParsedCopy> &copy = parsedCopy();
    if (!copy)
        return;
    if (!copy->records.isDetached())
        copy->records = ownCopy(copy->records);
    QByteArray &spare = spareBytes();
    const qsizetype room = copy->bytes.size() + copy->bytes.size() / 64 + 4096;
    if (spare.capacity() < room || !spare.isDetached()) {
        QByteArray fresh(room, Qt::Uninitialized);
        huge_pages::advise(fresh.constData(), size_t(room));
        std::memset(fresh.data(), 0, size_t(room));
        fresh.truncate(0);
        spare = std::move(fresh);
    }
}

LogFiles::LogFiles(QString main, qso_log_write::FileSystem &fs, bool readOnly, qso_log_write::Problem unreachable,
                   QString where)
    : m_main(std::move(main)), m_fs(fs), m_readOnly(readOnly), m_unreachable(unreachable), m_where(std::move(where))
{
}

QStringList LogFiles::candidates() const
{
    // A .bak4 is there only when a save was cut short while the oldest
    // backup stood aside: it is read as the oldest backup.
    return {m_main,
            m_main + QStringLiteral(".tmp"),
            m_main + QStringLiteral(".bak1"),
            m_main + QStringLiteral(".bak2"),
            m_main + QStringLiteral(".bak3"),
            m_main + QStringLiteral(".bak4")};
}

std::optional<QList<QsoRecord>> LogFiles::reuseParsedCopy(bool forWrite)
{
    std::optional<ParsedCopy> &copy = parsedCopy();
    if (!copy)
        return std::nullopt;
    const std::optional<atomic_file::FileIdentity> id = atomic_file::identityOf(m_main);
    if (copy->path != m_main || !id || !(*id == copy->identity)) {
        copy.reset();
        return std::nullopt;
    }
    if (copy->racy) {
        // Judged before the read: a change during it may fall in the same tick.
        const bool stillRacy = isRacy(*id, Origin::read);
        const std::optional<QByteArray> now = m_fs.read(m_main);
        if (!now || *now != copy->bytes) {
            copy.reset();
            return std::nullopt;
        }
        copy->racy = stillRacy;
    }
    if (!forWrite) {
        m_baseBytes = copy->bytes;
        m_baseSpans = copy->spans;
        m_baseKeys = copy->keys;
        return copy->records;
    }
    // The operation writes a new log, which replaces the copy: its parts
    // move to the operation rather than being copied.
    m_baseBytes = std::move(copy->bytes);
    m_baseSpans = std::move(copy->spans);
    m_baseKeys = std::move(copy->keys);
    QList<QsoRecord> records = std::move(copy->records);
    copy.reset();
    return records;
}

bool LogFiles::readable(const QString &path, int i)
{
    if (i == 0)
        return QFile::exists(path);
    return i == 1 ? qso_log_paths::isOwnSave(path) : qso_log_paths::usableSideFile(path);
}

std::optional<QList<QsoRecord>> LogFiles::readLog(ReadReport &out, bool forWrite)
{
    out.readDone = true;
    out.notice.reset();
    m_baseBytes.clear();
    m_baseSpans.clear();
    m_baseKeys.clear();
    m_mainUnreadable = false;
    m_mainNotKept = false;
    m_tmpUnrecovered = false;
    if (m_unreachable != qso_log_write::Problem::none) {
        // Not an empty log: the log is elsewhere, out of reach for now.
        out.linkMissing = true;
        out.notice = qso_log_write::noticeOf(m_unreachable, m_where);
        return std::nullopt;
    }
    bool anyExisted = false;
    const QStringList paths = candidates();
    for (int i = 0; i < paths.size(); ++i) {
        if (i == 0) {
            if (auto reused = reuseParsedCopy(forWrite))
                return reused;
        }
        if (!readable(paths[i], i))
            continue;
        // Held and known before reading: a file replaced meanwhile has another identity.
        HeldFile held = i == 0 && !forWrite ? HeldFile(m_main) : HeldFile();
        const std::optional<atomic_file::FileIdentity> identity = held.identity();
        anyExisted = true;
        const std::optional<QByteArray> bytes = m_fs.read(paths[i]);
        auto decoded = bytes ? qso_log_codec::decode(*bytes) : std::nullopt;
        if (!decoded) {
            m_mainUnreadable = m_mainUnreadable || i == 0;
            continue;
        }
        std::optional<QList<QsoRecord>> list = decoded->records;
        m_baseBytes = *bytes;
        m_baseSpans = decoded->spans;
        m_baseKeys = decoded->keys;
        if (identity && !decoded->stampedAtRead)
            remember(m_main, std::move(held), *identity, Origin::read, std::move(decoded->records),
                     std::move(decoded->keys), *bytes, std::move(decoded->spans));
        // What the store could not read is kept aside before anything can
        // replace it: it may hold the newest contacts.
        const std::optional<QString> kept = m_mainUnreadable ? keepAside(m_main) : std::nullopt;
        m_mainNotKept = m_mainUnreadable && !kept;
        const QString keptNote =
            kept ? QStringLiteral(" The unreadable log is kept as ") + *kept + QLatin1Char('.') : QString();
        if (i == 1) {
            errno = 0;
            if (!m_readOnly && !m_mainNotKept && m_fs.rename(paths[1], m_main)) {
                m_mainUnreadable = m_mainNotKept = false;
            } else {
                m_tmpUnrecovered = true;
                m_tmpProblem = m_readOnly || m_mainNotKept ? qso_log_write::Problem::replaceRefused
                                                           : whyNotReplaced(errno);
            }
            out.notice =
                QStringLiteral("Recovered your most recent save after an unexpected shutdown. No data lost.") + keptNote;
        } else if (i >= 2) {
            out.notice = QStringLiteral("Main QSO log was unreadable. Recovered from backup (")
                + QFileInfo(paths[i]).fileName() + QStringLiteral("). Older copies retained.") + keptNote;
            // The kept copy may hold the newest contacts, which the import brings back.
            if (kept)
                *out.notice += QStringLiteral(" It is in the folder ") + QDir::toNativeSeparators(QFileInfo(m_main).absolutePath())
                    + QStringLiteral("; Import JSON on the QSO list page can read it.");
        }
        // Nothing is written over an unreadable log without a copy of it.
        if (forWrite && m_mainNotKept)
            return std::nullopt;
        return list;
    }
    if (anyExisted)
        return std::nullopt;
    return QList<QsoRecord>();
}

std::optional<QList<QsoRecord>> LogFiles::loadToWrite(ReadReport &out)
{
    out.writePrepared = true;
    out.quarantined.reset();
    out.loadFailed = false;
    if (auto list = readLog(out, true))
        return list;
    if (m_mainNotKept) {
        out.loadFailed = true;
        return std::nullopt;
    }
    if (m_unreachable != qso_log_write::Problem::none)
        return std::nullopt;
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    std::optional<QString> first;
    const QStringList paths = candidates();
    for (int i = 0; i < paths.size(); ++i) {
        if (!readable(paths[i], i))
            continue;
        // A folder at a side file's name holds no log to keep.
        if (i > 0 && QFileInfo(paths[i]).isDir())
            continue;
        const std::optional<QString> kept = keepAside(paths[i], stamp);
        if (!kept) {
            out.loadFailed = true;
            return std::nullopt;
        }
        if (!first)
            first = kept;
    }
    out.quarantined = first;
    return QList<QsoRecord>();
}

bool LogFiles::writeLog(QList<QsoRecord> records, std::optional<qsizetype> fresh, std::vector<qint64> keys)
{
    std::vector<qso_log_codec::Span> spans;
    const QByteArray bytes =
        qso_log_codec::encode(records, {m_baseBytes, &m_baseSpans}, &spans, std::exchange(spareBytes(), QByteArray()));
    if (m_baseBytes.isDetached())
        spareBytes() = std::move(m_baseBytes);
    m_baseBytes.clear();
    m_baseSpans.clear();
    std::optional<WrittenFile> written;
    if (!doAtomicSave(bytes, &written))
        return false;
    if (fresh) {
        const QByteArray alone = qso_log_codec::encode({records[*fresh]});
        auto read = qso_log_codec::decode(alone);
        if (!read || read->stampedAtRead || read->records.size() != 1)
            return true; // no parsed copy: a fresh read stamps it anew each time
        records[*fresh] = read->records.front();
        // Its text is what encode writes for it only when the read changed nothing.
        if (qso_log_codec::encode(read->records) != alone)
            spans[static_cast<size_t>(*fresh)].size = 0;
    }
    if (written) {
        if (keys.size() != static_cast<size_t>(records.size())) {
            keys.clear();
            keys.reserve(static_cast<size_t>(records.size()));
            for (const auto &r : std::as_const(records))
                keys.push_back(r.qsoDateTimeMs());
        } else if (fresh) {
            keys[static_cast<size_t>(*fresh)] = records[*fresh].qsoDateTimeMs();
        }
        qso_log_codec::sortNewestFirst(records, keys, &spans);
        remember(m_main, std::move(written->file), written->identity, Origin::written, std::move(records),
                 std::move(keys), bytes, std::move(spans));
    }
    return true;
}

bool LogFiles::doAtomicSave(const QByteArray &bytes, std::optional<WrittenFile> *written)
{
    const QString tmp = m_main + QStringLiteral(".tmp");
    const QString bak1 = m_main + QStringLiteral(".bak1");
    const QString bak2 = m_main + QStringLiteral(".bak2");
    const QString bak3 = m_main + QStringLiteral(".bak3");
    const QString bak4 = m_main + QStringLiteral(".bak4");
    parsedCopy().reset();
    if (m_readOnly || m_unreachable != qso_log_write::Problem::none)
        return false;
    // A save a read recovered from .tmp but could not put in place is in
    // .tmp alone: nothing may write over it, and a rename onto the main
    // file would fail as that one did.
    const qso_log_write::Problem refusal = m_tmpUnrecovered ? m_tmpProblem : qso_log_paths::replaceProblem(m_main);
    if (refusal != qso_log_write::Problem::none) {
        m_writeProblem = refusal;
        m_writeProblemFile = QFileInfo(m_main).fileName();
        return false;
    }
    // The rotation moves each backup one down; one that something it
    // cannot move stands in the way of would be lost, so nothing starts.
    if (!m_mainUnreadable) {
        for (const QString &backup : {bak1, bak2, bak3, bak4}) {
            qso_log_paths::removePipeAt(backup);
            if (qso_log_paths::present(backup) && !qso_log_paths::rotatable(backup)) {
                m_writeProblem = qso_log_write::Problem::inTheWay;
                m_writeProblemFile = QFileInfo(backup).fileName();
                return false;
            }
        }
    }
    qso_log_paths::clearTemporaryName(tmp);
    errno = 0;
    if (!m_fs.writeFlushed(tmp, bytes)) {
        noteFailure(errno, tmp);
        return false;
    }
    // The identity is taken from the written file itself, before it has a
    // name another program watches, and any change from then on is
    // noticed, the rename's own excepted: a rewrite the moment the file
    // appears, its times restored, cannot pass for what was written.
    HeldFile held(tmp);
    dateBeforeRacyWindow(held.fd());
    atomic_file::ChangeWatch watch(held.fd());
    const std::optional<atomic_file::FileIdentity> before = held.identity();
    // The oldest backup's storage is given back when its last holder lets
    // go, which for a large log takes a while: held open here, it is let
    // go on another thread once the new log is in place. The files and
    // their order are the same either way.
    // Only a regular file, opened without waiting.
    int dropped = ::open(QFile::encodeName(bak3).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (dropped >= 0 && !atomic_file::identityOf(dropped)) {
        ::close(dropped);
        dropped = -1;
    }
    const auto release = qScopeGuard([dropped] {
        if (dropped >= 0)
            QThreadPool::globalInstance()->start([dropped] { ::close(dropped); });
    });
    // The main file stays in place until the new one replaces it, so a
    // reader always finds a whole log. A main file the store could not
    // read was kept aside and is not turned into a backup: the backups
    // stay the versions before the one recovered.
    // The oldest backup only moves out of the way (to .bak4) until the new
    // log is in place, so a step that fails can turn everything back: a
    // save that fails changes nothing, and no backup is lost to it.
    struct Move {
        QString from, to;
    };
    std::vector<Move> turned;
    bool linked = false;
    const auto turnBack = [&](int err, const QString &path) {
        noteFailure(err, path);
        ::unlink(QFile::encodeName(tmp).constData());
        if (linked)
            ::unlink(QFile::encodeName(bak1).constData());
        for (auto m = turned.rbegin(); m != turned.rend(); ++m)
            m_fs.rename(m->to, m->from);
        if (m_writeProblem == qso_log_write::Problem::none)
            m_writeProblem = qso_log_write::Problem::replaceRefused;
        return false;
    };
    if (!m_mainUnreadable) {
        for (const Move &m : {Move{bak3, bak4}, Move{bak2, bak3}, Move{bak1, bak2}}) {
            if (!qso_log_paths::present(m.from))
                continue;
            errno = 0;
            if (!m_fs.rename(m.from, m.to))
                return turnBack(errno, m.from);
            turned.push_back(m);
        }
        if (QFile::exists(m_main)) {
            errno = 0;
            if (!m_fs.linkOrCopy(m_main, bak1))
                return turnBack(errno, bak1);
            linked = true;
        }
    }
    errno = 0;
    if (!m_fs.rename(tmp, m_main))
        return turnBack(errno, m_main);
    // Only the copy this save moved aside goes: a .bak4 a cut-short save
    // left is the oldest backup until the next rotation reaches it.
    if (!turned.empty() && turned.front().to == bak4)
        ::unlink(QFile::encodeName(bak4).constData());
    const std::optional<atomic_file::FileIdentity> after = held.identity();
    // The rename sets a new change time; the rest shows that it is still the file written.
    if (written && before && after && !watch.changed() && after->device == before->device
        && after->inode == before->inode && after->size == before->size && after->size == bytes.size()
        && after->mtimeSec == before->mtimeSec && after->mtimeNsec == before->mtimeNsec)
        *written = WrittenFile{std::move(held), *after};
    return true;
}

void LogFiles::readLeftTemporaryFile(ReadReport &out)
{
    if (m_unreachable == qso_log_write::Problem::none && !qso_log_paths::isOwnSave(m_main + QStringLiteral(".tmp")))
        return;
    readLog(out, true);
    // A clear turns the main file into .bak1 whatever it holds.
    m_mainUnreadable = m_mainNotKept = false;
}

void LogFiles::noteFailure(int err, const QString &path)
{
    m_writeProblem = qso_log_paths::problemOf(err, path);
    m_writeProblemFile = QFileInfo(path).fileName();
}

qso_log_write::Problem LogFiles::whyNotReplaced(int err) const
{
    using qso_log_write::Problem;
    Problem why = qso_log_paths::replaceProblem(m_main);
    if (why == Problem::none)
        why = qso_log_paths::problemOf(err, m_main);
    return why == Problem::none ? Problem::replaceRefused : why;
}

std::optional<QString> LogFiles::keepAside(const QString &path, const QString &stamp)
{
    if (m_readOnly)
        return std::nullopt;
    const std::optional<QByteArray> bytes = m_fs.read(path);
    if (!bytes)
        return std::nullopt;
    const QFileInfo info(path);
    const QDir dir = info.absoluteDir();
    const QString prefix = info.fileName() + QStringLiteral(".unreadable_");
    for (const QString &name : dir.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden, QDir::Name)) {
        if (QFileInfo(dir, name).size() != bytes->size())
            continue;
        if (const std::optional<QByteArray> earlier = m_fs.read(dir.filePath(name)); earlier && *earlier == *bytes)
            return name;
    }
    const QString aside = path + QStringLiteral(".unreadable_") + stamp;
    if (QFile::exists(aside) || !m_fs.copy(path, aside))
        return std::nullopt;
    return QFileInfo(aside).fileName();
}

} // namespace qso_log_files
