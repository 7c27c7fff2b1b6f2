// Fuzz target of the answers of a transfer between editions: the bytes arrive as a URL event
// while a request is outstanding (see TransferAnswerCheck.h). Nothing may crash, and nothing may
// be written but document files inside the documents folder. Every folder the program could touch
// is a temporary one.
#include "TransferAnswerCheck.h"

#include "editing/folders/LNFileManagerViewModel.h"
#include "foundation/core/KSFunctions.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir *s_home = nullptr;
KSDocumentManager *s_store = nullptr;
LNExportManager *s_manager = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    s_home = new QTemporaryDir;
    for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(variable, QFile::encodeName(s_home->path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    setURLOpener([](const QUrl &) {});
    using namespace std::chrono_literals;
    s_store = new KSDocumentManager(KSDocumentManager::Timing{1h, 1h});
    s_store->setDocumentFactory(LNFileManagerViewModel::documentFactory());  // the rescan makes nodes
    LNExportManager::Environment environment;
    environment.store = s_store;
    environment.hasDocsWithCompletion = [](std::function<void(bool)> completion) { completion(false); };
    environment.handleOpenURL = [](const QUrl &) { return false; };
    s_manager = new LNExportManager(environment);
    // The first scan writes the store's own settings file: before any answer arrives.
    s_store->scanDocumentsFolder();
    TransferAnswerCheck::settle(*s_store);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // One URL event per input, so that each costs one: the whole URL when the bytes name a scheme,
    // else the query of an answer. The tests replay both for every seed.
    const auto form = bytes.contains("://") ? TransferAnswerCheck::Form::WholeURL
                                            : TransferAnswerCheck::Form::AnswerQuery;
    static QSet<QString> entries = TransferAnswerCheck::entriesUnder(s_home->path());
    if (const std::optional<QString> failure = TransferAnswerCheck::failure(
            *s_manager, *s_store, s_home->path(), TransferAnswerCheck::urlOf(bytes, form), entries)) {
        std::fprintf(stderr, "%s\n", qPrintable(*failure));
        std::abort();
    }
    return 0;
}
