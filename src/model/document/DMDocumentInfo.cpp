/*
 * Keeps the PIN, colour mark, note and lock flag of an outline node, makes flagged deep copies and
 * exports nodes to disk. The persistent values go through property keys, while the lock flag
 * reports its own changes to the events notifier. A copy flag is spread over the subtree before
 * copyDeep runs and cleared afterwards. Export recurses: a node turns its title into a file name,
 * takes the first free numbered path, and a folder hands its new directory to its children.
 */
#include "DMDocumentInfo.h"

#include "DMDocument.h"
#include "DMFolder.h"
#include "model/files/KSFileManager.h"
#include "model/tree/KSTreeItemPropertyKeyDefinition.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

KS_DEFINE_PROPERTY_KEY(DMDocumentInfo, passwordKey, QString, password, setPassword, "password")
KS_DEFINE_PROPERTY_KEY(DMDocumentInfo, markColorKey, qint64, markColor, setMarkColor, "markColor")
KS_DEFINE_PROPERTY_KEY(DMDocumentInfo, noteKey, QString, note, setNote, "note")

const KSTreeItemClassInfo &DMDocumentInfo::staticClassInfo()
{
    // Built once, on the first call. The lock flag and the two copy flags have no key here, so
    // changes to them do not pass through changeValue.
    static const auto info = KSTreeItemClassInfo::forClass<DMDocumentInfo, KSDocumentInfo>(
        u"DMDocumentInfo"_s, {&passwordKey(), &markColorKey(), &noteKey()});
    return info;
}

void DMDocumentInfo::setDefaultValues()
{
    KSDocumentInfo::setDefaultValues();
    setPassword(u""_s);
    setNote(u""_s);
    setMarkColor(0);
    setIsUnLocked(false);
}

// Compares and stores the raw flag, not what isUnLocked() answers: a node without a PIN reads as
// unlocked while the flag is still false. A repeated value sends no events.
void DMDocumentInfo::setIsUnLocked(bool unLocked)
{
    if (unLocked == m_isUnLocked)
        return;
    const auto notifier = eventsNotifier();
    const QVariant oldValue(m_isUnLocked);
    if (notifier)
        notifier->treeEvent(KSTreeEvent::propertyWillChange(shared_from_this(), u"isUnLocked"_s, oldValue));
    m_isUnLocked = unLocked;
    if (notifier)
        notifier->treeEvent(KSTreeEvent::propertyDidChange(shared_from_this(), u"isUnLocked"_s, oldValue,
                                            QVariant(unLocked)));
}

void DMDocumentInfo::lockAllSubitems()
{
    // The node locks itself first, then its children; a child of another class is skipped together
    // with what hangs below it.
    setIsUnLocked(false);
    for (const KSTreeItemPtr &child : childItems()) {
        if (auto node = std::dynamic_pointer_cast<DMDocumentInfo>(child))
            node->lockAllSubitems();
    }
}

// The pointer to member lets one walk serve both copy flags. It writes the fields directly, so no
// events are sent.
void DMDocumentInfo::setCopyFlagDeep(bool DMDocumentInfo::*flag, bool value)
{
    this->*flag = value;
    for (const KSTreeItemPtr &child : childItems()) {
        if (auto node = std::dynamic_pointer_cast<DMDocumentInfo>(child))
            node->setCopyFlagDeep(flag, value);
    }
}

void DMDocumentInfo::setSkipContentCopying(bool skip)
{
    setCopyFlagDeep(&DMDocumentInfo::m_skipContentCopying, skip);
}

void DMDocumentInfo::setCopyOnlyModified(bool onlyModified)
{
    setCopyFlagDeep(&DMDocumentInfo::m_copyContentOnlyForModified, onlyModified);
}

KSTreeItemPtr DMDocumentInfo::copyDeepWithFlag(bool DMDocumentInfo::*flag)
{
    setCopyFlagDeep(flag, true);
    KSTreeItemPtr copy = copyDeep(true);
    // Cleared on the whole subtree, so a value set earlier through the public setter does not
    // outlast the copy.
    setCopyFlagDeep(flag, false);
    return copy;
}

KSTreeItemPtr DMDocumentInfo::copyDeepWithoutContent()
{
    return copyDeepWithFlag(&DMDocumentInfo::m_skipContentCopying);
}

KSTreeItemPtr DMDocumentInfo::copyDeepWithContentForModified()
{
    return copyDeepWithFlag(&DMDocumentInfo::m_copyContentOnlyForModified);
}

// ---- export -------------------------------------------------------------------------------------

namespace {

// The longest file name most file systems take, in bytes.
constexpr qsizetype kMaximumFileNameBytes = 255;

// The name, cut at a character so that with its suffix (a number, an extension) it fits.
QString fittedFileName(const QString &name, const QString &suffix, qsizetype maximumBytes = kMaximumFileNameBytes)
{
    // The suffix is paid for first, so a cut shortens the title and leaves number and extension
    // whole. With ".lnd" 251 bytes remain: of 100 three-byte characters 83 fit (249 bytes), as the
    // next would reach 252.
    const qsizetype room = maximumBytes - suffix.toUtf8().size();
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < name.size()) {
        const char16_t unit = name.at(end).unicode();
        const bool pair = QChar::isHighSurrogate(unit) && end + 1 < name.size() && name.at(end + 1).isLowSurrogate();
        // UTF-8 bytes of the character (a lone surrogate is written as U+FFFD).
        const qsizetype width = pair ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        if (bytes + width > room)
            break;
        bytes += width;
        end += pair ? 2 : 1;
    }
    return name.left(end) + suffix;
}

// The first path the naming function gives that nothing occupies yet.
template<typename Naming>
QString firstFreePath(Naming naming)
{
    for (qsizetype index = 0;; ++index) {
        const QString path = naming(index);
        // exists() follows links and answers false for a dangling one, so the link itself is asked
        // about too.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
}

// Whether the path names an entry directly inside the folder, so that nothing is written elsewhere.
bool liesDirectlyIn(const QString &path, const QString &folder)
{
    const QFileInfo entry(path);
    const QString name = entry.fileName();
    // Both sides are made absolute and cleaned, so a trailing slash or a relative folder does not
    // spoil the comparison.
    return !name.isEmpty() && name != u"."_s && name != u".."_s
        && QDir::cleanPath(entry.absolutePath()) == QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

} // namespace

QString DMDocumentInfo::numberedFilePath(const QString &folder, const QString &name, qsizetype index)
{
    return folder + u'/' + lndFileNameWithNameIndex(name, index);
}

QString DMDocumentInfo::lndFileNameWithNameIndex(const QString &name, qsizetype index, qsizetype maximumBytes)
{
    const QString suffix = index == 0 ? u".lnd"_s : u" %1.lnd"_s.arg(index);
    return fittedFileName(name, suffix, maximumBytes);
}

QString DMDocumentInfo::numberedFolderPath(const QString &folder, const QString &name, qsizetype index)
{
    const QString suffix = index == 0 ? QString() : u" %1"_s.arg(index);
    return folder + u'/' + fittedFileName(name, suffix);
}

// The title as a name inside the export folder. Titles arrive from other devices, so "." and ".."
// must not lead out of that folder, control characters (NUL among them) have no place in a file
// name, and an untitled node is named like a new one.
QString DMDocumentInfo::exportName() const
{
    const auto safeName = [](const QString &text) {
        QString name = fileNameSafeString(text);
        name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
        return name;
    };
    QString name = safeName(title());
    // Tested after cleaning, so a title made up of control characters alone also falls back to the
    // default, which is cleaned the same way.
    if (name.isEmpty())
        name = safeName(defaultTitle());
    if (name == u"."_s || name == u".."_s)
        name.fill(u'_');
    return name;
}

void DMDocumentInfo::saveToPath(const QString &folderPath)
{
    const QString name = exportName();
    if (dynamic_cast<DMDocument *>(this)) {
        const QString target =
            firstFreePath([&](qsizetype n) { return numberedFilePath(folderPath, name, n); });
        if (liesDirectlyIn(target, folderPath))
            QFile::copy(path(), target); // a document that cannot be copied is left out
    } else if (dynamic_cast<DMFolder *>(this)) {
        const QString target =
            firstFreePath([&](qsizetype n) { return numberedFolderPath(folderPath, name, n); });
        // The check comes first, so no directory is created for a path that fails it. The return
        // drops this folder with its children, while a parent's loop goes on with the siblings.
        if (!liesDirectlyIn(target, folderPath) || !KSFileManager::createFolderAtPath(target)) {
            KSLog::log(u"ERROR::Create folder failed"_s);
            return;
        }
        for (const KSTreeItemPtr &child : childItems()) {
            if (auto node = std::dynamic_pointer_cast<DMDocumentInfo>(child))
                node->saveToPath(target);
        }
    }
}
