// Keeps the news list as an XML property list, "NewsCenterData" in the caches folder. Saves run
// on one background thread of their own, one after the other in the order they were asked, each
// replacing the file atomically: a failed write leaves the previous file as it was.
#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

class KSNewsCenterStorage
{
public:
    KSNewsCenterStorage();
    // Waits for the saves asked so far.
    ~KSNewsCenterStorage();

    // Reads the stored list and calls the block at once with it; with nothing when the file is
    // missing or is no property-list dictionary.
    void loadDataWithCompletion(const std::function<void(const std::optional<QVariantMap> &)> &completion) const;
    // Returns at once; the file is written in the background.
    void saveData(const QVariantMap &dictionary);
    // Blocks until every save asked so far has landed.
    void waitForSaves();

    static QString pathToData();
    static QString cachesDirectory();

private:
    std::unique_ptr<QThreadPool> m_queue;
    int m_stopRoutine = 0;
};
