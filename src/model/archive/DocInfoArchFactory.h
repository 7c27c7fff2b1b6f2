// Picks the archive for a document info node, a file or an XML text: the shared FileInfoArch, or,
// for a text of the first format (no "version" on its root), the shared FileInfoV1Arch.
#pragma once

#include "FileInfoArch.h"
#include "FileInfoV1Arch.h"

#include <QMutex>

#include <memory>

class KSArchDelegate;
class KSDocumentInfo;

class DocInfoArchFactory
{
public:
    static DocInfoArchFactory &instance();

    // Null for no node or a folder node.
    static FileInfoArch *archForDocInfo(const KSDocumentInfo *node);
    // Null for an empty path, a missing file or a folder.
    static FileInfoArch *archForFile(const QString &path);
    // Null for an empty text. A text of the first format gets fileV1Arch(), which only reads texts.
    static KSArch *archForXMLContent(const QString &xmlText);
    // The conflict resolver of the shared FileInfoArch (the first-format archive gets none).
    static void setArchsDelegate(KSArchDelegate *delegate);

    // Made on first use; owned.
    FileInfoArch *fileArch();
    FileInfoV1Arch *fileV1Arch();
    void setFileArch(std::unique_ptr<FileInfoArch> arch);
    void setFileV1Arch(std::unique_ptr<FileInfoV1Arch> arch);

private:
    DocInfoArchFactory();
    ~DocInfoArchFactory();

    QMutex m_mutex;  // the archives are made on first use by any thread
    std::unique_ptr<FileInfoArch> m_fileArch;
    std::unique_ptr<FileInfoV1Arch> m_fileV1Arch;
};
