// The common node of the outline documents and their folders: a lock PIN, a colour mark, a note
// and the lock state of the current run, the content-less deep copies the store saves from, and
// the export of a node into an ordinary folder as ".lnd" files.
#pragma once

#include "KSDocumentInfo.h"

class DMDocumentInfo : public KSDocumentInfo
{
    KS_TREE_ITEM_CLASS
public:
    using KSDocumentInfo::KSDocumentInfo;

    // The PIN is kept like any persistent value (other installations read it), but it is never
    // to be written into a log line or an error.
    virtual QString password() const { return m_password; }
    void setPassword(const QString &password) { changeValue(passwordKey(), m_password, password); }
    qint64 markColor() const { return m_markColor; }
    void setMarkColor(qint64 markColor) { changeValue(markColorKey(), m_markColor, markColor); }
    QString note() const { return m_note; }
    void setNote(const QString &note) { changeValue(noteKey(), m_note, note); }

    // A PIN is set.
    bool isSecure() const { return !password().isEmpty(); }
    // Unlocked in this run, or without a PIN.
    bool isUnLocked() const { return m_isUnLocked || password().isEmpty(); }
    // Reports a change of "isUnLocked" to the events notifier, since the flag is not persistent.
    void setIsUnLocked(bool unLocked);
    void lockAllSubitems();

    bool skipContentCopying() const { return m_skipContentCopying; }
    void setSkipContentCopying(bool skip);
    bool copyContentOnlyForModified() const { return m_copyContentOnlyForModified; }
    void setCopyOnlyModified(bool onlyModified);
    // Deep copies for the saving thread: documents without content, or with content only when
    // they are modified.
    KSTreeItemPtr copyDeepWithoutContent() override;
    KSTreeItemPtr copyDeepWithContentForModified() override;

    // Writes the node into the folder: a document as a copy of its file "<title>.lnd", a folder
    // as a sub-folder "<title>" holding its children; names already taken get " 1", " 2", ...
    // Names lose control characters and are cut to fit 255 bytes; nothing is written outside
    // the folder.
    void saveToPath(const QString &folderPath);
    static QString numberedFilePath(const QString &folder, const QString &name, qsizetype index);
    // "<name>.lnd" for index 0, "<name> <index>.lnd" after it, cut to fit the bytes.
    static QString lndFileNameWithNameIndex(const QString &name, qsizetype index, qsizetype maximumBytes = 255);
    // The title as a file name: never empty, "." or "..", without control characters.
    QString exportName() const;
    static QString numberedFolderPath(const QString &folder, const QString &name, qsizetype index);

    static const KSTreeItemPropertyKey &passwordKey();
    static const KSTreeItemPropertyKey &markColorKey();
    static const KSTreeItemPropertyKey &noteKey();

protected:
    void setDefaultValues() override;
    bool neverReturnEmptyString() const override { return false; }

private:
    void setCopyFlagDeep(bool DMDocumentInfo::*flag, bool value);
    KSTreeItemPtr copyDeepWithFlag(bool DMDocumentInfo::*flag);

    QString m_password;
    qint64 m_markColor = 0;
    QString m_note;
    bool m_isUnLocked = false;
    bool m_skipContentCopying = false;
    bool m_copyContentOnlyForModified = false;
};
