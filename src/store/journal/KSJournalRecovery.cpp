#include "KSJournalRecovery.h"

#include "foundation/system/KSLog.h"
#include "model/threads/ThreadPlus.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

// The records in [from, to) of the file, from `from` on up to about `budget` bytes (all of them
// when below 0); its validBytes is where the next read starts (`from` when nothing could be read
// there: the end, or a torn or damaged frame).
KSJournalFrames::Contents readRecords(const QString &path, qint64 from, qint64 to, qint64 budget)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from)) {
        KSJournalFrames::Contents nothing;
        nothing.validBytes = from;
        return nothing;
    }
    return KSJournalFrames::read(file, to, budget);
}

}  // namespace

struct KSJournalRecovery::Index
{
    Journal journal;
    QList<KSJournalReplay::Generation> generations;
    QList<std::pair<qint64, qint64>> ranges;  // where each generation's records lie in the file
    qint64 end = 0;                           // where its frames end (a torn tail is left out)
    qint64 size = 0;
};

KSJournalRecovery::KSJournalRecovery(QStringList paths, TargetOf targetOf, Replayed replayed,
                                     std::function<void()> done)
    : m_paths(std::move(paths))
    , m_targetOf(std::move(targetOf))
    , m_replayed(std::move(replayed))
    , m_whenDone(std::move(done))
    , m_self(std::make_shared<KSJournalRecovery *>(this))
{
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    QObject::connect(&m_turn, &QTimer::timeout, [this] { applySome(); });
}

KSJournalRecovery::~KSJournalRecovery() = default;

void KSJournalRecovery::start()
{
    nextJournal();
}

KSJournalRecovery::Progress KSJournalRecovery::progress() const
{
    return {m_journal.title, m_read, m_size};
}

void KSJournalRecovery::inBackground(std::function<std::function<void(KSJournalRecovery &)>()> work)
{
    ThreadPlus::performBlockInBackground([self = std::weak_ptr(m_self), work = std::move(work)] {
        std::function<void(KSJournalRecovery &)> answer = work();
        ThreadPlus::performBlockOnMainThread([self, answer = std::move(answer)] {
            if (const auto alive = self.lock())
                answer(**alive);
        });
    });
}

void KSJournalRecovery::nextJournal()
{
    m_journal = {};
    m_target.reset();
    m_outline.reset();
    m_outcome = {};
    m_parts.clear();
    m_read = 0;
    m_size = 0;
    if (m_paths.isEmpty()) {
        m_done = true;
        QTimer::singleShot(0, [self = std::weak_ptr(m_self)] {
            const auto alive = self.lock();
            // A copy: whoever is told may let the recovery go.
            if (const std::function<void()> done = alive ? (*alive)->m_whenDone : nullptr)
                done();
        });
        return;
    }
    const QString path = m_paths.takeFirst();
    inBackground([path] {
        // Its generations and where they lie, a slice of records in memory at a time.
        auto index = std::make_shared<Index>();
        index->journal.path = path;
        index->size = QFileInfo(path).size();
        qint64 at = 0;
        for (;;) {
            const KSJournalFrames::Contents slice = readRecords(path, at, -1, kSliceBytes);
            for (qsizetype i = 0; i < slice.records.size(); ++i) {
                const KSJournalRecord &record = slice.records.at(i);
                const qint64 offset = slice.offsets.at(i);
                if (index->generations.isEmpty() || index->generations.last().number != record.generation
                    || record.kind == KSJournalRecord::Kind::Begin) {
                    index->generations.append({record.generation, std::nullopt});
                    index->ranges.append({offset, offset});
                }
                index->ranges.last().second = i + 1 < slice.records.size() ? slice.offsets.at(i + 1) : slice.validBytes;
                if (record.kind == KSJournalRecord::Kind::Begin) {
                    index->generations.last().base = record.base;
                    if (index->journal.documentID.isEmpty())
                        index->journal.documentID = record.documentID;
                    index->journal.title = record.title;
                } else if (KSJournalReplay::recordsChanges(record)) {
                    index->journal.recordsChanges = true;
                }
            }
            if (slice.validBytes <= at)
                break;
            at = slice.validBytes;
        }
        index->end = at;
        index->journal.validBytes = at;
        if (index->end < index->size)
            KSLog::log(u"JOURNAL::Dropped the torn end of %1 (%2 of %3 bytes kept)"_s.arg(QFileInfo(path).fileName())
                           .arg(index->end)
                           .arg(index->size));
        return [index](KSJournalRecovery &recovery) { recovery.indexRead(index); };
    });
}

void KSJournalRecovery::indexRead(const std::shared_ptr<Index> &index)
{
    m_journal = index->journal;
    m_size = index->end;
    m_target = m_journal.recordsChanges ? m_targetOf(m_journal) : std::nullopt;
    if (!m_target || !m_target->root) {
        m_target.reset();
        journalOver();
        return;
    }
    m_outline = std::make_unique<KSJournalReplay::Outline>(m_target->document, *m_target->root);
    const qsizetype count = index->generations.size();
    if (m_target->ownOutline) {
        // Every record, in order.
        m_parts.append({0, index->end, int(count), false});
    } else if (const std::optional<qsizetype> first =
                   KSJournalReplay::firstExactGeneration(index->generations, m_target->fileStamp)) {
        // From the file's own generation on, in order; unless the file holds it all already
        // (typing that was taken back), which changes nothing.
        m_outcome.exact = true;
        m_parts.append({index->ranges.at(*first).first, index->end, int(count - *first), true});
        m_read = index->ranges.at(*first).first;
    } else {
        // Each generation that the file does not hold yet, where it can be applied.
        for (qsizetype i = 0; i < count; ++i)
            m_parts.append({index->ranges.at(i).first, index->ranges.at(i).second, 1, true});
    }
    nextPart();
}

void KSJournalRecovery::nextPart()
{
    if (m_parts.isEmpty()) {
        journalOver();
        return;
    }
    m_part = m_parts.takeFirst();
    if (!m_part.checkHeld) {
        readSlice(m_part.from);
        return;
    }
    // The part's end state, summed up a slice at a time.
    inBackground([path = m_journal.path, part = m_part] {
        auto end = std::make_shared<KSJournalReplay::EndState>();
        for (qint64 at = part.from; at < part.to;) {
            const KSJournalFrames::Contents slice = readRecords(path, at, part.to, kSliceBytes);
            for (const KSJournalRecord &record : slice.records) {
                if (record.kind == KSJournalRecord::Kind::Batch)
                    end->add(record);
            }
            if (slice.validBytes <= at)
                break;
            at = slice.validBytes;
        }
        return [end](KSJournalRecovery &recovery) { recovery.endStateRead(end); };
    });
}

void KSJournalRecovery::endStateRead(const std::shared_ptr<KSJournalReplay::EndState> &end)
{
    if (m_outline->holds(*end)) {
        m_outcome.generationsHeld += m_part.generations;
        m_read = m_part.to;
        nextPart();
        return;
    }
    readSlice(m_part.from);
}

void KSJournalRecovery::readSlice(qint64 from)
{
    m_reading = true;
    inBackground([path = m_journal.path, from, to = m_part.to] {
        KSJournalFrames::Contents slice = readRecords(path, from, to, kSliceBytes);
        return [records = std::move(slice.records), next = slice.validBytes](KSJournalRecovery &recovery) mutable {
            recovery.sliceRead(std::move(records), next);
        };
    });
}

void KSJournalRecovery::sliceRead(QList<KSJournalRecord> records, qint64 next)
{
    m_reading = false;
    // The last slice of the part: the part's end, or nothing more could be read.
    const bool last = next >= m_part.to || records.isEmpty();
    if (m_nextRecord < m_records.size()) {
        // The slice before is still being applied: this one waits for it.
        m_nextSlice.emplace(std::move(records), next);
        m_partRead = last;
        return;
    }
    m_records = std::move(records);
    m_nextRecord = 0;
    m_sliceEnd = next;
    m_partRead = last;
    // The next slice is read while this one is applied.
    if (!last)
        readSlice(next);
    m_turn.start();
}

void KSJournalRecovery::applySome()
{
    const QDeadlineTimer turn(kTurnMilliseconds);
    while (m_nextRecord < m_records.size() && !turn.hasExpired()) {
        const KSJournalRecord &record = m_records.at(m_nextRecord++);
        if (record.kind == KSJournalRecord::Kind::Batch)
            m_outline->apply(record, m_target->ownOutline, m_outcome);
    }
    if (m_nextRecord < m_records.size()) {
        m_turn.start();
        return;
    }
    m_read = m_sliceEnd;
    if (m_nextSlice) {
        auto [records, next] = std::move(*m_nextSlice);
        m_nextSlice.reset();
        m_records = std::move(records);
        m_nextRecord = 0;
        m_sliceEnd = next;
        if (!m_partRead && !m_reading)
            readSlice(next);
        m_turn.start();
        return;
    }
    m_records.clear();
    m_nextRecord = 0;
    if (!m_partRead)
        return;  // the next slice is on its way
    nextPart();
}

void KSJournalRecovery::journalOver()
{
    const Journal journal = m_journal;
    const std::optional<KSJournalReplay::Outcome> outcome =
        m_target ? std::optional(m_outcome) : std::nullopt;
    m_outline.reset();
    if (m_replayed)
        m_replayed(journal, outcome);
    nextJournal();
}
