// The maker's other apps that the about window shows: a list file and icons unpacked from a zip
// package into "<caches>/AdvertisingPackage". The program's own package (version 0) is unpacked on
// the first creation; on every later creation the list is read at once and the maker's server is
// asked for its version ("<promotedAppsAddress>/ads/mac/version"); a higher one brings the new
// package ("/ads/mac/package").
//
// Everything downloaded is hostile input. A non-2xx answer counts as version 0 or as no package. A
// package unpacks (KSZipExtractor) into a staging folder inside the caches folder and is taken only
// with a readable list file, then swapped in by renames; otherwise the package in use stays.
// "server.zip" is removed in every case. The list takes only "KSAdvertisingApp" children.
//
// Requests run asynchronously on the main thread; only unpacking runs on the thread pool. After a
// package was read, "KSAdvertisingAppsListDidUpdate" is posted on the default notification centre.
#pragma once

#include "model/tree/KSTreeItem.h"
#include "model/xml/KSTreeItemDictionaryForm.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <functional>

class KSAdvertisingApp;
class QNetworkAccessManager;
class QNetworkReply;

inline constexpr char kAdvertisingAppsListDidUpdateNotification[] = "KSAdvertisingAppsListDidUpdate";

class KSAdvertisingAppsList : public KSTreeItem, public KSTreeItemConfigurationHooks
{
    KS_TREE_ITEM_CLASS
public:
    using KSTreeItem::KSTreeItem;
    ~KSAdvertisingAppsList() override;

    // What the list reads of its surroundings; tests give their own.
    struct Environment
    {
        int transferTimeoutMs = 30000;
        // Shuffles the apps to show; the default draws from the process generator.
        std::function<void(QList<std::shared_ptr<KSAdvertisingApp>> &)> shuffle;
    };

    // The shared list, made and started on first use.
    static KSAdvertisingAppsList &instance();
    // A new list that starts with start(); the shared one is made this way.
    static std::shared_ptr<KSAdvertisingAppsList> createWithEnvironment(const Environment &environment);
    static void registerClasses();

    // Reads the package in use and asks the server, or unpacks the program's own package.
    void start();

    qsizetype appsCount() const { return m_appsArrayToShow.size(); }
    // Null outside the list.
    std::shared_ptr<KSAdvertisingApp> appAtIndex(qsizetype index) const;
    const QList<std::shared_ptr<KSAdvertisingApp>> &appsArrayToShow() const { return m_appsArrayToShow; }

    quint64 version() const { return m_version; }
    void setVersion(quint64 version);
    // "LAST_ADV_UPDATE" of the standard user defaults.
    QDateTime lastUpdateDate() const;
    void setLastUpdateDate(const QDateTime &date);

    // Asks the server when the internet is reachable and the address setting is usable.
    void loadFromServer();
    // Whether a request or an unpacking is under way.
    bool isBusy() const { return m_pendingWork > 0; }

    // Configures the list from "<caches>/AdvertisingPackage/AdvertisingAppsList.plist", or from
    // nothing (no apps) when the file is missing or unreadable.
    void configureFromListFile();
    void configureAppsArrayToShow();
    void treeItemDidConfigure() override;

    static QString packagePath();   // "<caches>/AdvertisingPackage"
    static QString listFilePath();  // its "AdvertisingAppsList.plist"
    static QString pathToImages();  // its "Banners"
    static QString serverPackagePath();  // "<caches>/server.zip"
    // The server's address (the "promotedAppsAddress" setting); invalid when it is not usable.
    static QUrl serverAddress();

    // Unpacks the zip into a staging folder in the caches folder and swaps it in when it holds a
    // readable list file. Runs on any thread; answers whether the package was taken.
    static bool installPackage(const QString &zipPath);
    // The list file's map with only "KSAdvertisingApp" children (each without children of its
    // own); nothing for bytes that are no property-list dictionary.
    static std::optional<QVariantMap> listDictionaryFromData(const QByteArray &data);
    // The leading integer of a version answer; 0 for none or a negative one.
    static quint64 versionFromAnswer(const QByteArray &body);

protected:
    void init() override;
    QString defaultId() const override { return QStringLiteral("KSAdvertisingAppsListID"); }

private:
    void unpackResourcePackage();
    void versionDidArrive(QNetworkReply *reply);
    void packageDidArrive(QNetworkReply *reply);
    QNetworkReply *get(const QString &path);
    // Runs the work on the thread pool and then done on the main thread while the list exists.
    void runInPool(std::function<bool()> work, std::function<void(KSAdvertisingAppsList &, bool)> done);

    QList<std::shared_ptr<KSAdvertisingApp>> m_appsArrayToShow;
    quint64 m_version = 0;
    Environment m_environment;
    int m_pendingWork = 0;
    std::unique_ptr<QNetworkAccessManager> m_network;
    // Lives on the main thread: replies and the pool's results reach the list through it.
    std::unique_ptr<QObject> m_receiver;
};
